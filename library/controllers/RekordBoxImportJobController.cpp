/*
 * Runs imports of drive exports through the job controller and reports their state.
 * requestImportIfChanged() compares the export's stamp with the one stored in the drive's own
 * database and emits requestChanged(); start() then queues a job. onJobStarted() makes that job
 * the tracked import, which filters the progress signals, and onJobFinished() stores the new
 * stamp, gives the drive back and clears the progress. m_jobMutex guards the tracked job and
 * m_pendingMutex the paths held back while notifications are queued.
 */
#include "library/controllers/RekordBoxImportJobController.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Information.h"
#include "core/util/LoggingCategories.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "library/import/RekordBoxImportJob.h"
#include "library/import/RekordboxExportFile.h"
#include "library/jobs/Job.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"

#include <ThreadWeaver/QObjectDecorator>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QtGlobal>

namespace {

// The signals deliver the job inside its decorators, so it is unwrapped before the cast. Null
// comes back for an empty pointer and for a job of another class.
RekordBoxImportJob* importJobOf(const ThreadWeaver::JobPointer& job)
{
    return job ? dynamic_cast<RekordBoxImportJob*>(unwrapDecoratedJob(job.data())) : nullptr;
}

// The connection to the drive's main library database; null when the drive has none.
std::shared_ptr<librarian::UniqueDatabaseConnection> mainConnection(librarian::Librarian* library,
                                                                    const QString& devicePath)
{
    // Each step passes a null on to the next, so a missing library, an unknown path and a drive
    // without this database all end in a null connection.
    const std::shared_ptr<librarian::Device> device =
        library ? library->deviceForRootPath(devicePath.toUtf8().toStdString()) : nullptr;
    const std::shared_ptr<librarian::Database> database = device ? device->database(1) : nullptr;
    return database ? database->connection() : nullptr;
}

} // namespace

RekordBoxImportJobController::RekordBoxImportJobController(vey::INode* parent,
                                                           const vey::refptr<StateMap>& stateMap,
                                                           std::shared_ptr<librarian::Librarian> librarian,
                                                           LibrarianController* libraryController,
                                                           JobController* jobController, QObject* qtParent)
    : QObject(qtParent), RefcountedStateNode(parent, "RekordBoxImportJobController", stateMap),
      m_librarian(std::move(librarian)), m_libraryController(libraryController),
      m_jobController(jobController)
{
    // The job controller wraps every job in the decorator that reports its progress.
    if (jobController) {
        // These signals cover other jobs of the controller too; the slots keep only those of the
        // tracked import.
        connect(jobController, &JobController::jobProgress, this, &RekordBoxImportJobController::onPropress);
        connect(jobController, &JobController::jobProgressMessage, this,
                &RekordBoxImportJobController::onPropressMessage);
    }
}

RekordBoxImportJobController::~RekordBoxImportJobController() = default;

void RekordBoxImportJobController::setProgress(double progress)
{
    // The comparison is relative, so from 0.0 even a tiny step counts as a change. 0.0 against 0.0
    // counts as equal, so the reset at the end of an import that never moved emits nothing.
    if (qFuzzyCompare(progress, m_progress))
        return;
    m_progress = progress;
    emit progressChanged(progress);
}

void RekordBoxImportJobController::setProgressMessage(const QString& message)
{
    if (message == m_progressMessage)
        return;
    m_progressMessage = message;
    emit progressMessageChanged(message);
}

