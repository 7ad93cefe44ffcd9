#pragma once

#include <ThreadWeaver/Weaver>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The job controller's worker pool. ThreadWeaver wakes every idle worker on each enqueue, which
// for thousands of jobs enqueued at once costs more than the jobs. Jobs enqueued through
// enqueueCoalesced wake the idle workers from a thread of the pool's own, at most once per
// WakeInterval; workers that are busy pick queued jobs up by themselves as they finish.
class JobWeaver : public ThreadWeaver::Weaver
{
public:
    static constexpr std::chrono::microseconds WakeInterval{500};

    explicit JobWeaver(QObject* parent = nullptr);
    ~JobWeaver() override;

    void enqueueCoalesced(const ThreadWeaver::JobPointer& job);
    void reschedule() override;

private:
    void wakeWorkers();

    std::mutex m_mutex;
    std::condition_variable m_wakeOwed;
    bool m_owed = false;
    bool m_stopping = false;
    std::thread m_waker;
};
