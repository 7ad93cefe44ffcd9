/*
 * Puts packing jobs on the shared job queue under a policy that lets one of them run at a time,
 * and returns the beacon of the enqueued job.
 */
#include "library/controllers/PackingController.h"

#include "library/jobs/Job.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"

#include <ThreadWeaver/ResourceRestrictionPolicy>

PackingController::PackingController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                     JobController* jobController)
    : QObject(nullptr), RefcountedStateNode(parent, "Packing", stateMap), m_jobController(jobController)
{
}

PackingController::~PackingController() = default;

QSharedPointer<JobEndBeacon> PackingController::enqueuePackingJob(ThreadWeaver::JobInterface* job,
                                                                  const QString& displayName,
                                                                  const QString& iconName)
{
    if (!job)
        return {};
    JobController* jobs = m_jobController.data();
    // The caller has already given the job away, so it is deleted here when no queue can take it;
    // the caller must not use it after this call.
    if (!jobs) {
        delete job;
        return {};
    }
    // Lives as long as the program: a queued job may outlast the controller.
    static ThreadWeaver::ResourceRestrictionPolicy onePackingAtATime(1);
    // Has to precede enqueueJob, since the queue may start a job as soon as it has it.
    assignJobQueuePolicy(job, &onePackingAtATime);
    return jobs->enqueueJob(job, displayName, iconName, true, false);
}
