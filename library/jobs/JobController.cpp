/*
 * Wraps each job in three decorators, records it under its innermost job, hands it to the queue
 * and follows it until it is done or dequeued. Decorator signals cross from the worker threads to
 * the controller's thread, where the handlers look up the record, move the node's name between the
 * published lists and emit the controller's own signals. Both ways out meet in releaseJob, which
 * undoes the registration. Records, chain links and lists share jobsMutex, drives have
 * drivesMutex, and dequeued jobs wait under dequeuedMutex; where jobsMutex and drivesMutex nest,
 * jobsMutex comes first.
 */
#include "library/jobs/JobController.h"

#include "library/jobs/FakeJob.h"
#include "library/jobs/Job.h"
#include "library/jobs/JobManagementDecorator.h"
#include "library/jobs/JobMonitorNode.h"
#include "library/jobs/JobWeaver.h"
#include "library/jobs/QObjectProgressDecorator.h"
#include "library/jobs/SequenceWithProgress.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/thread/ThreadHop.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <ThreadWeaver/Collection>
#include <ThreadWeaver/IdDecorator>
#include <ThreadWeaver/QObjectDecorator>
#include <ThreadWeaver/Queue>
#include <ThreadWeaver/ResourceRestrictionPolicy>
#include <ThreadWeaver/Sequence>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <cstdlib>

using ThreadWeaver::JobInterface;
using ThreadWeaver::JobPointer;

namespace {

// Collection keeps its element list protected; a member pointer taken through a subclass
// reads it without a cast of the object.
struct CollectionAccess : ThreadWeaver::Collection
{
    // The caller holds the collection's mutex, which jobAt expects, and gets a counted pointer
    // that stays valid after the unlock.
    static JobPointer element(ThreadWeaver::Collection* collection, int index)
    {
        constexpr JobPointer (ThreadWeaver::Collection::*read)(int) = &CollectionAccess::jobAt;
        return (collection->*read)(index);
    }
};

// The first job below the decorators, as ThreadWeaver's job class (null for other kinds).
ThreadWeaver::Job* undecoratedJob(JobInterface* job)
{
    return dynamic_cast<ThreadWeaver::Job*>(unwrapDecoratedJob(job));
}

// A made-up job for spawnFakeJobs. The icon name does more than pick a picture there: it also
// selects the queue policy and whether the job can be interrupted.
struct FakeJobKind
{
    const char* iconName;
    const char* displayName;
};

// The length 10 is repeated as the modulus in spawnFakeJobs, so a row added or removed here needs
// the same change there.
const FakeJobKind fakeJobKinds[10] = {
    {JobIconNames::Default, "Default"},
    {JobIconNames::AddTracks, "Add Tracks"},
    {JobIconNames::RemoveTracks, "Remove Tracks"},
    {JobIconNames::AnalyzeTracks, "Analyze Tracks"},
    {JobIconNames::UpdateITunes, "Import iTunes Library"},
    {JobIconNames::UpdateSerato, "Import Serato Library"},
    {JobIconNames::UpdateTraktor, "Import Traktor Library"},
    {JobIconNames::UpdateRekordBox, "Import RekordBox Library"},
    {JobIconNames::SyncModifiedTracks, "Sync modified tracks of Duride"},
    {JobIconNames::ReimportMetadata, "Re-import track information"},
};

// Fake jobs of one policy run one at a time. Never freed: jobs may name them until the end.
ThreadWeaver::QueuePolicy* trackFakeJobPolicy()
{
    static auto* policy = new ThreadWeaver::ResourceRestrictionPolicy(1);
    return policy;
}

// Separate from the track policy, so one job of each group may run side by side while two of the
// same group may not.
ThreadWeaver::QueuePolicy* syncFakeJobPolicy()
{
    static auto* policy = new ThreadWeaver::ResourceRestrictionPolicy(1);
    return policy;
}

bool triggered(const vey::refptr<Property>& property)
{
    // A property without a two-state translator reads as not triggered.
    auto trigger = translatorCast<TwoStateTranslator>(property);
    return trigger && trigger->state();
}

void switchOff(const vey::refptr<Property>& property)
{
    // Rearms the command for its next use. Should this write come back to stateChanged, the
    // triggered test there ends it without running the command again.
    if (auto trigger = translatorCast<TwoStateTranslator>(property))
        trigger->toggleOff();
}

void clearText(const vey::refptr<Property>& property)
{
    // Should this write come back to stateChanged, the test for an empty name ends it.
    if (auto text = translatorCast<StringTranslator>(property))
        text->setStringValue(QString());
}

} // namespace

