#include "library/controllers/ZonePlayerController.h"

#include "library/analysis/AnalysisController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/jobs/DriveRelease.h"
#include "Librarian/library/Device.h"
#include "core/statetree/StateValue.h"

#include <QQmlEngine>
#include <QThread>

ZonePlayerController::ZonePlayerController(
    vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
    const vey::refptr<TesselTimer>&, const vey::refptr<AnalysisController>& analysisController,
    const vey::refptr<ITrackDataFactory>&, std::shared_ptr<librarian::Librarian> librarian,
    LibrarianController* libraryController, JobController* jobController)
    : QObject(nullptr), RefcountedStateNode(parent, name, stateMap)
{
    // The user's zone switch; the client routes the zone output by it, the list shows with it.
    createProperty("Active", StateValue::makeTwoStateValue("Off", "On", false));
    m_collection = vey::makeRefcounted<LibrarianCollectionController>(
        this, "Collection", stateMap, QString::fromUtf8(propertyPath("Active")), analysisController,
        std::move(librarian), libraryController, jobController);
    QQmlEngine::setObjectOwnership(m_collection.get(), QQmlEngine::CppOwnership);
}

ZonePlayerController::~ZonePlayerController()
{
    if (m_collection)
        m_collection->detach(true);
}

QObject* ZonePlayerController::collectionControllerObject() const
{
    return m_collection.get();
}

QString ZonePlayerController::currentTrackPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentTrackPath;
}

void ZonePlayerController::loadSelectedTrack()
{
    const QString path = m_collection->trackPathAt(m_collection->currentItemIndex());
    if (path.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_currentTrackPath = path;
}

void ZonePlayerController::unload()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_currentTrackPath.clear();
    }
    // From a drive release on a job thread the list follows later: the release does not wait
    // for the GUI thread.
    LibrarianCollectionController* collection = m_collection.get();
    QMetaObject::invokeMethod(
        collection, [collection] { collection->setEmptyCollection(0); },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void ZonePlayerController::deviceRemoved(const QString& path)
{
    const std::shared_ptr<librarian::Device> listDevice = m_collection->lastRequest().device.lock();
    const QString listDrive = listDevice ? QString::fromStdString(listDevice->path()) : QString();
    if (isPathOnDrive(currentTrackPath(), path) || isPathOnDrive(listDrive, path))
        unload();
}
