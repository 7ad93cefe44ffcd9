/*
 * Imports an external library file through a background job and tracks whether an update is
 * running. The path comes from a preference through stateChanged and handlePathChange, and
 * subclasses react in libraryFilePathChanged. requestFileImport queues fileChanged, and
 * mayImportFile then permits the import, schedules another try or gives up. enqueueUpdateJob hands
 * the job to the job controller; its end passes through importEnded and onDatabaseParseFinished,
 * which informs the library controller.
 */
#include "library/controllers/IntegrationController.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"
#include "core/thread/ThreadHop.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"

#include <ThreadWeaver/QObjectDecorator>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

IntegrationController::IntegrationController(vey::INode* parent, const std::string& name,
                                             const vey::refptr<StateMap>& stateMap,
                                             std::weak_ptr<librarian::Librarian> librarian,
                                             LibrarianCollectionController* collectionController,
                                             JobController* jobController,
                                             LibrarianController* libraryController, int source,
                                             const char* pathPreference)
    : QObject(nullptr), RefcountedStateNode(parent, name, stateMap), m_librarian(std::move(librarian)),
      m_collectionController(collectionController), m_jobController(jobController),
      m_libraryController(libraryController), m_source(source)
{
    // Each refused try starts the timer anew in mayImportFile, so the number of tries stays
    // bounded by m_retriesLeft.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(1000);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { retryFileImport(); });
    // Without a preference the path stays empty, and mayImportFile then refuses every import.
    if (pathPreference && stateMap) {
        m_pathProperty = stateMap->findProperty(pathPreference);
        // Observing reports the stored path at once.
        m_pathProperty->addObserver(this);
    }
}

IntegrationController::~IntegrationController()
{
    // Ends the observation first, so that no path change is reported to an object being destroyed.
    if (m_pathProperty)
        m_pathProperty->removeObserver(this);
    if (m_updateJob)
        m_updateJob->abortRegisteredJob();
}

// The count excludes the first try. With 3 and 1000 ms, mayImportFile refuses at about 0, 1 and 2
// seconds with a retry, and gives up at 3 seconds.
void IntegrationController::setFileImportRetries(std::chrono::milliseconds interval, int count)
{
    m_retryTimer.setInterval(int(interval.count()));
    m_retryCount = m_retriesLeft = count;
}

void IntegrationController::stateChanged(Property* property)
{
    if (!property || !m_pathProperty || property != m_pathProperty.get())
        return;
    // The path and the timer belong to this object's thread. When the hop takes the call over,
    // handling it here as well would do the work twice.
    if (hopToThreadOf(this, property, [this](Property* held) { handlePathChange(held); }))
        return;
    handlePathChange(property);
}

void IntegrationController::handlePathChange(Property* property)
{
    const vey::refptr<Translator> translator = translatorOf(property);
    if (!translator)
        return;
    const QString text = translator->string();
    // Cleaning makes spellings comparable: "/Music//iTunes/" becomes "/Music/iTunes", so a purely
    // cosmetic edit counts as no change and starts nothing.
    const QString path = text.isEmpty() ? QString() : QDir::cleanPath(text);
    if (path == m_path)
        return;
    // The new path is in place before the virtual call, because an override may start an import
    // that reads it.
    const QString previous = std::exchange(m_path, path);
    libraryFilePathChanged(previous);
}

void IntegrationController::interruptDatabaseUpdate()
{
    // Only requests the abort. The updating flag stays set until the job's done signal arrives.
    if (m_updateJob)
        m_updateJob->abortRegisteredJob();
}

void IntegrationController::onDatabaseParseStarted()
{
    if (m_isUpdatingDatabase)
        return;
    m_isUpdatingDatabase = true;
    emit isUpdatingDatabaseChanged(true);
}

void IntegrationController::onDatabaseParseFinished()
{
    m_updateJob.clear();
    // A job that ended without ever starting did not set the flag, so no change is signalled for
    // it. The library controller is informed in either case, also after a failure.
    if (m_isUpdatingDatabase) {
        m_isUpdatingDatabase = false;
        emit isUpdatingDatabaseChanged(false);
    }
    if (LibrarianController* library = m_libraryController.data())
        library->onIntegrationImportFinished(m_source);
}