JobController::JobController(const vey::refptr<StateMap>& stateMap)
    : QObject(nullptr), StateNode(nullptr, "Jobs", stateMap, AddToParent)
{
    // Qt can only queue a signal or call to another thread when it knows how to copy the argument
    // types, so they are registered before any connection is made.
    qRegisterMetaType<ThreadWeaver::JobPointer>();
    qRegisterMetaType<ThreadWeaver::JobInterface*>();
    qRegisterMetaType<QSharedPointer<JobEndBeacon>>();

    weaver = new JobWeaver;
    queue = new ThreadWeaver::Queue(weaver);

    // The command properties ask for Observe, so that writes to them reach stateChanged. The four
    // lists are output of this class and do not ask for it.
    const State emptyList = StateValue::fromQStringList(QStringList());
    dequeueJobProperty = createProperty("DequeueJob", StateValue::makeEmptyString(), Observe);
    dequeueAllJobsProperty =
        createProperty("DequeueAllJobs", StateValue::makeActionTriggerValue("", ""), Observe);
    cancelJobProperty = createProperty("CancelJob", StateValue::makeEmptyString(), Observe);
    cancelRunningJobsProperty =
        createProperty("CancelRunningJobs", StateValue::makeActionTriggerValue("", ""), Observe);
    cancelAllJobsProperty =
        createProperty("CancelAllJobs", StateValue::makeActionTriggerValue("", ""), Observe);
    enqueuedJobs.property = createProperty("EnqueuedJobs", emptyList);
    runningJobs.property = createProperty("RunningJobs", emptyList);
    highPriorityJobs.property = createProperty("HighPriorityJobs", emptyList);
    allJobs.property = createProperty("AllJobs", emptyList);
    spawnFakeJobsProperty =
        createProperty("SpawnFakeJobs", StateValue::makeActionTriggerValue("", ""), Observe);
    if (stateMap) {
        // This property is looked up, not created here, so the observer is added by hand and the
        // destructor has to take it off again. Without a state map it stays null.
        quitProperty = stateMap->findProperty("/Client/Quit");
        quitProperty->addObserver(this);
    }

    // The log level is read once, here: a category enabled after construction does not bring these
    // connections back.
    const QLoggingCategory& category = lcJobcontroller();
    if (category.isDebugEnabled()) {
        connect(this, &JobController::jobStarted, this, &JobController::debug_jobStarted);
        connect(this, &JobController::jobDone, this, &JobController::debug_jobDone);
        connect(this, &JobController::jobProgress, this, &JobController::debug_jobProgress);
        connect(this, &JobController::jobProgressMessage, this, &JobController::debug_jobProgressMessage);
    }
    if (category.isCriticalEnabled())
        connect(this, &JobController::jobFailed, this, &JobController::debug_jobFailed);
}

JobController::~JobController()
{
    // Everything is asked to stop first, because finish below blocks until the jobs still in the
    // queue have ended.
    cancelAllJobs();
    if (queue) {
        queue->finish();
        // A QObject is to be deleted in the thread it lives in, so from any other thread the
        // deletion is left to that thread's event loop.
        if (QThread::currentThread() == thread())
            delete queue;
        else
            queue->deleteLater();
        queue = nullptr;
        weaver = nullptr;
    }
    {
        // Done notifications still on their way to this object are not delivered once it is
        // destroyed, so the records they would have released are dropped here.
        std::lock_guard<std::mutex> lock(jobsMutex);
        jobs.clear();
        chainLinks.clear();
    }
    {
        std::lock_guard<std::mutex> lock(drivesMutex);
        drivesInUseByJob.clear();
    }
    if (quitProperty)
        quitProperty->removeObserver(this);
}