void RekordBoxImportJobController::start(const QString& devicePath)
{
    auto* job = new RekordBoxImportJob(m_librarian, devicePath, stateMap());
    // Shared by every import: one at a time, for the program's whole run.
    static ThreadWeaver::ResourceRestrictionPolicy oneImportAtATime(1);
    // The policy has to be on the job before it is queued, because ThreadWeaver asks the policies
    // when it picks a job to run. Further imports wait in the queue meanwhile.
    assignJobQueuePolicy(job, &oneImportAtATime);
    // With true the decorator owns the import job, so from here on only the decorator is handed
    // over or deleted.
    auto* decorated = new ThreadWeaver::QObjectDecorator(job, true);
    // Connected before enqueueJob(), so that a job which begins at once cannot start or end
    // unheard.
    connect(decorated, &ThreadWeaver::QObjectDecorator::started, this,
            &RekordBoxImportJobController::onJobStarted);
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, this,
            &RekordBoxImportJobController::onJobFinished);
    JobController* jobs = m_jobController.data();
    if (jobs) {
        const QSharedPointer<JobEndBeacon> beacon = jobs->enqueueJob(
            decorated, QStringLiteral("RekordBox Import"), QStringLiteral("Default"), true, false);
        if (beacon) {
            m_pendingImports.append(beacon);
            JobEndBeacon* raw = beacon.data();
            // The lambda holds the bare pointer, and only to compare it. A shared pointer stored
            // in a connection of the beacon itself would keep the beacon alive for good.
            connect(raw, &JobEndBeacon::done, this, [this, raw, devicePath] {
                // Also after an import that ran: giving the drive back twice does nothing.
                if (LibrarianController* library = m_libraryController.data())
                    library->allowDeviceForNfs(devicePath);
                // Runs from the end because removeAt() shifts the later entries down: after
                // removing entry 1, entry 0 is still at its place.
                for (int i = m_pendingImports.size() - 1; i >= 0; --i)
                    if (m_pendingImports.at(i).data() == raw)
                        m_pendingImports.removeAt(i);
            });
        }
    } else {
        // Without a job controller nothing will run the import; deleting the decorator deletes the
        // job with it.
        delete decorated;
    }
    if (LibrarianController* library = m_libraryController.data()) {
        // The other players do not read a drive while its library is rewritten. Only the end of
        // a queued import gives the drive back: without one it would stay withdrawn for good.
        if (jobs)
            library->blockDeviceForNfs(devicePath);
        const QString name = library->deviceNameForPath(devicePath);
        if (name != m_currentlyProcessedDeviceName) {
            m_currentlyProcessedDeviceName = name;
            emit currentlyProcessedDeviceNameChanged(name);
        }
    }
}

// Reaches only an import that has started. Those still waiting in the queue are not touched, and
// with no tracked import the call does nothing.
void RekordBoxImportJobController::abortRunningJob()
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (m_trackedJob)
        m_trackedJob->requestAbort();
}

void RekordBoxImportJobController::setQueueNotifications(bool queueNotifications)
{
    if (queueNotifications == m_queueNotifications)
        return;
    // Changed before the held paths are replayed below; with the flag still set,
    // requestImportIfChanged() would only put them back on the list.
    m_queueNotifications = queueNotifications;
    emit queueNotificationsChanged(queueNotifications);
    if (queueNotifications)
        return;
    QStringList pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // The list is taken over in one step and worked through without the mutex.
        // requestImportIfChanged() emits, and if a receiver turned queueing on again, the next
        // call would lock this same mutex.
        pending.swap(m_pendingDevicePaths);
    }
    for (const QString& path : pending)
        requestImportIfChanged(path);
}

bool RekordBoxImportJobController::requestImportIfChanged(const QString& devicePath)
{
    if (m_queueNotifications) {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pendingDevicePaths << devicePath;
        return false;
    }
    // A stamp of 12 with 12 stored asks for nothing; 12 with 9 stored emits the request. The value
    // -1, an export that could not be read, emits it whatever is stored.
    const int stamp = readRekordboxExportStamp(devicePath);
    if (stamp != -1 && stamp == storedImportCounter(devicePath))
        return false;
    emit requestChanged(devicePath);
    return true;
}

int RekordBoxImportJobController::storedImportCounter(const QString& devicePath) const
{
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        mainConnection(m_librarian.get(), devicePath);
    // No connection, a failed load (a code other than 0) and a null column all give 0, so callers
    // cannot tell a drive without a database from one never imported.
    librarian::Information row;
    if (!connection || librarian::Information::load(*connection, row) != 0 ||
        row.m_lastRekordBoxLibraryImportReadCounter.isNull())
        return 0;
    return row.m_lastRekordBoxLibraryImportReadCounter.value();
}

