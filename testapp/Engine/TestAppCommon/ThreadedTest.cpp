/*
 * Runs a test body on a worker thread and keeps its outcome in an atomic result that stays
 * readable after the run. Start marks the run as in progress and triggers mThreader, whose worker
 * operation is Run. Run reports the start, stores what RunTest returns and then reports the end,
 * so the receiver can already read the outcome in OnTestCompleted. The callback pointer is used
 * under mCallbacksMutex, which is held during the call into the receiver.
 */
#include "Engine/TestAppCommon/ThreadedTest.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Threading/Thread.h"

#include <chrono>
#include <thread>

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/ThreadedTest";
} // namespace

LThreadedTest::LThreadedTest() : mThreader(String()) {}

LThreadedTest::~LThreadedTest() = default;

void LThreadedTest::SetCallbacks(IThreadedTestCallbacks* callbacks)
{
    if (mThreader.IsRunning() && !mThreader.IsCurrentThread())
        AssertionFailure(kFile, 38);
    MutexLock lock(mCallbacksMutex);
    mCallbacks = callbacks;
}

bool LThreadedTest::Start()
{
    if (mThreader.IsRunning() || mThreader.IsKilled())
        return false;
    // Set before the trigger: a short body could otherwise finish first and have its result
    // overwritten with InProgress.
    const int32_t previous = mResult.exchange(InProgress);
    if (mThreader.Trigger(RCPtr<LThreadWorker>(this), nullptr, Thread::kPriorityNormal) < 0) {
        // Nothing runs: the last run's result stays.
        mResult = previous;
        return false;
    }
    return true;
}

void LThreadedTest::Stop()
{
    if (!mThreader.IsRunning())
        return;
    // The worker still winds down for a moment after the body has ended and reported; a run
    // that is over keeps its result.
    const bool ended = mResult != InProgress;
    mThreader.Kill();
    if (!ended)
        mResult = Aborted;
}

int32_t LThreadedTest::Run(const RCPtr<LRefCountedObject>&)
{
    {
        MutexLock lock(mCallbacksMutex);
        if (IThreadedTestCallbacks* callbacks = mCallbacks)
            callbacks->OnTestStarted();
    }
    mResult = InProgress;
    mResult = RunTest();
    {
        MutexLock lock(mCallbacksMutex);
        if (IThreadedTestCallbacks* callbacks = mCallbacks)
            callbacks->OnTestCompleted();
    }
    return 0;
}

void LThreadedTest::Log(const String& text)
{
    MutexLock lock(mCallbacksMutex);
    if (IThreadedTestCallbacks* callbacks = mCallbacks)
        callbacks->OnTestLog(text);
    else
        gDebugTracer.TraceLine(1, "%s", text.GetCString());
}

bool LThreadedTest::Sleep(int32_t milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return false;
}

// RunTest may return any integer, so values outside the enum, such as 1, need the default text.
String LThreadedTest::GetResultName(int32_t result)
{
    switch (result) {
    case Succeeded:
        return String("Succeeded");
    case Failed:
        return String("Failed");
    case Aborted:
        return String("Aborted");
    case NotRun:
        return String("NotRun");
    case InProgress:
        return String("InProgress");
    case Inconclusive:
        return String("Inconclusive");
    default:
        return String("<Unknown>");
    }
}

} // namespace QF
