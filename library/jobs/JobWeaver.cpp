#include "library/jobs/JobWeaver.h"

#include <ThreadWeaver/State>

#include <utility>

namespace {

// Only the enqueueing thread's own wake is left out; wakes from elsewhere (a freed policy, a
// collection's elements, the end of a suspension) go through as ever.
thread_local bool quietEnqueue = false;
thread_local bool wakeLeftOut = false;

} // namespace

JobWeaver::JobWeaver(QObject* parent) : ThreadWeaver::Weaver(parent), m_waker([this] { wakeWorkers(); }) {}

JobWeaver::~JobWeaver()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wakeOwed.notify_one();
    m_waker.join();
}

void JobWeaver::enqueueCoalesced(const ThreadWeaver::JobPointer& job)
{
    quietEnqueue = true;
    wakeLeftOut = false;
    enqueue(QVector<ThreadWeaver::JobPointer>{job});
    quietEnqueue = false;
    if (!wakeLeftOut)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_owed)
            return;
        m_owed = true;
    }
    m_wakeOwed.notify_one();
}

void JobWeaver::reschedule()
{
    if (quietEnqueue) {
        wakeLeftOut = true;
        return;
    }
    ThreadWeaver::Weaver::reschedule();
}

void JobWeaver::resume()
{
    ThreadWeaver::Weaver::resume();
    // Either the waiting worker sees the pool working (and does not wait), or this sees it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_suspendedWaiters.load() == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_resumed = true;
    }
    m_wakeOwed.notify_one();
}

void JobWeaver::waitForAvailableJob(ThreadWeaver::Thread* thread)
{
    ++m_suspendedWaiters;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (state()->stateId() != ThreadWeaver::WorkingHard)
        ThreadWeaver::Weaver::waitForAvailableJob(thread);
    --m_suspendedWaiters;
}

void JobWeaver::wakeWorkers()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wakeOwed.wait(lock, [this] { return m_owed || m_resumed || m_stopping; });
        if (m_stopping)
            return;
        m_owed = false;
        const bool resumed = std::exchange(m_resumed, false);
        lock.unlock();
        // The job is queued already: a worker that is about to wait sees it first, so no wake
        // is lost by giving it from here.
        ThreadWeaver::Weaver::reschedule();
        lock.lock();
        // After a resume, a worker that saw the suspension may take its lock only now.
        while (resumed && !m_stopping && m_suspendedWaiters.load() > 0 &&
               state()->stateId() == ThreadWeaver::WorkingHard) {
            m_wakeOwed.wait_for(lock, WakeInterval, [this] { return m_stopping; });
            lock.unlock();
            ThreadWeaver::Weaver::reschedule();
            lock.lock();
        }
        // Jobs enqueued meanwhile wait for the next wake, which also wakes their workers.
        m_wakeOwed.wait_for(lock, WakeInterval, [this] { return m_stopping; });
    }
}
