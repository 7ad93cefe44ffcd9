#pragma once

// A test whose body runs on a worker thread of its own and reports to its
// owner (the test engine) at the start, for each log line and at the end.

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"
#include "QFFramework/Utilities/Threading/Mutex.h"
#include "QFFramework/Utilities/Threading/Threader.h"

#include <atomic>
#include <cstdint>

namespace QF {

// The calls a threaded test makes into its owner, on the test's worker thread.
class IThreadedTestCallbacks
{
public:
    virtual void OnTestStarted() = 0;
    virtual void OnTestCompleted() = 0;
    virtual void OnTestLog(const String& line) = 0;
    virtual ~IThreadedTestCallbacks() = default;
};

class LIThreadedTestCallbacks : public IThreadedTestCallbacks, public virtual LRefCountedObject
{
};

class IThreadedTest
{
public:
    IThreadedTest() = default;
    IThreadedTest(const IThreadedTest&) = delete;
    IThreadedTest& operator=(const IThreadedTest&) = delete;
    virtual void SetCallbacks(IThreadedTestCallbacks* callbacks) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual int32_t GetResult() const = 0;

protected:
    ~IThreadedTest() = default;
};

class LIThreadedTest : public IThreadedTest, public virtual LRefCountedObject
{
public:
    ~LIThreadedTest() override = default;
};

class LThreadedTest : public LIThreadedTest, public LThreadWorker
{
public:
    // Results of a run.
    enum Result
    {
        Succeeded = 0,
        Failed = -1,
        Aborted = -2,
        NotRun = -3,
        InProgress = -4,
        Inconclusive = -5
    };

    LThreadedTest();
    ~LThreadedTest() override;

    // Once it returns, no callback into the old receiver is running or will run.
    void SetCallbacks(IThreadedTestCallbacks* callbacks) override;
    // False while a run is in progress, and for a test whose thread was
    // stopped (nothing would run); the result then stays as it was.
    bool Start() override;
    // During a run: waits for the body to end, then the result is Aborted. A run whose body has
    // ended keeps its result.
    void Stop() override;
    int32_t GetResult() const override { return mResult; }

    // The test body, on the worker thread.
    virtual int32_t RunTest() = 0;
    // The worker operation: reports the start, runs the body, reports the end.
    int32_t Run(const RCPtr<LRefCountedObject>& parameter) override;

    static String GetResultName(int32_t result);

protected:
    // A line of the test's log, verbatim; without a receiver it goes to the tracer.
    void Log(const String& text);
    // The body's abort point; nothing asks a body to abort, so always false.
    bool Sleep(int32_t milliseconds);
    bool IsAbortRequested() const { return false; }

private:
    RetriggerableThreader mThreader;
    Mutex mCallbacksMutex;
    std::atomic<IThreadedTestCallbacks*> mCallbacks{nullptr};
    std::atomic<int32_t> mResult{NotRun};
};

} // namespace QF