// Takes ownership of the job: it is deleted here when there is no job controller to run it.
void IntegrationController::enqueueUpdateJob(ThreadWeaver::JobInterface* job, const QString& displayName,
                                             const QString& iconName)
{
    JobController* jobs = m_jobController.data();
    if (!job)
        return;
    if (!jobs) {
        delete job;
        return;
    }
    // The second argument makes the decorator delete the wrapped job.
    auto* decorated = new ThreadWeaver::QObjectDecorator(job, true);
    // Connected before the job is queued, so an early start is not missed. With this object as
    // context, signals from a worker thread are handled on the controller's thread, and no longer
    // once the controller is gone.
    connect(decorated, &ThreadWeaver::QObjectDecorator::started, this, [this] { onDatabaseParseStarted(); });
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, this, [this](ThreadWeaver::JobPointer ended) {
        // The status must be stored before the finish is announced, so that lastImportFailed
        // already answers for this job.
        importEnded(ended);
        onDatabaseParseFinished();
    });
    m_updateJob = jobs->enqueueJob(decorated, displayName, iconName, true, false);
}

void IntegrationController::importEnded(const ThreadWeaver::JobPointer& ended)
{
    // Read while the job is held: the registration does not keep it.
    m_lastImportStatus = ended ? int(ended->status()) : 0;
}

bool IntegrationController::lastImportFailed() const
{
    // Aborted is a separate status, so an interrupted import is not a failure; neither is the 0
    // stored for a null job.
    return m_lastImportStatus == ThreadWeaver::JobInterface::Status_Failed;
}

void IntegrationController::retryFileImport()
{
    fileChanged(m_path);
}

void IntegrationController::reportFileNotFound(const QString& nativePath)
{
    // The signal is declared by subclasses, so it is looked up by its normalized signature, in
    // which a const reference is written as the plain type. A controller without it stays silent.
    if (metaObject()->indexOfSignal("databaseFileNotFound(QString)") >= 0)
        QMetaObject::invokeMethod(this, "databaseFileNotFound", Qt::DirectConnection,
                                  Q_ARG(QString, nativePath));
}

void IntegrationController::requestFileImport(const QString& file)
{
    if (QFileInfo(file).isFile()) {
        // A new request: the tries start again.
        m_retriesLeft = m_retryCount;
        // Queued, so the caller returns before the import begins; the lambda keeps its own copy of
        // the file name.
        QMetaObject::invokeMethod(
            this, [this, file] { fileChanged(file); }, Qt::QueuedConnection);
    } else if (!m_path.isEmpty()) {
        // Names the configured path, even if another file was tried. With no path configured there
        // is nothing to report.
        reportFileNotFound(QDir::toNativeSeparators(m_path));
    }
}

bool IntegrationController::mayImportFile(const QString& file, const char* pathName,
                                          const QLoggingCategory& category)
{
    // Waiting cannot help when no path is set, so no retry is spent.
    if (m_path.isEmpty()) {
        qCWarning(category) << "fileChanged notification received while" << pathName << "is not constructed";
        return false;
    }
    if (!m_ready || !QFileInfo::exists(file)) {
        // On a timer and bounded: the request must neither spin the event loop nor wait forever.
        if (m_retriesLeft > 0) {
            --m_retriesLeft;
            m_retryTimer.start();
        } else {
            qCWarning(category) << "Import of" << m_path << "given up:"
                                << (m_ready ? "the file is missing" : "the start-up did not complete");
            // Refilled after giving up, so that a later notification gets the full number of tries
            // again.
            m_retriesLeft = m_retryCount;
            // A start-up that did not complete is only logged; the user is told only when the
            // configured file is really missing.
            if (!QFileInfo::exists(m_path))
                reportFileNotFound(QDir::toNativeSeparators(m_path));
        }
        return false;
    }
    m_retriesLeft = m_retryCount;
    // The running job is asked to stop before the caller queues its successor.
    interruptDatabaseUpdate();
    return true;
}
