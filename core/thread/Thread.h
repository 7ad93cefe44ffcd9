#pragma once

// The program's worker-thread base over a Boost thread: start,
// stop and join, priority levels mapped to Linux scheduling classes, a stop
// flag and a condition variable for interruptible waits; plus the CPU-affinity
// function and the thread initializer hooks.

#include "core/refcount/Refcounted.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

class QLoggingCategory;
// The "vey.thread" category; defined with the others in util/LoggingCategories.
const QLoggingCategory& lcThread();

namespace boost {
class thread;
}

namespace vey {

// A Linux scheduling policy and priority.
struct SchedulingParameters
{
    int policy;
    int priority;
    bool operator==(const SchedulingParameters& o) const
    {
        return policy == o.policy && priority == o.priority;
    }
};

// The level -> scheduling mapping of Thread::setPriority: level 8 and below
// SCHED_BATCH 0; above, SCHED_FIFO level * top / 11 + 1 within [fifoMin, top],
// top = min(fifoMax, 49).
SchedulingParameters schedulingForLevel(int level, int fifoMin, int fifoMax);
// The same with the system's SCHED_FIFO range.
SchedulingParameters schedulingForLevel(int level);

// False when the environment sets QM25_REALTIME=0: scheduling and CPU binding
// are then skipped (one warning each per process) instead of being applied.
bool realtimeEnabled();

// Calling thread: subnormal floats are flushed to zero, as results and as inputs. A decaying
// filter or reverb tail would otherwise slow the audio block many times over as it fades out.
// Every thread that renders audio calls it first, whatever the scheduling.
void flushDenormals();
// Whether the calling thread flushes both ways.
bool denormalsFlushed();

class Thread
{
public:
    enum State : int32_t
    {
        Idle = 0,
        Starting = 1,
        Running = 2,
        Finished = 3,
    };
    // start() level that keeps the stored priority level.
    static constexpr int KeepPriority = -2;

    // Observes every start and end of a Thread (hooks run on that thread).
    class ThreadInitializer : public refcounted
    {
    public:
        virtual void threadStarted(int kind) = 0;
        virtual void threadFinished(int kind) = 0;
    };
    static void setThreadInitializer(refptr<ThreadInitializer> initializer);
    static refptr<ThreadInitializer> threadInitializer();

    Thread();
    // Subclasses stop the thread in their own destructor: here the body's
    // object is already gone.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts run() on a new thread (stopping a previous run first). Returns 0;
    // throws boost::thread_resource_error when the system refuses the thread.
    int start(int level = KeepPriority);
    // Requests the stop, wakes waiters and joins. Never throws; always true.
    bool stop();

    // Applies a priority level to a thread (handle 0: the calling thread).
    // A refusal is fatal.
    static void setPriority(pthread_t handle, int level);
    // Pins the calling thread to one CPU. A refusal is fatal.
    static void setCpuAffinity(int cpu);

    State state() const { return State(_state.load()); }
    int priority() const { return _priorityLevel.load(); }
    int kind() const { return _kind; }
    void setKind(int kind) { _kind = kind; }
    bool isStopRequested() const { return _stop.load(); }
    // Native handle of the running thread, 0 when there is none.
    pthread_t nativeHandle() const { return _handle.load(); }
    bool isCurrentThread() const;

protected:
    virtual void run() = 0;

    // Sets the stop flag and wakes every waiter of the condition variable.
    void requestStop();
    // Sleeps up to timeout on the condition variable; returns early (true)
    // once the stop flag is set.
    bool waitForStop(std::chrono::nanoseconds timeout);
    // Stores a priority level without applying it.
    void storePriority(int level) { _priorityLevel.store(level); }
    bool hasThreadObject() const { return _thread.load() != nullptr; }
    // Joins the thread and frees the thread object.
    void joinThreadObject();
    // True when the current Boost thread has an interruption request.
    static bool interruptionRequested();

    std::mutex& mutex() { return _mutex; }
    std::condition_variable& condition() { return _cond; }

private:
    void _run();
    void warnStopFailure(const char* detail);

    std::atomic<bool> _stop{false};
    std::atomic<int32_t> _priorityLevel{0};
    int32_t _kind = -1;
    std::mutex _mutex;
    std::atomic<int32_t> _state{Idle};
    std::condition_variable _cond;
    std::atomic<boost::thread*> _thread{nullptr};
    std::atomic<pthread_t> _handle{pthread_t()};
};

} // namespace vey