QSharedPointer<JobEndBeacon> JobController::enqueueJob(JobInterface* job, const QString& displayName,
                                                       const QString& iconName, bool interruptable,
                                                       bool blocksAllOtherJobs)
{
    // The decorators are QObjects and belong to the thread that creates them, so the wrapping is
    // moved to the main thread. Without an application object the job is enqueued in the calling
    // thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, job, displayName, iconName, interruptable, blocksAllOtherJobs] {
                enqueueJob(job, displayName, iconName, interruptable, blocksAllOtherJobs);
            },
            Qt::QueuedConnection);
        return {};
    }
    // Both a refused job and a posted call give a null beacon, so a caller cannot tell the two
    // apart by it.
    if (!queue || !job)
        return {};

    // The blocking mark and the policy go on the innermost job, not on a decorator, and both are
    // in place before the queue sees the job.
    JobInterface* inner = unwrapDecoratedJob(job);
    if (blocksAllOtherJobs)
        globalPolicy.addBlockingJob(inner);
    // Other kinds of JobInterface are enqueued without the global policy; releaseJob makes the
    // same distinction when it takes the policy off.
    if (dynamic_cast<ThreadWeaver::Job*>(inner))
        assignJobQueuePolicy(inner, &globalPolicy);
    attachDrivesInUse(job);

    // From the inside out the chain is job, QObjectDecorator, JobManagementDecorator,
    // QObjectProgressDecorator. The progress decorator has to stay outermost: releaseJob casts the
    // recorded pointer to that type to cut its connections. From here on the job is held through
    // the counted pointer only.
    auto* objectDecorator = new ThreadWeaver::QObjectDecorator(job, true);
    auto* management = new JobManagementDecorator(objectDecorator, true);
    auto* progress = new ThreadWeaver::QObjectProgressDecorator(management, true);
    const JobPointer pointer(progress);

    // Held to the end of the method, so that no handler sees the job before its record and its
    // list entries are complete.
    std::lock_guard<std::mutex> lock(jobsMutex);
    // The counter is raised first, so the first job is Job_1. This name is the entry in the lists
    // and the text that the DequeueJob and CancelJob commands expect.
    const QString nodeName = QStringLiteral("Job_%1").arg(++jobCounter);
    vey::refptr<JobMonitorNode> node =
        vey::makeRefcounted<JobMonitorNode>(pointer, displayName, iconName, static_cast<StateNode*>(this),
                                            nodeName.toStdString(), stateMap(), interruptable);

    // The node's status follows on the worker thread itself. These connections come before the
    // controller's: the controller releases the node only after the done notification, which is
    // posted once the node has been told, so the node outlives every call made on it here.
    JobMonitorNode* monitor = node.get();
    connect(
        objectDecorator, &ThreadWeaver::QObjectDecorator::started, monitor,
        [monitor](JobPointer) { monitor->markRunning(); }, Qt::DirectConnection);
    connect(
        objectDecorator, &ThreadWeaver::QObjectDecorator::failed, monitor,
        [monitor](JobPointer) { monitor->markFailed(); }, Qt::DirectConnection);
    connect(
        objectDecorator, &ThreadWeaver::QObjectDecorator::done, monitor,
        [monitor](JobPointer) { monitor->markSucceeded(); }, Qt::DirectConnection);
    // These have no connection type, so a signal from a worker thread is queued to the
    // controller's thread. QObjectDecorator emits done after failed too, which is why only
    // onJobDone releases the record.
    connect(objectDecorator, &ThreadWeaver::QObjectDecorator::started, this, &JobController::onJobStarted);
    connect(objectDecorator, &ThreadWeaver::QObjectDecorator::failed, this, &JobController::onJobFailed);
    connect(objectDecorator, &ThreadWeaver::QObjectDecorator::done, this, &JobController::onJobDone);
    // Emitted under the queue's lock: only noted there, released once the lock is gone.
    connect(
        management, &JobManagementDecorator::jobAboutToBeDequeued, this,
        [this](JobInterface* dequeued) { noteDequeued(dequeued); }, Qt::DirectConnection);
    connect(progress, &ThreadWeaver::QObjectProgressDecorator::progressChanged, this,
            &JobController::jobProgress);
    connect(progress, &ThreadWeaver::QObjectProgressDecorator::progressMessageChanged, this,
            &JobController::jobProgressMessage);
    connect(progress, &ThreadWeaver::QObjectProgressDecorator::progressChanged, monitor,
            &JobMonitorNode::onJobProgress);
    connect(progress, &ThreadWeaver::QObjectProgressDecorator::progressMessageChanged, monitor,
            &JobMonitorNode::onJobProgressMessage);

    QSharedPointer<JobEndBeacon> beacon(new JobEndBeacon(this, inner));
    if (auto* sequence = dynamic_cast<SequenceWithProgress*>(inner))
        sequence->setOwnJobPointer(pointer);
    // The record refers to the beacon weakly: a caller that drops its copy is simply not told
    // about the end.
    const JobRecord record{pointer, node, beacon};
    jobs.insert(inner, record);
    // A plain job gives four links, its three decorators and itself, all leading to the same key,
    // so a lookup works from whichever pointer a caller has.
    for (JobInterface* link : chainOf(record))
        chainLinks.insert(link, inner);
    // The record and its links must exist by now, since a worker may take the job at once.
    weaver->enqueueCoalesced(pointer);

    // A job that has already started cannot overtake these entries: onJobStarted needs jobsMutex
    // before it moves the name to the running list.
    appendToList(enqueuedJobs, nodeName);
    // The limit itself does not count: priority 100 stays off this list, 101 is on it.
    if (pointer->priority() > 100)
        appendToList(highPriorityJobs, nodeName);
    appendToList(allJobs, nodeName);
    return beacon;
}

