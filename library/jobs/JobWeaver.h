#pragma once

#include <ThreadWeaver/Weaver>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The job controller's worker pool. ThreadWeaver wakes every idle worker on each enqueue, which
// for thousands of jobs enqueued at once costs more than the jobs. Jobs enqueued through
// enqueueCoalesced wake the idle workers from a thread of the pool's own, at most once per
// WakeInterval; workers that are busy pick queued jobs up by themselves as they finish.
//
// A suspended ThreadWeaver worker reads the pool's state before it takes the pool's lock to
// wait, so a resume in between gives its wake before that worker waits, and the worker would
// sleep until some later enqueue: a held job would not run when the pool is let go. Such a
// worker counts itself and reads the state again before it waits, and a resume that finds one
// counted wakes the workers again from the pool's own thread until it has gone back to work.
class JobWeaver : public ThreadWeaver::Weaver
{
public:
    static constexpr std::chrono::microseconds WakeInterval{500};

    explicit JobWeaver(QObject* parent = nullptr);
    ~JobWeaver() override;

    void enqueueCoalesced(const ThreadWeaver::JobPointer& job);
    void reschedule() override;
    void resume() override;
    void waitForAvailableJob(ThreadWeaver::Thread* thread) override;

private:
    void wakeWorkers();

    std::mutex m_mutex;
    std::condition_variable m_wakeOwed;
    bool m_owed = false;
    bool m_resumed = false;
    // Workers between seeing the pool suspended and their wait's end.
    std::atomic<int> m_suspendedWaiters{0};
    bool m_stopping = false;
    std::thread m_waker;
};