bool RekordBoxImportJobController::wasRekordBoxDatabaseImportedBefore(const QString& devicePath)
{
    return storedImportCounter(devicePath) != 0;
}

bool RekordBoxImportJobController::isTracked(const ThreadWeaver::JobPointer& job) const
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    // Both sides are unwrapped because the signals may carry different decorators around one
    // import; comparing the outer pointers could miss the match.
    return m_trackedJob && job && unwrapDecoratedJob(m_trackedJob.data()) == unwrapDecoratedJob(job.data());
}

void RekordBoxImportJobController::onPropress(ThreadWeaver::JobPointer self, float progress)
{
    if (isTracked(self))
        setProgress(double(progress));
}

void RekordBoxImportJobController::onPropressMessage(ThreadWeaver::JobPointer self, const QString& message)
{
    if (isTracked(self))
        setProgressMessage(message);
}

void RekordBoxImportJobController::onJobStarted(ThreadWeaver::JobPointer job)
{
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (m_trackedJob)
            qCWarning(lcJobcontrollerRekordboximport)
                << "Received started signal but there is already a running job";
        // The newer job takes over the tracking even after the warning, so progress and abort
        // requests now concern it.
        m_trackedJob = job;
    }
    // Signalled outside the lock: a receiver may ask for the running job.
    if (const RekordBoxImportJob* import = importJobOf(job))
        emit jobStateChanged(true, import->devicePath());
}

void RekordBoxImportJobController::onJobFinished(ThreadWeaver::JobPointer job)
{
    // Both answers are worked out under the lock and acted on after it, since the signals below
    // may lead a receiver back into abortRunningJob(), which takes the same mutex.
    bool tracked = false;
    bool untracked = false;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        tracked =
            m_trackedJob && job && unwrapDecoratedJob(m_trackedJob.data()) == unwrapDecoratedJob(job.data());
        // True only when some other job is tracked. An end that arrives while nothing is tracked
        // sets neither flag and is not logged.
        untracked = !tracked && m_trackedJob;
        if (tracked)
            m_trackedJob.reset();
    }
    if (tracked) {
        // The job parameter still holds the import, so reading it is valid although m_trackedJob
        // was reset.
        const RekordBoxImportJob* import = importJobOf(job);
        const QString path = import ? import->devicePath() : QString();
        const int status = import ? int(import->status()) : int(ThreadWeaver::JobInterface::Status_Failed);
        // Neither a failed nor an aborted import emits finished() or stores a stamp, so its export
        // is offered again.
        if (import && status != ThreadWeaver::JobInterface::Status_Failed &&
            status != ThreadWeaver::JobInterface::Status_Aborted) {
            emit finished(path);
            // The export as imported is not offered again.
            if (const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
                    mainConnection(m_librarian.get(), path)) {
                // The row is loaded for its id, the key of the update. Only the one column is
                // written, so the rest of the row stays as the database has it.
                librarian::Information row;
                if (librarian::Information::load(*connection, row) == 0) {
                    if (const int code = connection->executeWithValues(
                            "UPDATE Information SET lastRekordBoxLibraryImportReadCounter = ? WHERE id = ?",
                            {readRekordboxExportStamp(path), row.m_id.value()}))
                        qCWarning(lcJobcontrollerRekordboximport)
                            << "Failure while storing RekordBox import information to database. Error code:"
                            << code;
                }
            }
        }
        // Outside the success branch, so that a failed or aborted import gives the drive back as
        // well.
        if (import)
            if (LibrarianController* library = m_libraryController.data())
                library->allowDeviceForNfs(path);
        emit jobStateChanged(false, path);
        // Done after the tracking has ended, so the next import starts from an empty display.
        setProgress(0.0);
        setProgressMessage(QString());
    } else if (untracked) {
        qCWarning(lcJobcontrollerRekordboximport) << "Received finished signal of untracked job";
    }
    // Runs after the end of a tracked and of an untracked job alike.
    if (LibrarianController* library = m_libraryController.data())
        if (DevicesController* devices = library->devicesController())
            devices->triggerDeviceAutoSelection();
}