std::vector<JobInterface*> JobController::chainOf(const JobRecord& record)
{
    std::vector<JobInterface*> links;
    // The links are plain pointers, valid only as long as something holds the record's outermost
    // job.
    for (JobInterface* link = record.job.data(); link;) {
        links.push_back(link);
        auto* decorator = dynamic_cast<ThreadWeaver::IdDecorator*>(link);
        link = decorator ? decorator->job() : nullptr;
    }
    return links;
}

void JobController::attachDrivesInUse(JobInterface* job)
{
    JobInterface* inner = unwrapDecoratedJob(job);
    if (auto* ours = dynamic_cast<Job*>(inner)) {
        // The job gets a plain pointer to the controller, through which it reports the drives it
        // uses.
        ours->setDrivesInUse(this);
        return;
    }
    auto* collection = dynamic_cast<ThreadWeaver::Collection*>(inner);
    if (!collection)
        return;
    // Elements may be collections themselves, so the method calls itself until it meets a Job. It
    // sees the elements present now; those added after the enqueue are not reached.
    const int count = collection->elementCount();
    for (int i = 0; i < count; ++i) {
        JobPointer element;
        {
            // Locked for one element at a time, because elementCount takes this mutex itself and
            // the recursion below should not run while it is held.
            QMutexLocker locker(collection->mutex());
            element = CollectionAccess::element(collection, i);
        }
        if (element)
            attachDrivesInUse(element.data());
    }
}

JobController::Records::iterator JobController::findRecordLocked(JobInterface* job)
{
    // Two steps: the link gives the innermost job, and that is the key of the record.
    const auto link = chainLinks.constFind(job);
    return link == chainLinks.constEnd() ? jobs.end() : jobs.find(link.value());
}

bool JobController::dequeueJob(JobInterface* job)
{
    // With the queue gone nothing can be waiting, which counts as dequeued.
    if (!queue)
        return true;
    // The pointer is copied out and jobsMutex let go before the queue is called:
    // releaseDequeuedJobs below locks the same mutex, which is not recursive.
    JobPointer pointer;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        auto found = findRecordLocked(job);
        if (found == jobs.end())
            return false;
        pointer = found->job;
    }
    const bool dequeued = queue->dequeue(pointer);
    // On the controller's own thread the record is released before this method returns. From
    // another thread that is left to the call posted by noteDequeued.
    if (QThread::currentThread() == thread())
        releaseDequeuedJobs();
    return dequeued;
}

void JobController::noteDequeued(JobInterface* job)
{
    {
        // Runs under the queue's lock and possibly on another thread, so it takes only this small
        // mutex and leaves jobsMutex alone.
        std::lock_guard<std::mutex> lock(dequeuedMutex);
        dequeuedJobs.push_back(job);
    }
    // One call is posted per job, but the first to run takes the whole list and the rest find it
    // empty.
    QMetaObject::invokeMethod(
        this, [this] { releaseDequeuedJobs(); }, Qt::QueuedConnection);
}

