#pragma once

// The framework's owner of one POSIX thread: a routine started once and a
// bounded join that reports threads which do not end.

#include "QFFramework/ObjectBase/RefCountedObject.h"

#include <cstdint>

namespace QF {

class Thread
{
public:
    using Routine = void* (*)(void*);
    // Priority levels, highest first; accepted and ignored.
    enum Priority
    {
        kPriorityHighest = 10,
        kPriorityHigh = 7,
        kPriorityAboveNormal = 6,
        kPriorityNormal = 5,
        kPriorityBelowNormal = 3,
        kPriorityLow = 2,
        kPriorityIdle = 0
    };
    static constexpr uint32_t kJoinTimeoutMs = 60000;

    Thread(Routine routine, void* argument);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Waits up to 60 s; a thread that does not end is reported, not cancelled.
    virtual ~Thread();

    bool Start();
    bool HasExited() const;
    bool WaitForDeath(uint32_t timeoutMs);
    int GetExitValue() const;
    bool IsStarted() const;
    // True when called on the thread itself.
    bool IsCurrentThread() const;
    int SetPriority(int level);
    int SetSchedulingHint(int hint);
    // Gives up the thread without a join: it keeps running and frees its
    // own resources when it ends.
    void Detach();

private:
    struct Record;
    Record* mRecord;
};

// Owner of one thread that runs the object's own Run.
class ThreadOwnerBase
{
public:
    enum State
    {
        kNotStarted = -1,
        kRunning = 0,
        kStopping = 1,
        kStopped = 2
    };
    ThreadOwnerBase();
    ThreadOwnerBase(const ThreadOwnerBase&) = delete;
    ThreadOwnerBase& operator=(const ThreadOwnerBase&) = delete;
    virtual ~ThreadOwnerBase();

    bool Stop();
    int GetState() const { return mState.load(); }

protected:
    virtual void OnThreadStart() {}
    virtual int Run() = 0;
    virtual void WakeUp() {}
    // Sets the state to running and starts the thread; for constructors of
    // the most derived class, once Run can be called.
    bool StartThread(int priority);

private:
    static void* Entry(void* self);
    std::atomic<int> mState{kNotStarted};
    Thread mThread;
};

} // namespace QF
