#include "library/jobs/GlobalPolicy.h"

#include "library/jobs/Job.h"

#include <algorithm>

using ThreadWeaver::JobInterface;
using ThreadWeaver::JobPointer;

GlobalPolicy::~GlobalPolicy() = default;

void GlobalPolicy::addBlockingJob(JobInterface* job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blockingJobs.push_back(unwrapDecoratedJob(job));
}

void GlobalPolicy::forget(JobInterface* job)
{
    eraseWaiting(unwrapDecoratedJob(job));
}

void GlobalPolicy::eraseWaiting(JobInterface* inner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner);
    if (found != m_blockingJobs.end())
        m_blockingJobs.erase(found);
}

bool GlobalPolicy::isBlocking(JobInterface* job) const
{
    JobInterface* inner = unwrapDecoratedJob(job);
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner) != m_blockingJobs.end();
}

bool GlobalPolicy::canRun(JobPointer job)
{
    JobInterface* inner = unwrapDecoratedJob(job.data());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner) != m_blockingJobs.end()) {
        if (m_blockingJobRunning)
            return false;
        m_blockingJobRunning = true;
        return true;
    }
    return m_blockingJobs.empty();
}

void GlobalPolicy::free(JobPointer job)
{
    JobInterface* inner = unwrapDecoratedJob(job.data());
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner);
    if (found == m_blockingJobs.end())
        return;
    m_blockingJobs.erase(found);
    m_blockingJobRunning = false;
}

void GlobalPolicy::release(JobPointer job)
{
    JobInterface* inner = unwrapDecoratedJob(job.data());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner) != m_blockingJobs.end())
        m_blockingJobRunning = false;
}

void GlobalPolicy::destructed(JobInterface* job)
{
    // A job destroyed while still listed (it never ran) would hold back every other job. The
    // job is being destroyed: it is compared as it is, not unwrapped.
    eraseWaiting(job);
}