void JobController::releaseDequeuedJobs()
{
    std::vector<JobInterface*> dequeued;
    {
        std::lock_guard<std::mutex> lock(dequeuedMutex);
        // Swapped out so that the mutex is free while the jobs are released, which emits signals
        // and may lead to further dequeues.
        dequeued.swap(dequeuedJobs);
    }
    for (JobInterface* job : dequeued) {
        // A blocking job that will never run must not hold back the others.
        globalPolicy.forget(job);
        onJobAboutToBeDequeued(job);
    }
}

void JobController::onJobAboutToBeDequeued(JobInterface* job)
{
    qCDebug(lcJobcontroller) << "[" << job << "] Job is being dequed";
    releaseJob(job);
}

void JobController::onJobStarted(JobPointer job)
{
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        // Signals carry a decorator while the records are keyed by the innermost job. A job
        // released in the meantime is not found and its signal is dropped.
        auto found = jobs.constFind(unwrapDecoratedJob(job.data()));
        if (found == jobs.constEnd())
            return;
        const QString name = QString::fromStdString(found->monitorNode->name());
        removeFromList(enqueuedJobs, name);
        appendToList(runningJobs, name);
        found->monitorNode->markRunning();
    }
    // Emitted after the unlock: debug_jobStarted is called directly from here and locks jobsMutex
    // itself.
    emit jobStarted(job);
}

void JobController::onJobFailed(JobPointer job)
{
    // The copied reference keeps the node alive once the lock is gone. The record stays in place
    // for onJobDone.
    vey::refptr<JobMonitorNode> node;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        auto found = jobs.constFind(unwrapDecoratedJob(job.data()));
        if (found == jobs.constEnd())
            return;
        node = found->monitorNode;
    }
    node->markFailed();
    // Aborted jobs arrive here too but publish no error. The text of the last failure stays until
    // another failure with a text replaces it.
    if (job->status() == JobInterface::Status_Failed) {
        auto* ours = dynamic_cast<Job*>(unwrapDecoratedJob(job.data()));
        if (ours && !ours->errorText().isEmpty()) {
            jobErrorText = ours->errorText();
            emit jobErrorChanged();
        }
    }
    emit jobFailed(job);
}

void JobController::onJobDone(JobPointer job)
{
    JobRecord record;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        auto found = jobs.constFind(unwrapDecoratedJob(job.data()));
        if (found == jobs.constEnd())
            return;
        record = *found;
    }
    record.monitorNode->markSucceeded();
    // Released before jobDone is emitted, so listeners find the job already off the lists and its
    // beacon finished.
    releaseJob(job.data());
    emit jobDone(job);
}

