#pragma once

#include "library/jobs/DrivesInUseInterface.h"
#include "library/jobs/GlobalPolicy.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"

#include "core/statetree/StateNode.h"

#include <ThreadWeaver/JobInterface>

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QWeakPointer>

#include <map>
#include <mutex>
#include <vector>

class JobMonitorNode;
class JobWeaver;

namespace ThreadWeaver {
class Queue;
}

// The one front end of the background job queue. It wraps every job in its decorators,
// attaches the global queue policy, shows the job under "/Jobs" (a monitor node and the lists
// "EnqueuedJobs", "RunningJobs", "HighPriorityJobs" and "AllJobs"), keeps the drives that jobs
// hold, publishes the error text of a failed job as jobError and takes the commands written
// under "/Jobs". Created on the main thread, where it handles all job events.
//
// Each publication of a list copies the whole list: lists up to ImmediateListLength entries
// are published at each edit, longer ones once per turn of the main loop, so that thousands of
// jobs enqueued at once cost time in proportion to their number.
class JobController : public QObject, public StateNode, public DrivesInUseInterface
{
    Q_OBJECT
    Q_PROPERTY(QByteArray jobError READ jobError NOTIFY jobErrorChanged)

public:
    explicit JobController(const vey::refptr<StateMap>& stateMap);
    ~JobController() override;

    // Enqueues the job; the controller owns it from here. Called from another thread, the call
    // is carried out later on the main thread and the caller gets no beacon.
    Q_INVOKABLE QSharedPointer<JobEndBeacon> enqueueJob(ThreadWeaver::JobInterface* job,
                                                        const QString& displayName,
                                                        const QString& iconName = JobIconNames::Default,
                                                        bool interruptable = false,
                                                        bool blocksAllOtherJobs = false);
    // Takes a waiting job out of the queue; false when it is not registered or no longer waits.
    bool dequeueJob(ThreadWeaver::JobInterface* job);
    // Asks every job that holds the drive of the path to stop.
    void jobsUsingDrive(const QString& path);
    // Asks every registered job to stop and takes the waiting ones out of the queue.
    void cancelAllJobs();

    void addDriveInUse(const ThreadWeaver::JobPointer& job, const QString& path) override;
    void removeDriveInUse(const ThreadWeaver::JobPointer& job, const QString& path) override;
    // Whether any job holds the drive of the path.
    bool isDriveInUse(const QString& path) const;

    QByteArray jobError() const;
    ThreadWeaver::Queue* jobQueue() const { return queue; }
    GlobalPolicy& queuePolicy() { return globalPolicy; }

    void stateChanged(Property* property) override;

signals:
    void jobStarted(ThreadWeaver::JobPointer job);
    void jobFailed(ThreadWeaver::JobPointer job);
    void jobDone(ThreadWeaver::JobPointer job);
    void jobProgress(ThreadWeaver::JobPointer job, float progress);
    void jobProgressMessage(ThreadWeaver::JobPointer job, QString message);
    void jobErrorChanged();

public slots:
    void onJobAboutToBeDequeued(ThreadWeaver::JobInterface* job);
    void onJobDone(ThreadWeaver::JobPointer job);
    void onJobFailed(ThreadWeaver::JobPointer job);
    void onJobStarted(ThreadWeaver::JobPointer job);

    void debug_jobStarted(ThreadWeaver::JobPointer job);
    void debug_jobFailed(ThreadWeaver::JobPointer job);
    void debug_jobDone(ThreadWeaver::JobPointer job);
    void debug_jobProgress(ThreadWeaver::JobPointer job, float progress);
    void debug_jobProgressMessage(ThreadWeaver::JobPointer job, QString message);

private:
    struct JobRecord
    {
        ThreadWeaver::JobPointer job; // the outermost decorator
        vey::refptr<JobMonitorNode> monitorNode;
        QWeakPointer<JobEndBeacon> beacon;
    };
    struct PointerOrder
    {
        bool operator()(const ThreadWeaver::JobPointer& a, const ThreadWeaver::JobPointer& b) const
        {
            return std::less<ThreadWeaver::JobInterface*>()(a.data(), b.data());
        }
    };

    using Records = QMap<ThreadWeaver::JobInterface*, JobRecord>;
    // One of the job lists: node names in the order they were added.
    struct JobList
    {
        vey::refptr<Property> property;
        std::map<uint64_t, QString> entries;
        QHash<QString, uint64_t> positions;
        uint64_t nextPosition = 0;
        bool dirty = false;
    };
    static constexpr int ImmediateListLength = 64;

    // The record of any job of a decorator chain. The pointer is not followed: a job that has
    // gone is simply not found. Called with jobsMutex held.
    Records::iterator findRecordLocked(ThreadWeaver::JobInterface* job);
    // Every link of the record's decorator chain, from the outermost to the innermost job.
    static std::vector<ThreadWeaver::JobInterface*> chainOf(const JobRecord& record);
    ThreadWeaver::JobPointer releaseJob(ThreadWeaver::JobInterface* job);
    void attachDrivesInUse(ThreadWeaver::JobInterface* job);
    void noteDequeued(ThreadWeaver::JobInterface* job);
    // Releases the jobs that left the queue, once the queue's lock is no longer held.
    void releaseDequeuedJobs();
    void dequeueAllJobs();
    void spawnFakeJobs();
    bool findRecordByNodeName(const QString& name, JobRecord& record);
    void appendToList(JobList& list, const QString& entry);
    void removeFromList(JobList& list, const QString& entry);
    // Publishes a short list at once; a long one at the end of the main loop's turn.
    void listEdited(JobList& list);
    void publishList(JobList& list);
    void publishLists();

    // First, so that it outlives every job pointer the controller holds.
    GlobalPolicy globalPolicy;
    ThreadWeaver::Queue* queue = nullptr;
    JobWeaver* weaver = nullptr; // the queue's implementation, owned by the queue
    mutable std::mutex jobsMutex;
    Records jobs;
    // Every decorator of a registered job, and the job itself, to the key of its record.
    QHash<ThreadWeaver::JobInterface*, ThreadWeaver::JobInterface*> chainLinks;
    bool listsPublishScheduled = false;
    mutable std::mutex drivesMutex;
    std::map<ThreadWeaver::JobPointer, QStringList, PointerOrder> drivesInUseByJob;
    vey::refptr<Property> dequeueJobProperty;
    vey::refptr<Property> dequeueAllJobsProperty;
    vey::refptr<Property> cancelJobProperty;
    vey::refptr<Property> cancelRunningJobsProperty;
    vey::refptr<Property> cancelAllJobsProperty;
    JobList enqueuedJobs;
    JobList runningJobs;
    JobList highPriorityJobs;
    JobList allJobs;
    vey::refptr<Property> spawnFakeJobsProperty;
    vey::refptr<Property> quitProperty;
    unsigned jobCounter = 0;
    QByteArray jobErrorText;
    std::mutex dequeuedMutex;
    std::vector<ThreadWeaver::JobInterface*> dequeuedJobs;
};
