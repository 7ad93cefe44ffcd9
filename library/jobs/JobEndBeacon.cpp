/*
 * Stops a registered job on request, as long as it is still pending and its controller still
 * exists.
 */
#include "library/jobs/JobEndBeacon.h"

#include "library/jobs/JobController.h"

JobEndBeacon::JobEndBeacon(JobController* controller, ThreadWeaver::JobInterface* job)
    : QObject(nullptr), job(job), controller(controller)
{
}

JobEndBeacon::~JobEndBeacon() = default;

void JobEndBeacon::abortRegisteredJob()
{
    if (!pending.load())
        return;
    vey::refptr<JobController> owner = controller.lock();
    if (!owner)
        return;
    job->requestAbort();
    // Cleared before the dequeue, so a second call returns at once.
    pending.store(false);
    owner->dequeueJob(job);
}