JobPointer JobController::releaseJob(JobInterface* job)
{
    JobRecord record;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        // A second release of the same job finds no record and returns a null pointer, so the
        // steps below run once per registration.
        auto found = findRecordLocked(job);
        if (found == jobs.end())
            return {};
        // Copied because erasing the record further down invalidates the iterator.
        JobInterface* const inner = found.key();
        record = *found;

        // The job can live on after its release; without this, later progress would still be
        // passed on for a job that is no longer registered.
        if (auto* progress = dynamic_cast<ThreadWeaver::QObjectProgressDecorator*>(record.job.data())) {
            disconnect(progress, &ThreadWeaver::QObjectProgressDecorator::progressChanged, this,
                       &JobController::jobProgress);
            disconnect(progress, &ThreadWeaver::QObjectProgressDecorator::progressMessageChanged, this,
                       &JobController::jobProgressMessage);
            disconnect(progress, nullptr, record.monitorNode.get(), nullptr);
        }
        const QString name = QString::fromStdString(record.monitorNode->name());
        // Names that are not on a list are ignored, so the job's state need not be known here.
        removeFromList(enqueuedJobs, name);
        removeFromList(runningJobs, name);
        removeFromList(highPriorityJobs, name);
        removeFromList(allJobs, name);
        for (JobInterface* link : chainOf(record)) {
            const auto entry = chainLinks.find(link);
            // A link that has since been registered under another key is left alone.
            if (entry != chainLinks.end() && entry.value() == inner)
                chainLinks.erase(entry);
        }
        // Erased only after its last use through the iterator, and before the drives are looked
        // at, since that step asks which jobs are still registered.
        jobs.erase(found);
        removeChild(static_cast<vey::INode*>(record.monitorNode.get()));

        // Taken inside jobsMutex. The methods that work on drives lock drivesMutex alone, so this
        // order cannot turn into a deadlock with them.
        std::lock_guard<std::mutex> drivesLock(drivesMutex);
        if (dynamic_cast<ThreadWeaver::Sequence*>(inner)) {
            // Drives left behind by the sequence's own jobs.
            for (auto it = drivesInUseByJob.begin(); it != drivesInUseByJob.end();) {
                if (!jobs.contains(unwrapDecoratedJob(it->first.data())))
                    it = drivesInUseByJob.erase(it);
                else
                    ++it;
            }
        }
        for (auto it = drivesInUseByJob.begin(); it != drivesInUseByJob.end(); ++it) {
            // The key is whichever link of the chain the job passed in, so the innermost jobs are
            // compared. The loop stops after the erase, which has made its iterator invalid.
            if (unwrapDecoratedJob(it->first.data()) == inner) {
                drivesInUseByJob.erase(it);
                break;
            }
        }
    }
    // The job may outlive the controller (its node dies on the collector thread): it must not
    // call back into our policy then.
    if (ThreadWeaver::Job* base = undecoratedJob(record.job.data())) {
        QMutexLocker locker(base->mutex());
        base->removeQueuePolicy(&globalPolicy);
    }
    if (QSharedPointer<JobEndBeacon> beacon = record.beacon.toStrongRef()) {
        // Cleared before the signal, so that a listener reading the flag sees the job as ended.
        // Both locks are free by now, and a listener may call the controller.
        beacon->pending.store(false);
        emit beacon->done();
    }
    return record.job;
}

void JobController::addDriveInUse(const JobPointer& job, const QString& path)
{
    const QString root = veyUtils::mapNetworkPath(path);
    std::lock_guard<std::mutex> lock(drivesMutex);
    // Roots are counted by repetition: a job that adds the same drive twice has to remove it twice
    // before the drive is free. All drive methods map the path first, so that equal drives compare
    // equal.
    drivesInUseByJob[job].append(root);
}

void JobController::removeDriveInUse(const JobPointer& job, const QString& path)
{
    const QString root = veyUtils::mapNetworkPath(path);
    std::lock_guard<std::mutex> lock(drivesMutex);
    auto found = drivesInUseByJob.find(job);
    if (found == drivesInUseByJob.end())
        return;
    found->second.removeOne(root);
    // The entry's key is a counted pointer; an empty entry left behind would keep the job alive.
    if (found->second.isEmpty())
        drivesInUseByJob.erase(found);
}

bool JobController::isDriveInUse(const QString& path) const
{
    const QString root = veyUtils::mapNetworkPath(path);
    std::lock_guard<std::mutex> lock(drivesMutex);
    for (const auto& entry : drivesInUseByJob) {
        if (entry.second.contains(root))
            return true;
    }
    return false;
}

void JobController::jobsUsingDrive(const QString& path)
{
    const QString root = veyUtils::mapNetworkPath(path);
    // The jobs are collected first and asked to stop after the unlock, so that an abort which
    // calls removeDriveInUse does not meet a locked mutex.
    std::vector<JobPointer> holders;
    {
        std::lock_guard<std::mutex> lock(drivesMutex);
        for (const auto& entry : drivesInUseByJob) {
            if (entry.second.contains(root))
                holders.push_back(entry.first);
        }
    }
    for (const JobPointer& job : holders)
        job->requestAbort();
}

