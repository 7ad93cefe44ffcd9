/*
 * Runs a routine on one POSIX thread and ends it with a timed join; ThreadOwnerBase builds on this
 * to run an object's own Run. The joined flag means that the handle must not be used again, be it
 * after a join, a detach or a failed start. WaitForDeath and Detach change it under the join lock,
 * so that a handle is not given up twice. Stopping a running owner takes two calls of Stop: the
 * first sets the state and wakes the thread, the second joins it.
 */
#include "QFFramework/Utilities/Threading/Thread.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <pthread.h>

namespace QF {

namespace {
constexpr const char* kThreadFile = "Utilities/Threading/Thread";
constexpr const char* kOwnerFile = "_Build/../Utilities/Threading/Thread";

void WriteStackTrace()
{
    std::fputs("stack trace:", stderr);
    void* frames[64];
    const int count = backtrace(frames, 64);
    if (count <= 0) {
        std::fputs(" not available\n", stderr);
        return;
    }
    std::fprintf(stderr, " (%d frames)\n", count);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return;
    for (int i = 0; i < count; ++i)
        std::fprintf(stderr, "%s\n", symbols[i]);
    // The strings lie in the same block as the pointer array, so one free releases both.
    std::free(symbols);
}
} // namespace

struct Thread::Record
{
    pthread_t handle{};
    // Reads -2 before Start, 0 from Start until the join, -1 if the thread could not be created,
    // and then the routine's own result.
    std::atomic<int32_t> exitValue{-2};
    Routine routine = nullptr;
    void* argument = nullptr;
    AtomicCounter started;
    std::atomic<bool> joined{false};
    Mutex joinLock;
};

Thread::Thread(Routine routine, void* argument) : mRecord(new Record)
{
    mRecord->routine = routine;
    mRecord->argument = argument;
}

Thread::~Thread()
{
    if (!WaitForDeath(kJoinTimeoutMs))
        AssertionFailure(kThreadFile, 367);
    delete mRecord;
}

bool Thread::Start()
{
    // The exchange lets just the first caller create the thread; later calls return true without
    // starting another.
    if (mRecord->started.Exchange(1) != 0)
        return true;
    mRecord->exitValue = 0;
    if (pthread_create(&mRecord->handle, nullptr, mRecord->routine, mRecord->argument) == 0)
        return true;
    AssertionFailure(kThreadFile, 449);
    mRecord->handle = pthread_t{};
    mRecord->exitValue = -1;
    // Makes WaitForDeath and Detach leave the empty handle alone.
    mRecord->joined = true;
    return false;
}

bool Thread::IsStarted() const
{
    return mRecord->started.Get() != 0;
}

bool Thread::IsCurrentThread() const
{
    return IsStarted() && !mRecord->joined && pthread_equal(mRecord->handle, pthread_self());
}

bool Thread::HasExited() const
{
    if (!IsStarted())
        return false;
    if (mRecord->joined)
        return true;
    return pthread_kill(mRecord->handle, 0) == ESRCH;
}

bool Thread::WaitForDeath(uint32_t timeoutMs)
{
    // A thread that never ran counts as ended, so destroying an unused Thread leaves a trace but
    // raises no assertion.
    if (!IsStarted()) {
        gDebugTracer.TraceLine(1, "WaitForDeath called on Thread that never executed.");
        WriteStackTrace();
        return true;
    }
    if (mRecord->joined)
        return true;
    MutexLock lock(mRecord->joinLock);
    // Tested again because another caller may have joined while this one waited for the lock, and
    // a second join is undefined.
    if (mRecord->joined)
        return true;
    if (pthread_equal(mRecord->handle, pthread_self())) {
        // A thread cannot join itself: it is let go and ends on its own.
        pthread_detach(mRecord->handle);
        mRecord->joined = true;
        return true;
    }
    timespec deadline{};
    // pthread_timedjoin_np takes its deadline in wall-clock time, unlike the event waits, which
    // use the monotonic clock.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    while (deadline.tv_nsec > 999999999L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    void* exitValue = nullptr;
    const int code = pthread_timedjoin_np(mRecord->handle, &exitValue, &deadline);
    if (code == 0) {
        // Undoes the packing in Entry, so a Run that returns -5 is reported as -5.
        mRecord->exitValue = static_cast<int32_t>(reinterpret_cast<intptr_t>(exitValue));
        mRecord->joined = true;
    } else if (code == ETIMEDOUT) {
        // A zero time-out is a mere poll, so a thread that still runs is not logged; the result is
        // false either way.
        if (timeoutMs != 0)
            gDebugTracer.TraceLine(1, "Thread 0x%lx : pthread_timedjoin_np timed out after %u milliseconds",
                                   static_cast<unsigned long>(mRecord->handle), timeoutMs);
    } else {
        gDebugTracer.TraceLine(1,
                               "Thread 0x%lx : pthread_timedjoin_np Exited with unexpected error code = %d",
                               static_cast<unsigned long>(mRecord->handle), code);
        // Gives the handle up, so that later calls and the destructor do not try it again. The
        // exit value stays as it was.
        mRecord->joined = true;
    }
    return mRecord->joined;
}

void Thread::Detach()
{
    if (!IsStarted() || mRecord->joined)
        return;
    MutexLock lock(mRecord->joinLock);
    if (mRecord->joined)
        return;
    pthread_detach(mRecord->handle);
    // From here on WaitForDeath returns true at once, although the thread may still be running.
    mRecord->joined = true;
}

int Thread::GetExitValue() const
{
    return mRecord->exitValue;
}

int Thread::SetPriority(int)
{
    return 0;
}

int Thread::SetSchedulingHint(int)
{
    return 0;
}

ThreadOwnerBase::ThreadOwnerBase() : mThread(&ThreadOwnerBase::Entry, this) {}

ThreadOwnerBase::~ThreadOwnerBase()
{
    // Both calls return at once if a derived destructor has already stopped the thread. WakeUp
    // resolves to the empty base version here, so a class whose Run must be woken has to stop in
    // its own destructor, as LEventPoolEx does.
    Stop();
    Stop();
}

void* ThreadOwnerBase::Entry(void* self)
{
    // The constructor passed a ThreadOwnerBase pointer, so the cast must name that type and not a
    // derived one.
    auto* owner = static_cast<ThreadOwnerBase*>(self);
    owner->OnThreadStart();
    return reinterpret_cast<void*>(static_cast<intptr_t>(owner->Run()));
}

bool ThreadOwnerBase::StartThread(int priority)
{
    // A stopped owner cannot be started again, since its state does not return to kNotStarted.
    if (mState != kNotStarted)
        return false;
    mThread.SetPriority(priority);
    // Set before the thread exists, so that Run finds kRunning from its first line.
    mState = kRunning;
    return mThread.Start();
}

bool ThreadOwnerBase::Stop()
{
    switch (mState.load()) {
    case kNotStarted:
    case kStopped:
        return true;
    case kRunning:
        // The state must change before the wake-up; a thread woken earlier could find kRunning and
        // go back to waiting.
        mState = kStopping;
        WakeUp();
        return true;
    case kStopping:
        // After a failed join the state stays kStopping, so a further Stop tries again.
        if (mThread.WaitForDeath(Thread::kJoinTimeoutMs)) {
            mState = kStopped;
            return true;
        }
        AssertionFailure(kOwnerFile, 117);
        return false;
    default:
        AssertionFailure(kOwnerFile, 107);
        return true;
    }
}

} // namespace QF
