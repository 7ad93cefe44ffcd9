#pragma once

#include <ThreadWeaver/QueuePolicy>

#include <mutex>
#include <vector>

// The queue policy of every job enqueued through the job controller. While a job enqueued as
// blocking all others is listed, no other job starts, and the listed jobs start one at a time.
// Jobs that already run are not waited for.
class GlobalPolicy : public ThreadWeaver::QueuePolicy
{
public:
    ~GlobalPolicy() override;

    // Lists a job (any decorator of it) as blocking all others, in enqueue order.
    void addBlockingJob(ThreadWeaver::JobInterface* job);
    // Forgets a job that will never run (taken out of the queue, or gone).
    void forget(ThreadWeaver::JobInterface* job);
    bool isBlocking(ThreadWeaver::JobInterface* job) const;

    bool canRun(ThreadWeaver::JobPointer job) override;
    void free(ThreadWeaver::JobPointer job) override;
    // Another policy refused a job this one let through: it is tried again later, so it
    // stays listed and only gives up its turn.
    void release(ThreadWeaver::JobPointer job) override;
    void destructed(ThreadWeaver::JobInterface* job) override;

private:
    void eraseWaiting(ThreadWeaver::JobInterface* inner);

    mutable std::mutex m_mutex;
    std::vector<ThreadWeaver::JobInterface*> m_blockingJobs;
    bool m_blockingJobRunning = false;
};