void JobController::cancelAllJobs()
{
    // Dequeuing erases records from the map, so both loops walk a copy, whose counted pointers
    // also keep the released jobs alive until the end.
    Records copy;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        copy = jobs;
    }
    // Waiting jobs leave the queue before any running job is stopped: a stopped job frees its
    // policies, and a waiting job must not slip into its place meanwhile.
    QSet<JobInterface*> dequeued;
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
        if (dequeueJob(it.key()))
            dequeued.insert(it.key());
    }
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
        const JobRecord& record = it.value();
        record.job->requestAbort();
        if (ThreadWeaver::Job* base = undecoratedJob(record.job.data())) {
            QMutexLocker locker(base->mutex());
            base->removeQueuePolicy(&globalPolicy);
        }
        // A job that still runs no longer frees the policy at its end: free it now, or a
        // blocking job would hold back every later job.
        if (!dequeued.contains(it.key()))
            globalPolicy.free(record.job);
    }
}

QByteArray JobController::jobError() const
{
    return jobErrorText;
}

bool JobController::findRecordByNodeName(const QString& name, JobRecord& record)
{
    // Names are unique because the counter only rises, so the first match is the one wanted. The
    // record is left untouched when nothing matches.
    const std::string wanted = name.toStdString();
    std::lock_guard<std::mutex> lock(jobsMutex);
    for (const JobRecord& candidate : jobs) {
        if (candidate.monitorNode->name() == wanted) {
            record = candidate;
            return true;
        }
    }
    return false;
}

void JobController::dequeueAllJobs()
{
    if (!queue)
        return;
    // Each waiting job is released as it leaves, which also takes it off the lists.
    queue->dequeue();
    releaseDequeuedJobs();
}

void JobController::spawnFakeJobs()
{
    // Gives 1 to 10 jobs: a random value of 27 leaves 7 and makes 8 jobs.
    const int count = std::rand() % 10 + 1;
    for (int i = 0; i < count; ++i) {
        const FakeJobKind& kind = fakeJobKinds[std::rand() % 10];
        // As a QByteArray the name is compared by its text below, not by its address.
        const QByteArray icon(kind.iconName);
        auto* job = new FakeJob;
        if (icon == JobIconNames::AddTracks || icon == JobIconNames::RemoveTracks)
            assignJobQueuePolicy(job, trackFakeJobPolicy());
        else if (icon == JobIconNames::SyncModifiedTracks || icon == JobIconNames::Default)
            assignJobQueuePolicy(job, syncFakeJobPolicy());
        // Kinds with neither fake policy are held back only by what enqueueJob attaches. Re-import
        // is the one kind that cannot be interrupted.
        enqueueJob(job, QString::fromUtf8(kind.displayName), QString::fromUtf8(kind.iconName),
                   icon != JobIconNames::ReimportMetadata, false);
    }
}

void JobController::stateChanged(Property* property)
{
    // When the call has been passed on, the lambda enters this method again and the present call
    // has nothing left to do.
    if (hopToThreadOf(this, property, [this](Property* held) { stateChanged(held); }))
        return;
    if (property == dequeueJobProperty.get() || property == cancelJobProperty.get()) {
        const QString name = StateValue::stringText(property->currentValue());
        if (name.isEmpty())
            return;
        JobRecord record;
        if (findRecordByNodeName(name, record)) {
            JobInterface* inner = unwrapDecoratedJob(record.job.data());
            // The two commands differ only here. A running job cannot be dequeued, so for it
            // CancelJob comes down to this request and DequeueJob has no effect.
            if (property == cancelJobProperty.get())
                inner->requestAbort();
            dequeueJob(inner);
        }
        // Cleared even when no job has that name, so the same name can be written again.
        clearText(vey::refptr<Property>(property));
    } else if (property == dequeueAllJobsProperty.get()) {
        if (!triggered(dequeueAllJobsProperty))
            return;
        dequeueAllJobs();
        switchOff(dequeueAllJobsProperty);
    } else if (property == cancelRunningJobsProperty.get()) {
        if (!triggered(cancelRunningJobsProperty))
            return;
        QMap<JobInterface*, JobRecord> copy;
        {
            std::lock_guard<std::mutex> lock(jobsMutex);
            copy = jobs;
        }
        for (const JobRecord& record : copy) {
            // Waiting jobs are passed over and stay in the queue, unlike with cancelAllJobs.
            if (record.job->status() == JobInterface::Status_Running)
                record.job->requestAbort();
        }
        switchOff(cancelRunningJobsProperty);
    } else if (property == cancelAllJobsProperty.get()) {
        if (!triggered(cancelAllJobsProperty))
            return;
        cancelAllJobs();
        switchOff(cancelAllJobsProperty);
    } else if (property == spawnFakeJobsProperty.get()) {
        if (!triggered(spawnFakeJobsProperty))
            return;
        spawnFakeJobs();
        switchOff(spawnFakeJobsProperty);
    } else if (property == quitProperty.get()) {
        // The quit trigger is only read; it is not this class's property, so it is not switched
        // off.
        if (triggered(quitProperty))
            cancelAllJobs();
    }
}

