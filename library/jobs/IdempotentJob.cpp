#include "library/jobs/IdempotentJob.h"

#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <forward_list>
#include <mutex>

using ThreadWeaver::JobPointer;

namespace {

// The idempotent jobs now running, newest first.
std::forward_list<IdempotentJob*>& runningIdempotentJobs()
{
    static std::forward_list<IdempotentJob*> jobs;
    return jobs;
}

std::mutex& idempotentJobsMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void IdempotentJob::run(JobPointer self, ThreadWeaver::Thread* thread)
{
    {
        std::unique_lock<std::mutex> lock(idempotentJobsMutex());
        for (IdempotentJob* running : runningIdempotentJobs()) {
            if (isSameWorkAs(*running)) {
                running->rerunRequested.store(true);
                lock.unlock();
                qCDebug(lcJobcontrollerIdempotent)
                    << "[" << self.data() << "] Job skipped to maintain idempotence.";
                reportProgress(self, 1.0f);
                return;
            }
        }
        runningIdempotentJobs().push_front(this);
    }
    for (;;) {
        if (rerunRequested.load())
            qCDebug(lcJobcontrollerIdempotent) << "[" << self.data() << "] Job re-running.";
        else
            qCDebug(lcJobcontrollerIdempotent) << "[" << self.data() << "] Job running.";
        rerunRequested.store(false);
        try {
            runOnce(self, thread);
        } catch (...) {
            // A job that failed must not stay listed: later requests would be skipped for it
            // and would touch it after it is gone.
            std::lock_guard<std::mutex> lock(idempotentJobsMutex());
            runningIdempotentJobs().remove(this);
            throw;
        }
        std::lock_guard<std::mutex> lock(idempotentJobsMutex());
        if (!rerunRequested.load()) {
            runningIdempotentJobs().remove(this);
            return;
        }
    }
}