void JobController::appendToList(JobList& list, const QString& entry)
{
    // Positions are never reused, so the map keeps the order of arrival without renumbering: with
    // entries at 0, 1 and 2, removing the one at 1 leaves 0 and 2, and the next gets 3. An entry
    // must not be added twice, as the hash remembers one position per name.
    const uint64_t position = list.nextPosition++;
    list.entries.emplace(position, entry);
    list.positions.insert(entry, position);
    listEdited(list);
}

void JobController::removeFromList(JobList& list, const QString& entry)
{
    const auto found = list.positions.find(entry);
    // An absent name leaves the list unmarked, so nothing is published for it.
    if (found == list.positions.end())
        return;
    list.entries.erase(found.value());
    list.positions.erase(found);
    listEdited(list);
}

void JobController::listEdited(JobList& list)
{
    list.dirty = true;
    // An edit that leaves 64 entries is published at once, one that leaves 65 waits. Without an
    // application object there is no event loop to wait for, so any length is published directly.
    if (list.entries.size() <= size_t(ImmediateListLength) || !QCoreApplication::instance()) {
        publishList(list);
        return;
    }
    // One posted call serves all four lists, so a burst of edits posts it just once.
    if (listsPublishScheduled)
        return;
    listsPublishScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { publishLists(); }, Qt::QueuedConnection);
}

void JobController::publishList(JobList& list)
{
    // A long list that shrank to 64 or fewer has already been published by the time the posted
    // call runs, and is skipped here.
    if (!list.dirty)
        return;
    list.dirty = false;
    QStringList names;
    names.reserve(int(list.entries.size()));
    for (const auto& entry : list.entries)
        names.append(entry.second);
    // Runs with jobsMutex held, so nothing that this write sets off on the same thread may lock it
    // again.
    if (auto translator = translatorCast<StringListTranslator>(list.property))
        translator->setEntries(names);
}

void JobController::publishLists()
{
    std::lock_guard<std::mutex> lock(jobsMutex);
    // Reset under the same mutex that listEdited runs under, so an edit made after this pass posts
    // a new call.
    listsPublishScheduled = false;
    for (JobList* list : {&enqueuedJobs, &runningJobs, &highPriorityJobs, &allJobs})
        publishList(*list);
}

void JobController::debug_jobStarted(JobPointer job)
{
    // Spares the lock and the lookup when the category was switched off after the connection was
    // made.
    if (!lcJobcontroller().isDebugEnabled())
        return;
    QString name;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        auto found = jobs.constFind(unwrapDecoratedJob(job.data()));
        if (found == jobs.constEnd())
            return;
        name = found->monitorNode->displayName();
    }
    qCDebug(lcJobcontroller) << "[" << job.data() << "] Job" << name << "Started";
}

void JobController::debug_jobFailed(JobPointer job)
{
    // An abort is reported through the failed signal as well; the status tells it apart, and it is
    // logged as information instead of an error.
    if (job->status() == JobInterface::Status_Aborted)
        qCInfo(lcJobcontroller) << "[" << job.data() << "] Job aborted";
    else
        qCCritical(lcJobcontroller) << "[" << job.data() << "] Job failed ( Status:" << int(job->status())
                                    << ")";
}

void JobController::debug_jobDone(JobPointer job)
{
    qCDebug(lcJobcontroller) << "[" << job.data() << "] Job Done";
}

void JobController::debug_jobProgress(JobPointer job, float progress)
{
    qCDebug(lcJobcontroller) << "[" << job.data() << "] Progress:" << progress;
}

void JobController::debug_jobProgressMessage(JobPointer job, QString message)
{
    qCDebug(lcJobcontroller) << "[" << job.data() << "] Progress message:" << message;
}
