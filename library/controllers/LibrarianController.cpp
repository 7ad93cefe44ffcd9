#include "controllers/LibrarianController.h"

#include "analysis/AnalysisController.h"
#include "analysis/AnalysisHelper.h"
#include "analysis/AnalysisQueue.h"
#include "controllers/BroadcastController.h"
#include "controllers/Cx700Controller.h"
#include "controllers/DeviceSearchWorker.h"
#include "controllers/DevicesController.h"
#include "controllers/FileBrowserController.h"
#include "controllers/FilterBoxController.h"
#include "controllers/ITunesController.h"
#include "controllers/IndexRestorer.h"
#include "controllers/LibrarianCollectionController.h"
#include "controllers/LibrarianControllerTrackChangeObserver.h"
#include "controllers/ListsController.h"
#include "controllers/PackingController.h"
#include "controllers/PreparelistController.h"
#include "controllers/PreviewController.h"
#include "controllers/RekordBoxController.h"
#include "controllers/RekordBoxImportJobController.h"
#include "controllers/RemoteLibrarianNotifier.h"
#include "controllers/RemoteLibrarianObserver.h"
#include "controllers/SeratoController.h"
#include "controllers/SidebarController.h"
#include "controllers/StreamingAccountsController.h"
#include "controllers/TraktorController.h"
#include "controllers/ZonePlayerController.h"
#include "deck/track/ITrackData.h"
#include "host/veyDeviceManager.h"
#include "import/RekordboxExportFile.h"
#include "jobs/AddTracksByUniversalIdsToListJob.h"
#include "jobs/AddTracksJob.h"
#include "jobs/BeaconHold.h"
#include "jobs/CheckForModifiedTracksJob.h"
#include "jobs/CreateHistorylistJob.h"
#include "jobs/CxCompatibilityJob.h"
#include "jobs/EmptyDatabaseJob.h"
#include "jobs/ImportUniversalTrackIdsToListJob.h"
#include "jobs/JobController.h"
#include "jobs/JobEndBeacon.h"
#include "jobs/JobIconNames.h"
#include "jobs/LibrarianJob.h"
#include "jobs/MetaDataUpdateJob.h"
#include "jobs/PopulateMissingAlbumArtJob.h"
#include "jobs/ReimportTrackMetadataJob.h"
#include "jobs/ResetPlayedTracksJob.h"
#include "jobs/UpdateTrackByFilePathJob.h"
#include "library/Database.h"
#include "library/Device.h"
#include "library/Librarian.h"
#include "library/Notifications.h"
#include "migration/DatabaseMigration1_0_0_to_1_1_0.h"
#include "migration/DatabaseMigration1_1_0_to_1_2_0.h"
#include "models/DeviceModel.h"
#include "models/LibrarianCollectionModel.h"
#include "models/ListsModel.h"
#include "nfs/veyNfs.h"
#include "pool/UniqueDatabaseConnection.h"
#include "sqlite/Statement.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "tables/List.h"
#include "tables/Track.h"
#include "tasks/LibraryTasks.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "util/ConfigAccessors.h"
#include "util/FileNameCharacters.h"
#include "util/LoggingCategories.h"
#include "util/SerialThreadPool.h"
#include "util/SysRoot.h"

#include <ThreadWeaver/QObjectDecorator>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>

#include <QFileInfo>
#include <QQmlEngine>
#include <QSettings>
#include <QStorageInfo>
#include <QtConcurrent>
#include <tuple>

namespace {

QString rootPathOf(const librarian::DeviceNotification::Base& notification)
{
    return notification.device ? QString::fromStdString(notification.device->path()) : QString();
}

class HistoryListSignal : public HistoryListListener
{
public:
    explicit HistoryListSignal(LibrarianController* controller) : m_controller(controller) {}
    void historyListCreated() override { emit m_controller->historyListCreated(); }

private:
    LibrarianController* m_controller;
};

// The streaming account a downloaded track was fetched under, as the streaming add job stores it.
std::string streamingAccountLabel(const librarian::Track& track)
{
    return track.m_metaDataText13.isNull() ? std::string() : track.m_metaDataText13.value();
}

// The roles searched when nothing else was chosen: title, artist, album, tempo and year.
const QList<int> kDefaultSearchRoles{257, 258, 259, 264, 268};

bool isOn(const vey::refptr<Property>& property)
{
    const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property);
    return flag && flag->state();
}

void turn(const vey::refptr<Property>& property, bool on)
{
    if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property))
        flag->toggle(on);
}

QString textOf(const vey::refptr<Property>& property)
{
    return property ? StateValue::stringText(property->currentValue()) : QString();
}

QString selectedEntry(const vey::refptr<Property>& property)
{
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    if (!list)
        return QString();
    const QStringList entries = list->entries();
    const int index = list->currentIndex();
    return index >= 0 && index < entries.size() ? entries.at(index) : QString();
}

// The stored search roles: big-endian 32-bit integers up to the end of the bytes; none for
// any other value or for bytes that hold no whole integer.
QList<int> readSearchRoles(const QVariant& stored)
{
    QList<int> roles;
    if (stored.type() != QVariant::ByteArray)
        return roles;
    const QByteArray bytes = stored.toByteArray();
    QDataStream in(bytes);
    while (!in.atEnd()) {
        qint32 role = 0;
        in >> role;
        if (in.status() != QDataStream::Ok)
            break;
        roles.append(role);
    }
    return roles;
}

} // namespace

QStringList listStorageDevices(veyDeviceHotPlugger* hotPlugger)
{
    return hotPlugger ? hotPlugger->mountedRoots() : QStringList();
}

LibrarianController::LibrarianController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         const vey::refptr<ITrackDataFactory>& trackDataFactory,
                                         const vey::refptr<TesselTimer>& timer,
                                         std::shared_ptr<librarian::Librarian> librarian,
                                         JobController* jobController, const QString& libraryFolder,
                                         int memoryGiB, const vey::refptr<veyDeviceManager>& deviceManager,
                                         const vey::refptr<veyNfs>& remoteFiles,
                                         const vey::refptr<BroadcastController>& broadcast)
    : QObject(nullptr), RefcountedStateNode(parent, "Librarian", stateMap),
      m_trackDataFactory(trackDataFactory), m_librarian(std::move(librarian)), m_jobController(jobController),
      m_libraryFolder(libraryFolder), m_memoryGiB(memoryGiB), m_deviceManager(deviceManager),
      m_remoteFiles(remoteFiles)
{
    m_thread.setObjectName(QStringLiteral("Librarian device search worker"));
    m_historyListListener = std::make_shared<HistoryListSignal>(this);
    if (stateMap) {
        if (const unsigned decks = configNumberOfDecks(stateMap))
            m_numberOfDecks = int(decks);
    }

    if (m_librarian) {
        m_callbackTarget = std::make_shared<CallbackTarget>();
        m_callbackTarget->controller = this;
        const auto forward = [target = m_callbackTarget](void (LibrarianController::*method)(
                                 const std::shared_ptr<librarian::Device>&)) {
            return [target, method](const std::shared_ptr<librarian::Device>& device) {
                std::lock_guard<std::mutex> lock(target->mutex);
                if (LibrarianController* controller = target->controller)
                    QMetaObject::invokeMethod(
                        controller, [controller, method, device] { (controller->*method)(device); },
                        Qt::QueuedConnection);
            };
        };
        // The two oldest steps convert the tracks' old analysis data; they sit with the client.
        m_librarian->addMigration(std::make_shared<librarian::DatabaseMigration1_0_0_to_1_1_0>());
        m_librarian->addMigration(std::make_shared<librarian::DatabaseMigration1_1_0_to_1_2_0>());
        openLibrary();
        m_librarian->addCorruptionListener(forward(&LibrarianController::onDatabaseCorruption));
        m_librarian->addIncompatibleDatabaseListener(forward(&LibrarianController::onDatabaseIncompatible));
        if (const std::shared_ptr<vey::Notifier> notifier = m_librarian->notifier()) {
            notifier->subscribe<librarian::DeviceNotification::Added>(this,
                                                                      &LibrarianController::onDeviceAdded);
            notifier->subscribe<librarian::DeviceNotification::Removed>(
                this, &LibrarianController::onDeviceRemoved);
            notifier->subscribe<librarian::DeviceNotification::AboutToMigrate>(
                this, &LibrarianController::onAboutToMigrate);
            notifier->subscribe<librarian::DeviceNotification::Migrated>(this,
                                                                         &LibrarianController::onMigrated);
            notifier->subscribe<librarian::TrackNotification::MovedToLibrarian>(
                this, &LibrarianController::onTrackMovedToLibrarian);
        }
    }

    // The drives mounted now, then every later plug and unplug; the internal storage is one
    // of them.
    if (deviceManager)
        attachHotPlugger(deviceManager->hotPlugger());
    else
        refreshStorageDevices();

    m_analysisController = vey::makeRefcounted<AnalysisController>(
        this, stateMap, m_trackDataFactory, m_librarian, timer,
        m_memoryGiB > 0 ? m_memoryGiB : AnalysisController::defaultMaxTracksInProgress(),
        QPointer<JobController>(m_jobController));
    // The shut-down's stop reaches the queue on its own thread.
    connect(this, &LibrarianController::stopAnalysis, m_analysisController->queue().get(),
            &AnalysisQueue::stopAnalysis);
    createPackingAndImportControllers(stateMap);

    // Made counted: the state tree reaches its observers through weak references.
    m_devicesController =
        vey::makeRefcounted<DevicesController>(this, stateMap, this, m_librarian, m_remoteFiles);
    connect(
        m_devicesController.get(), &DevicesController::deviceRemoved, m_devicesController.get(),
        [](const QString& path) { qDebug() << "REMOVED" << path; }, Qt::DirectConnection);
    createZoneOutAndPreviewControllers(stateMap, timer);

    // Players remember the current row of every list.
    if (isPlayerOrConsole(stateMap)) {
        m_indexRestorer = std::make_unique<IndexRestorer>(this);
        connect(m_devicesController.get(), &DevicesController::currentDeviceChanged, m_indexRestorer.get(),
                &IndexRestorer::clear);
    }
    for (std::atomic<qint64>& id : m_loadedTrackIds)
        id.store(-1);
    qRegisterMetaType<QList<MetaDataUpdateJob::Track>>("QList<MetaDataUpdateJob::Track>");
    createLibraryProperties(stateMap);
    m_collectionController = vey::makeRefcounted<LibrarianCollectionController>(
        this, "Collection", stateMap, QStringLiteral("/GUI/ShowBrowseView"), m_analysisController,
        m_librarian, this, m_jobController.data());
    QQmlEngine::setObjectOwnership(m_collectionController.get(), QQmlEngine::CppOwnership);
    m_preparelistController = vey::makeRefcounted<PreparelistController>(
        this, "Preparelist", stateMap, QStringLiteral("/GUI/ShowPrepareArea"), m_analysisController,
        m_librarian, this, m_jobController.data());
    QQmlEngine::setObjectOwnership(m_preparelistController.get(), QQmlEngine::CppOwnership);
    // The library names keys in the notation the browser shows.
    if (m_librarian && stateMap &&
        stateMap->hasProperty(QByteArrayLiteral("/Client/Preferences/Profile/Application/KeyDisplayMode")))
        m_librarian->setKeyNotationCallback(m_collectionController->keyDisplayModeFunction());
    // The search list's cursor and focus live in the state tree only.
    m_searchController = vey::makeRefcounted<RefcountedStateNode>(this, "SearchController", stateMap);
    m_searchController->createProperty("CurrentItemIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    m_searchController->createProperty("CurrentContentOffset", StateValue::makeDouble());
    m_searchController->createProperty("FocusAreaControlAction", StateValue::makeActionTriggerValue("", ""));
    createListsControllers(stateMap);
    // The collections the browser opens; a player's list is the local library's.
    if (isPlayerOrConsole(stateMap)) {
        m_sidebarController = vey::makeRefcounted<EmbeddedSidebarController>(this, stateMap);
        QQmlEngine::setObjectOwnership(m_sidebarController.get(), QQmlEngine::CppOwnership);
        connect(m_sidebarController.get(), &EmbeddedSidebarController::isCurrentCollectionHotListChanged,
                this, &LibrarianController::updateCurrentCollectionController);
        connect(m_sidebarController.get(), &EmbeddedSidebarController::collectionCategoriesChanged, this,
                &LibrarianController::updateCurrentCollectionController);
    }
    m_filterBoxController =
        vey::makeRefcounted<FilterBoxController>(this, stateMap, m_librarian, m_collectionController);
    QQmlEngine::setObjectOwnership(m_filterBoxController.get(), QQmlEngine::CppOwnership);
    m_streamingAccountsController = vey::makeRefcounted<StreamingAccountsController>(this, stateMap);
    QQmlEngine::setObjectOwnership(m_streamingAccountsController.get(), QQmlEngine::CppOwnership);
    applySearchConstraints();
    m_trackChangeObserver = std::make_shared<LibrarianControllerTrackChangeObserver>(m_librarian, this);
    if (m_librarian && m_librarian->notifier())
        m_librarian->notifier()->subscribe<librarian::TrackNotification::Removed>(
            m_trackChangeObserver.get(), &LibrarianControllerTrackChangeObserver::onTracksRemoved);
    createRemoteLibrarianObservers(stateMap, broadcast);

    createIntegrationControllers(stateMap);

    // This session's history list, in the current device's library.
    if (configCX700Support(stateMap)) {
        m_cx700Controller = vey::makeRefcounted<Cx700Controller>(
            this, stateMap, m_librarian, this, m_devicesController.get(), m_jobController.data());
        QQmlEngine::setObjectOwnership(m_cx700Controller.get(), QQmlEngine::CppOwnership);
    }

    if (m_librarian) {
        const QString title = sessionHistoryListTitle(QDateTime::currentSecsSinceEpoch());
        if (const int code = m_librarian->createListInCurrentDevice(title.toStdString()))
            qCWarning(lcDatabase) << "Failed to create history list for current session. Error code:" << code;
    }
    updateCurrentCollectionController();

    // New drives are registered off the GUI thread; the search runs once the thread is started.
    m_deviceSearchWorker = new DeviceSearchWorker(m_librarian, vey::WeakRef<IDeviceListSource>(this));
    m_deviceSearchWorker->setSleep([](int milliseconds) {
        // In short steps, so that the end of the thread is not held up by a search's pauses.
        QThread* thread = QThread::currentThread();
        for (int slept = 0; slept < milliseconds && !thread->isInterruptionRequested(); slept += 20)
            QThread::msleep(20);
    });
    m_deviceSearchWorker->moveToThread(&m_thread);
    connect(this, &LibrarianController::searchForNewDevices, m_deviceSearchWorker,
            &DeviceSearchWorker::searchForNewDevices);
    connect(m_deviceSearchWorker, &DeviceSearchWorker::searchForNewDevicesFinished, this,
            &LibrarianController::onSearchForNewDevicesFinished);
    // The library is open and every controller made: the integrations may import.
    for (IntegrationController* integration :
         {static_cast<IntegrationController*>(m_iTunesController.get()),
          static_cast<IntegrationController*>(m_seratoController.get()),
          static_cast<IntegrationController*>(m_traktorController.get()),
          static_cast<IntegrationController*>(m_rekordBoxController.get())})
        if (integration)
            integration->setReady(true);
}

LibrarianController::~LibrarianController()
{
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (const int role : m_searchRestraintRoles)
            out << qint32(role);
        QSettings().setValue(QStringLiteral("SearchRestraintRoles"), bytes);
    }
    removeEmptyHistoryLists();
    for (const vey::refptr<Property>& observed : m_observed)
        observed->removeObserver(this);
    m_trackChangeObserver.reset();
    m_indexRestorer.reset();
    const auto release = [](auto& node) {
        if (node)
            node->detach(true);
        node.reset();
    };
    release(m_zoneOutController);
    release(m_previewController);
    release(m_packingController);
    release(m_rekordBoxImportJobController);
    m_remoteLibrarianNotifier.reset();
    m_remoteLibrarianObserver.reset();
    release(m_iTunesController);
    release(m_seratoController);
    release(m_traktorController);
    release(m_rekordBoxController);
    if (m_cx700Controller)
        m_cx700Controller->detach(true);
    m_cx700Controller.reset();
    if (m_searchController)
        m_searchController->detach(true);
    m_searchController.reset();
    if (m_streamingAccountsController)
        m_streamingAccountsController->detach(true);
    m_streamingAccountsController.reset();
    if (m_filterBoxController)
        m_filterBoxController->detach(true);
    m_filterBoxController.reset();
    for (vey::refptr<ListsController>* lists : listsControllers()) {
        if (*lists)
            (*lists)->detach(true);
        lists->reset();
    }
    if (m_fileBrowserController)
        m_fileBrowserController->detach(true);
    m_fileBrowserController.reset();
    if (m_sidebarController)
        m_sidebarController->detach(true);
    m_sidebarController.reset();
    m_currentCollectionController = nullptr;
    if (m_preparelistController)
        m_preparelistController->detach(true);
    m_preparelistController.reset();
    if (m_collectionController)
        m_collectionController->detach(true);
    m_collectionController.reset();
    m_historyListListener.reset();
    // No delivery reaches a controller that is going.
    unsubscribeAll();
    if (m_callbackTarget) {
        std::lock_guard<std::mutex> lock(m_callbackTarget->mutex);
        m_callbackTarget->controller = nullptr;
    }
    if (m_devicesController)
        m_devicesController->detach(true);
    m_devicesController.reset();
    attachHotPlugger({});
    if (m_analysisController)
        m_analysisController->detach(true);
    m_analysisController.reset();
    m_thread.requestInterruption();
    m_thread.quit();
    m_thread.wait();
    delete m_deviceSearchWorker;
}

vey::refptr<LibrarianController> LibrarianController::create(
    vey::INode* parent, const vey::refptr<StateMap>& stateMap,
    const vey::refptr<ITrackDataFactory>& trackDataFactory, const vey::refptr<TesselTimer>& timer,
    std::shared_ptr<librarian::Librarian> librarian, JobController* jobController,
    const QString& libraryFolder, int memoryGiB, const vey::refptr<veyDeviceManager>& deviceManager,
    const vey::refptr<veyNfs>& remoteFiles, const vey::refptr<BroadcastController>& broadcast)
{
    return vey::makeRefcounted<LibrarianController>(parent, stateMap, trackDataFactory, timer,
                                                    std::move(librarian), jobController, libraryFolder,
                                                    memoryGiB, deviceManager, remoteFiles, broadcast);
}

void LibrarianController::startThread(QThread::Priority priority)
{
    m_thread.start(priority);
    emit searchForNewDevices();
}

void LibrarianController::onSearchForNewDevicesFinished(
    std::vector<std::shared_ptr<librarian::Device>> newDevices)
{
    if (m_devicesController && !newDevices.empty())
        m_devicesController->upgradeDatabasesOfNewDevices(newDevices);
}

QObject* LibrarianController::devicesControllerObject() const
{
    return m_devicesController.get();
}

JobController* LibrarianController::jobController()
{
    return m_jobController.data();
}

QObject* LibrarianController::jobControllerObject() const
{
    return m_jobController.data();
}

vey::refptr<veyDeviceHotPlugger> LibrarianController::hotPlugger() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_hotPlugger;
}

void LibrarianController::attachHotPlugger(const vey::refptr<veyDeviceHotPlugger>& hotPlugger)
{
    vey::refptr<veyDeviceHotPlugger> previous;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        previous = std::exchange(m_hotPlugger, hotPlugger);
    }
    if (previous)
        previous->removeObserver(this);
    if (hotPlugger) {
        // The system mounts the internal storage, not UDisks: a fixed drive that is never
        // ejected.
        if (!m_internalStorageRoot.isEmpty())
            hotPlugger->setMountedDevice(m_internalStorageRoot, internalStorageName(),
                                         veyDeviceHotPlugger::DeviceType::SATA);
        hotPlugger->addObserver(this);
    }
    refreshStorageDevices();
    if (m_devicesController)
        m_devicesController->attachHotPlugger(hotPlugger);
}

QStringList LibrarianController::storageDevices() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_storageDevices;
}

QString LibrarianController::ejectingDevicePath() const
{
    return m_devicesController ? m_devicesController->ejectingDevicePath() : QString();
}

void LibrarianController::setDeviceEjectedImproperly(bool value, const QString& devicePath)
{
    if (value == m_deviceEjectedImproperly)
        return;
    m_deviceEjectedImproperly = value;
    if (!devicePath.isEmpty()) {
        if (JobController* jobs = m_jobController.data())
            jobs->jobsUsingDrive(devicePath);
    }
    emit deviceEjectedImproperlyChanged(devicePath);
}

QString LibrarianController::currentDevicePath() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_currentDevicePath;
}

void LibrarianController::setCurrentDevicePath(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_currentDevicePath = path;
}

void LibrarianController::addDevice(const QString& path)
{
    if (m_librarian && !path.isEmpty())
        m_librarian->findOrAddDeviceWithDatabases(path.toStdString(), false);
}

bool LibrarianController::isDeviceRegistered(const QString& path) const
{
    return m_librarian && m_librarian->deviceForPath(path.toStdString()) != nullptr;
}

bool LibrarianController::releaseDevice(const QString& path)
{
    // Runs on the calling thread, an ejection job's as a rule: the device and the Librarian
    // guard themselves, and the removal reaches this controller's thread as a queued
    // notification. Waiting for that thread here blocked it for the release and deadlocked
    // whenever it was itself waiting for the job.
    QString root = path;
    root.replace(QLatin1String("/net:/"), QLatin1String("net://"));
    stopUsageOfDevice(root);
    if (!m_librarian)
        return false;
    const std::string native = path.toStdString();
    const std::shared_ptr<librarian::Device> device = m_librarian->deviceForPath(native);
    if (!m_librarian->removeDeviceForPath(native)) {
        qCWarning(lcDatabase) << "Failed to remove device from Librarian. Path of device:" << path;
        return false;
    }
    if (device)
        m_librarian->notifyDeviceRemoved(device);
    return true;
}

void LibrarianController::stopUsageOfDevice(const QString& path)
{
    if (!m_librarian)
        return;
    if (const std::shared_ptr<librarian::Device> device = m_librarian->deviceForPath(path.toStdString()))
        device->releaseDatabases();
}

void LibrarianController::refreshStorageDevices()
{
    QStringList devices = listStorageDevices(hotPlugger().get());
    if (!m_internalStorageRoot.isEmpty() && !devices.contains(m_internalStorageRoot)) {
        devices << m_internalStorageRoot;
        devices.sort();
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_storageDevices = devices;
}

void LibrarianController::openLibrary()
{
    // A library folder is an absolute path; the tests' rigs open their library themselves.
    if (!QDir::isAbsolutePath(m_libraryFolder) || m_librarian->currentDevice()) {
        if (const std::shared_ptr<librarian::Device> current = m_librarian->currentDevice())
            if (current->isDefault())
                m_internalStorageRoot = QString::fromStdString(current->path());
        return;
    }
    // A run under QM25_SYSROOT keeps everything it writes inside that folder.
    const QString root = vey::sysRoot();
    const QString folder = QDir::cleanPath(m_libraryFolder);
    if (!root.isEmpty() && !folder.startsWith(root + QLatin1Char('/'))) {
        qCWarning(lcDatabase) << "Not opening the library outside the device folder" << root << ":" << folder;
        return;
    }
    // A player upgrades its drives without asking; the upgrade dialog of a desktop is not there
    // either, so every configuration goes ahead.
    try {
        m_librarian->addDefaultDevice(folder.toStdString());
    } catch (const std::exception& failure) {
        qCCritical(lcDatabase) << "Failed to open the library in" << m_libraryFolder << ":" << failure.what();
        return;
    }
    if (const std::shared_ptr<librarian::Device> current = m_librarian->currentDevice())
        m_internalStorageRoot = QString::fromStdString(current->path());
}

QString LibrarianController::internalStorageName()
{
    return QStringLiteral("Internal Storage");
}

void LibrarianController::handleDeviceChange()
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, "handleDeviceChange", Qt::QueuedConnection);
        return;
    }
    refreshStorageDevices();
    if (m_devicesController && m_devicesController->deviceModel().syncLocalDevices()) {
        m_devicesController->updateDeviceListProperty();
        m_devicesController->refreshSelectedDevice();
        emit devicesChanged();
    }
    // The trees show one row per drive of the library.
    refreshListsControllers();
}

void LibrarianController::notifyDeviceChanged(veyDeviceHotPluggerObserver::NotificationType type,
                                              const QString& path)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, type, path] { notifyDeviceChanged(type, path); }, Qt::QueuedConnection);
        return;
    }
    if (type == NOTIFY_STORAGE_DEVICE_ADDED) {
        refreshStorageDevices();
        emit searchForNewDevices();
        // The rows follow the mounts at once; the search registers the drive with the library.
        handleDeviceChange();
    } else if (type == NOTIFY_STORAGE_DEVICE_REMOVED) {
        refreshStorageDevices();
        if (JobController* jobs = m_jobController.data())
            jobs->jobsUsingDrive(path);
        handleDeviceRemoval(path);
    }
}

void LibrarianController::notifyDeviceEjectionFailed(const QString& path)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, path] { notifyDeviceEjectionFailed(path); }, Qt::QueuedConnection);
        return;
    }
    qCWarning(lcDatabase) << "Failed to unmount device: " << path;
    if (const vey::refptr<veyDeviceHotPlugger> plugger = hotPlugger()) {
        const QString name = plugger->deviceNameForPath(path);
        emit deviceCanNotBeEjected(name.isEmpty() ? QStringLiteral("(Unknown)") : name);
    }
}

void LibrarianController::onDeviceAdded(const librarian::DeviceNotification::Added&)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    handleDeviceChange();
}

void LibrarianController::onDeviceRemoved(const librarian::DeviceNotification::Removed& notification)
{
    const QString path = rootPathOf(notification);
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, path] { handleDeviceRemoval(path); }, Qt::QueuedConnection);
        return;
    }
    handleDeviceRemoval(path);
}

void LibrarianController::onAboutToMigrate(const librarian::DeviceNotification::AboutToMigrate& notification)
{
    const QString path = rootPathOf(notification);
    QMetaObject::invokeMethod(
        this, [this, path] { handleMigrationStart(path); },
        onOwnThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void LibrarianController::onMigrated(const librarian::DeviceNotification::Migrated& notification)
{
    const QString path = rootPathOf(notification);
    const bool migrated = notification.success;
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    QMetaObject::invokeMethod(
        this, [this, path, migrated] { handleMigrationEnd(path, migrated); },
        onOwnThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void LibrarianController::handleDeviceRemoval(const QString& path)
{
    if (m_devicesController)
        m_devicesController->removeDeviceFromMigratingDevices(path);
    emit deviceRemoved(path);
    handleDeviceChange();
}

void LibrarianController::handleMigrationStart(const QString& path)
{
    if (m_devicesController)
        m_devicesController->setDeviceMigrating(path, true, false);
    emit migrationStarted(path);
}

void LibrarianController::handleMigrationEnd(const QString& path, bool migrated)
{
    if (m_devicesController) {
        m_devicesController->setDeviceMigrating(path, false, true);
        const QModelIndex row = m_devicesController->deviceModel().indexOfDevicePath(path);
        if (row.isValid() && row.data(DeviceModelRoles::Type).toInt() != DeviceModelRoles::NetworkDriveType &&
            !(migrated && requestDeviceExportImport(path)))
            m_devicesController->triggerDeviceAutoSelection();
    }
    emit migrationFinished(path, migrated);
    handleDeviceChange();
}

bool LibrarianController::requestDeviceExportImport(const QString& path)
{
    if (!m_rekordBoxImportJobController || !m_devicesController)
        return false;
    const QModelIndex row = m_devicesController->deviceModel().indexOfDevicePath(path);
    if (row.data(DeviceModelRoles::ReadOnly).toBool() || !QFileInfo(path).isDir() ||
        RekordboxExportFile(path).exportPath().isEmpty())
        return false;
    return m_rekordBoxImportJobController->requestImportIfChanged(path);
}

void LibrarianController::onRekordBoxImportFinished(const QString& drivePath)
{
    if (!isPlayerOrConsole(stateMap()) || !m_cratesController || !m_devicesController)
        return;
    if (m_devicesController->currentDevicePath() == drivePath)
        m_cratesController->selectRoot();
}

QString LibrarianController::sessionHistoryListTitle(qint64 secondsSinceEpoch)
{
    return QString::fromStdString(librarian::Librarian::historyListNamePrefix()) +
           QString::number(secondsSinceEpoch);
}

QString LibrarianController::deviceName(const QString& path) const
{
    if (!m_devicesController)
        return QString();
    const QModelIndex row = m_devicesController->deviceModel().indexOfDevicePath(path);
    return row.isValid() ? row.data(DeviceModelRoles::ShortName).toString() : QString();
}

void LibrarianController::onDatabaseCorruption(const std::shared_ptr<librarian::Device>& device)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, device] { onDatabaseCorruption(device); }, Qt::QueuedConnection);
        return;
    }
    const QString path = device ? QString::fromStdString(device->path()) : QString();
    qCCritical(lcDatabase) << "Device's database is corrupted" << path;
    if (!device)
        return;
    if (m_corruptionNotificationsStarted) {
        if (m_devicesController)
            m_devicesController->deviceModel().setCorrupted(path, true);
        emit corruptedDevicePathChanged(path, deviceName(path));
    } else if (!m_pendingCorruptedPaths.contains(path)) {
        m_pendingCorruptedPaths << path;
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_corruptedDevicePaths.contains(path))
        m_corruptedDevicePaths << path;
}

QStringList LibrarianController::corruptedDevicePaths() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_corruptedDevicePaths;
}

QString LibrarianController::deviceNameForPath(const QString& path) const
{
    const vey::refptr<veyDeviceHotPlugger> plugger = hotPlugger();
    const QString name = plugger ? plugger->deviceNameForPath(path) : QString();
    if (name.isEmpty() && !m_internalStorageRoot.isEmpty() &&
        (path == m_internalStorageRoot || path.startsWith(m_internalStorageRoot + QLatin1Char('/'))))
        return internalStorageName();
    return name;
}

bool LibrarianController::isPathReadOnly(const QString& path) const
{
    const QFileInfo folder(path);
    return !folder.isDir() || !folder.isWritable();
}

void LibrarianController::startCorruptedDatabaseNotifications()
{
    m_corruptionNotificationsStarted = true;
    for (const QString& path : std::exchange(m_pendingCorruptedPaths, QStringList())) {
        if (m_devicesController)
            m_devicesController->deviceModel().setCorrupted(path, true);
        emit corruptedDevicePathChanged(path, deviceName(path));
    }
}

void LibrarianController::onDatabaseIncompatible(const std::shared_ptr<librarian::Device>& device)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, device] { onDatabaseIncompatible(device); }, Qt::QueuedConnection);
        return;
    }
    const QString path = device ? QString::fromStdString(device->path()) : QString();
    qCWarning(lcDatabase) << "Device's database is incompatible" << path;
    if (!device)
        return;
    if (m_devicesController)
        m_devicesController->deviceModel().setIncompatible(path, true);
    emit incompatibleDevicePathChanged(path, deviceName(path));
}

vey::refptr<ITrackDataFactory> LibrarianController::trackDataFactory() const
{
    return m_trackDataFactory;
}

void LibrarianController::updateMetaDataById(qint64 trackId, int fieldCode, const QVariant& value)
{
    if (!m_jobController || !m_librarian)
        return;
    m_jobController->enqueueJob(new MetaDataUpdateJob(m_librarian->fileFactory(), m_librarian,
                                                      {MetaDataUpdateJob::Track(trackId)}, fieldCode, value),
                                QStringLiteral("Metadata update"));
}

void LibrarianController::updateMetaDataByPath(const QString& path, int field, const QVariant& value)
{
    if (!m_jobController || !m_librarian)
        return;
    m_jobController->enqueueJob(new MetaDataUpdateJob(m_librarian->fileFactory(), m_librarian,
                                                      {MetaDataUpdateJob::Track(path)}, field, value),
                                QStringLiteral("Metadata update"));
}

void LibrarianController::reimportTracksMetadata(const QVector<qint64>& trackIds, bool)
{
    if (trackIds.isEmpty() || !m_jobController || !m_librarian)
        return;
    bool useTagKey = true;
    const vey::refptr<Property> importKeys =
        stateMap() ? stateMap()->findProperty("/Client/Librarian/Analyzer/ImportKeys") : nullptr;
    if (auto keys = translatorCast<StringListTranslator>(importKeys))
        useTagKey = keys->currentIndex() == 1;
    static ThreadWeaver::ResourceRestrictionPolicy oneAtATime(1);
    auto* job = new ReimportTrackMetadataJob(std::vector<long long>(trackIds.begin(), trackIds.end()),
                                             m_librarian, useTagKey);
    assignJobQueuePolicy(job, &oneAtATime);
    holdUntilDone(m_jobController->enqueueJob(job, QStringLiteral("Reimport track metadata")), this,
                  [this](JobEndBeacon&) {
                      QMetaObject::invokeMethod(
                          this, [this] { onReimportDone(); }, Qt::QueuedConnection);
                  });
}

void LibrarianController::onReimportDone()
{
    // The re-read command of each list can be used again.
    for (const char* path : {"/Client/Librarian/Collection/ReReadMetadataOfSelectedTracks",
                             "/Client/Librarian/Preparelist/ReReadMetadataOfSelectedTracks"}) {
        if (!stateMap() || !stateMap()->hasProperty(QByteArray(path)))
            continue;
        if (const vey::refptr<TwoStateTranslator> command =
                translatorCast<TwoStateTranslator>(stateMap()->findProperty(path))) {
            command->setEditable(true);
            command->toggleOff();
        }
    }
}

void LibrarianController::setAnalysisEnabled(bool enabled)
{
    for (const char* path :
         {"/Client/Librarian/Analyzer/AnalyzeUnanalyzed",
          "/Client/Librarian/Collection/AnalyzeSelectedTracks",
          "/Client/Librarian/Collection/ReAnalyzeSelectedTracks", "/Client/Librarian/Analyzer/StopAnalysis",
          "/Client/Librarian/StopTrackAnalysis"})
        if (const vey::refptr<TwoStateTranslator> command =
                translatorCast<TwoStateTranslator>(stateMap() ? stateMap()->findProperty(path) : nullptr))
            command->setEditable(enabled);
}

void LibrarianController::createListsControllers(const vey::refptr<StateMap>& stateMap)
{
    const auto make = [&](const char* node, const char* title, unsigned databaseType, unsigned source,
                          int listType) {
        auto controller = vey::makeRefcounted<ListsController>(
            this, stateMap, m_librarian, databaseType, source, listType, this, m_collectionController.get(),
            m_jobController.data(), node, QString::fromUtf8(title));
        QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
        return controller;
    };
    m_cratesController = make("CratesController", "Collection", 1, 0, 4);
    connect(m_cratesController.get(), &AbstractListsController::selectedPathChanged, this,
            &LibrarianController::onSelectedListPathChanged);
    m_fileBrowserController =
        vey::makeRefcounted<FileBrowserController>(this, stateMap, m_librarian, m_collectionController.get(),
                                                   this, m_jobController.data(), m_remoteFiles);
    QQmlEngine::setObjectOwnership(m_fileBrowserController.get(), QQmlEngine::CppOwnership);
    connect(m_fileBrowserController.get(), &AbstractListsController::selectedPathChanged, this,
            &LibrarianController::onSelectedListPathChanged);
    m_playlistsController = make("PlaylistsController", "Playlists", 1, 1, 1);
    connect(m_playlistsController.get(), &AbstractListsController::selectedPathChanged, this,
            &LibrarianController::onSelectedListPathChanged);
    // The ravudedo tree's selection does not change the selected list path.
    m_ravudedoController = make("RavudedoController", "Ravudedo", 1, 8, 5);
    m_historylistsController = make("HistorylistsController", "History", 1, 1, 2);
    connect(m_historylistsController.get(), &AbstractListsController::selectedPathChanged, this,
            &LibrarianController::onSelectedListPathChanged);
    const auto follow = [this](const vey::refptr<ListsController>& lists,
                               void (LibrarianController::*slot)()) {
        if (lists)
            connect(lists->listModel(), &AbstractDatabaseModel::modelStructureUpdated, this, slot);
    };
    follow(m_cratesController, &LibrarianController::onCratesModelUpdated);
    follow(m_playlistsController, &LibrarianController::onPlaylistsModelUpdated);
    follow(m_ravudedoController, &LibrarianController::onRavudedoModelUpdated);
    follow(m_historylistsController, &LibrarianController::onHistorylistsModelUpdated);
    if (configIntegrateITunes(stateMap))
        m_iTunesPlaylistsController = make("ITunesPlaylistsController", "", 4, 2, 1);
    if (configIntegrateSerato(stateMap))
        m_seratoCratesController = make("SeratoCratesController", "Serato DB", 8, 3, 4);
    if (configIntegrateTraktor(stateMap))
        m_traktorNmlController = make("TraktorNmlController", "Traktor DB", 16, 4, 1);
    if (configIntegrateRekordBox(stateMap))
        m_rekordBoxXmlController = make("RekordBoxXmlController", "RekordBox DB", 64, 5, 1);
    follow(m_seratoCratesController, &LibrarianController::onSeratoCratesModelUpdated);
    if (m_devicesController)
        m_devicesController->cacheListModels();
    refreshListsControllers();
}

std::array<vey::refptr<ListsController>*, 8> LibrarianController::listsControllers()
{
    return {&m_cratesController,       &m_playlistsController,       &m_ravudedoController,
            &m_historylistsController, &m_iTunesPlaylistsController, &m_seratoCratesController,
            &m_traktorNmlController,   &m_rekordBoxXmlController};
}

void LibrarianController::refreshListsControllers()
{
    for (vey::refptr<ListsController>* lists : listsControllers())
        if (*lists)
            (*lists)->refreshModel();
}

void LibrarianController::onCratesModelUpdated()
{
    if (m_devicesController)
        m_devicesController->onCratesModelUpdated();
}

void LibrarianController::onPlaylistsModelUpdated()
{
    if (m_devicesController)
        m_devicesController->onPlaylistsModelUpdated();
}

void LibrarianController::onHistorylistsModelUpdated()
{
    if (m_devicesController)
        m_devicesController->onHistorylistsModelUpdated();
}

void LibrarianController::onRavudedoModelUpdated()
{
    if (m_devicesController)
        m_devicesController->onRavudedoModelUpdated();
}

void LibrarianController::createLibraryProperties(const vey::refptr<StateMap>& stateMap)
{
    if (!stateMap)
        return;
    const auto observe = [this](const vey::refptr<Property>& property) {
        property->addObserver(this);
        m_observed.push_back(property);
        return property;
    };
    const auto trigger = [](const char* off, const char* on) {
        return StateValue::makeActionTriggerValue(off, on);
    };
    createProperty("SongEditCollection", StateValue::makeEmptyString(), Observe);
    m_addToPrepareArea = createProperty("AddToPrepareArea", trigger("", ""), Observe);
    m_lockPlayingDeck = stateMap->findProperty("/Client/Preferences/Profile/Application/LockPlayingDeck");
    if (!isPlayerOrConsole(stateMap))
        m_focusArea = observe(stateMap->findProperty("/Qml/ControlFocus/FocusArea"));
    createProperty("LibraryPath", StateValue::makeEmptyString(), Observe | Keep);
    createProperty("StopTrackAnalysis", trigger("Off", "On"), ForceDefault | AttributeFlagA);
    m_resetPlayedTracks = createProperty("ResetPlayedTracks", trigger("", "Reset"), Observe | AttributeFlagA);
    m_importSelectedTracks = createProperty("ImportSelectedTracks", trigger("Off", "On"), Observe);
    m_importKeys = observe(stateMap->findProperty("/Client/Librarian/Analyzer/ImportKeys"));
    m_supportedFileTypes = observe(stateMap->findProperty("/Client/SupportedFileTypes"));
    updateSupportedFileTypes();
    m_librarianFileTypes =
        createProperty("LibrarianFileTypes", StateValue::fromQStringList(m_supportedFileTypeList));
    m_searchAll =
        createProperty("SearchAll", StateValue::makeTwoStateValue("No", "Yes", false), Observe | Keep);
    // A kept switch may come back on from the last run.
    m_searchAllFlag = isOn(m_searchAll);
    createProperty("Search", trigger("OFF", "ON"), ForceDefault | AttributeFlagA);
    m_syncModifiedTracks = createProperty("SyncModifiedTracks", trigger("Off", "Triggered"), Observe);
    m_syncModifiedTracksDevice = createProperty("SyncModifiedTracksDevice", StateValue::makeEmptyString());
    m_previewPath = stateMap->findProperty("/Client/Librarian/Preview/PreviewTrackPath");
    for (int deck = 1; deck <= m_numberOfDecks; ++deck) {
        const std::string number = std::to_string(deck);
        m_loadToDeck.push_back(
            createProperty("LoadToDeck" + number, trigger("", "Load"), Observe | AttributeFlagA));
        m_addToDatabaseAndLoadToDeck.push_back(createProperty("AddToDatabaseAndLoadToDeck" + number,
                                                              StateValue::makeUrlState(QUrl(), false, true)));
        const QString engine = QStringLiteral("/Engine/Deck%1/Track/").arg(deck);
        m_originalTempos.push_back(observe(stateMap->findProperty(engine + QStringLiteral("OriginalTempo"))));
        m_trackNames.push_back(observe(stateMap->findProperty(engine + QStringLiteral("TrackName"))));
        observe(stateMap->findProperty(engine + QStringLiteral("SongLoading")));
        if (!isVeyDjConfiguration(stateMap))
            continue;
        // Saved drum and clip decks become library entries.
        const QString decks = QStringLiteral("/Engine/Deck%1/").arg(deck);
        const auto existing = [&stateMap](const QString& path) {
            return stateMap->hasProperty(path.toUtf8()) ? stateMap->findProperty(path.toUtf8())
                                                        : vey::refptr<Property>();
        };
        for (const auto& [save, file, saves, files] :
             {std::make_tuple("BPC/SaveToLibrarian", "BPC/BPCFilename", &m_drumDeckSaves, &m_drumDeckFiles),
              std::make_tuple("Sampler/SaveToLibrarian", "Sampler/SamplerFilename", &m_clipDeckSaves,
                              &m_clipDeckFiles)}) {
            const vey::refptr<Property> request = existing(decks + QLatin1String(save));
            saves->push_back(request ? observe(request) : request);
            files->push_back(existing(decks + QLatin1String(file)));
        }
    }

    // The search roles of the last run; anything unreadable keeps the default.
    m_searchRestraintRoles = readSearchRoles(QSettings().value(QStringLiteral("SearchRestraintRoles")));
    if (m_searchRestraintRoles.isEmpty())
        m_searchRestraintRoles = kDefaultSearchRoles;
}

QObject* LibrarianController::preparelistControllerObject() const
{
    return m_preparelistController.get();
}

QObject* LibrarianController::fileBrowserControllerObject() const
{
    return m_fileBrowserController.get();
}

QObject* LibrarianController::sidebarControllerObject() const
{
    return m_sidebarController.get();
}

QObject* LibrarianController::cratesControllerObject() const
{
    return m_cratesController.get();
}

QObject* LibrarianController::playlistsControllerObject() const
{
    return m_playlistsController.get();
}

QObject* LibrarianController::ravudedoControllerObject() const
{
    return m_ravudedoController.get();
}

QObject* LibrarianController::historylistsControllerObject() const
{
    return m_historylistsController.get();
}

QObject* LibrarianController::iTunesPlaylistsControllerObject() const
{
    return m_iTunesPlaylistsController.get();
}

QObject* LibrarianController::seratoCratesControllerObject() const
{
    return m_seratoCratesController.get();
}

QObject* LibrarianController::traktorNmlControllerObject() const
{
    return m_traktorNmlController.get();
}

QObject* LibrarianController::rekordBoxXmlControllerObject() const
{
    return m_rekordBoxXmlController.get();
}

QObject* LibrarianController::cx700ControllerObject() const
{
    return m_cx700Controller.get();
}

QObject* LibrarianController::packingControllerObject() const
{
    return m_packingController.get();
}

QObject* LibrarianController::zoneOutControllerObject() const
{
    return m_zoneOutController.get();
}

QObject* LibrarianController::rekordBoxImportJobControllerObject() const
{
    return m_rekordBoxImportJobController.get();
}

ITunesController* LibrarianController::iTunesController() const
{
    return m_iTunesController.get();
}

QObject* LibrarianController::iTunesControllerObject() const
{
    return m_iTunesController.get();
}

QObject* LibrarianController::seratoControllerObject() const
{
    return m_seratoController.get();
}

QObject* LibrarianController::traktorControllerObject() const
{
    return m_traktorController.get();
}

QObject* LibrarianController::rekordBoxControllerObject() const
{
    return m_rekordBoxController.get();
}

void LibrarianController::createRemoteLibrarianObservers(const vey::refptr<StateMap>& stateMap,
                                                         const vey::refptr<BroadcastController>& broadcast)
{
    if (!broadcast)
        return;
    m_remoteLibrarianObserver = std::make_shared<RemoteLibrarianObserver>(m_librarian, this, stateMap,
                                                                          broadcast, m_jobController.data());
    m_remoteLibrarianNotifier =
        std::make_shared<RemoteLibrarianNotifier>(m_remoteLibrarianObserver, m_librarian, stateMap);
}

void LibrarianController::createIntegrationControllers(const vey::refptr<StateMap>& stateMap)
{
    LibrarianCollectionController* collection = m_collectionController.get();
    JobController* jobs = m_jobController.data();
    const auto ownedByCpp = [](QObject* object) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    };
    if (configIntegrateITunes(stateMap)) {
        m_iTunesController = createITunesController(this, stateMap, m_librarian, collection, jobs, this);
        ownedByCpp(m_iTunesController.get());
    }
    if (configIntegrateSerato(stateMap)) {
        m_seratoController = vey::makeRefcounted<SeratoController>(this, stateMap, m_librarian, hotPlugger(),
                                                                   collection, jobs, this);
        ownedByCpp(m_seratoController.get());
    }
    if (configIntegrateTraktor(stateMap)) {
        m_traktorController =
            vey::makeRefcounted<TraktorController>(this, stateMap, m_librarian, collection, jobs, this);
        ownedByCpp(m_traktorController.get());
    }
    if (configIntegrateRekordBox(stateMap)) {
        m_rekordBoxController =
            vey::makeRefcounted<RekordBoxController>(this, stateMap, m_librarian, collection, jobs, this);
        ownedByCpp(m_rekordBoxController.get());
    }
}

void LibrarianController::onIntegrationImportFinished(int source)
{
    LibrarianCollectionController* collection = m_collectionController.get();
    if (!collection)
        return;
    collection->refreshShownCollection();
    startUpdateMissingArtworkJob(collection);
    JobController* jobs = m_jobController.data();
    const QByteArray compatibility("/Client/Preferences/CX700Compatibility");
    if (!jobs || !configCX700Support(stateMap()) || !stateMap()->hasProperty(compatibility) ||
        !isOn(stateMap()->findProperty(compatibility)))
        return;
    auto* decorated = new ThreadWeaver::QObjectDecorator(new CxCompatibilityJob(m_librarian, source), true);
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, collection,
            &LibrarianCollectionController::refreshShownCollection);
    jobs->enqueueJob(decorated, QStringLiteral("Update CX Compatibility"), JobIconNames::Default, false,
                     false);
}

void LibrarianController::startUpdateMissingArtworkJob(LibrarianCollectionController* collectionController)
{
    JobController* jobs = m_jobController.data();
    if (!jobs)
        return;
    auto* decorated = new ThreadWeaver::QObjectDecorator(new PopulateMissingAlbumArtJob(m_librarian), true);
    if (collectionController)
        connect(decorated, &ThreadWeaver::QObjectDecorator::done, collectionController,
                &LibrarianCollectionController::refreshShownCollection);
    jobs->enqueueJob(decorated, QStringLiteral("Update Missing Artwork"), JobIconNames::Default, false,
                     false);
}

void LibrarianController::createPackingAndImportControllers(const vey::refptr<StateMap>& stateMap)
{
    m_packingController = vey::makeRefcounted<PackingController>(this, stateMap, m_jobController.data());
    QQmlEngine::setObjectOwnership(m_packingController.get(), QQmlEngine::CppOwnership);
    m_rekordBoxImportJobController = vey::makeRefcounted<RekordBoxImportJobController>(
        this, stateMap, m_librarian, this, m_jobController.data());
    QQmlEngine::setObjectOwnership(m_rekordBoxImportJobController.get(), QQmlEngine::CppOwnership);
    connect(m_rekordBoxImportJobController.get(), &RekordBoxImportJobController::finished, this,
            &LibrarianController::onRekordBoxImportFinished);
}

void LibrarianController::createZoneOutAndPreviewControllers(const vey::refptr<StateMap>& stateMap,
                                                             const vey::refptr<TesselTimer>& dispatcher)
{
    if (configZoneOut(stateMap)) {
        m_zoneOutController = vey::makeRefcounted<ZonePlayerController>(
            this, "ZoneOut", stateMap, dispatcher, m_analysisController, m_trackDataFactory, m_librarian,
            this, m_jobController.data());
        QQmlEngine::setObjectOwnership(m_zoneOutController.get(), QQmlEngine::CppOwnership);
        connect(m_devicesController.get(), &DevicesController::deviceRemoved, m_zoneOutController.get(),
                &ZonePlayerController::deviceRemoved);
    }
    if (configPreview(stateMap)) {
        m_previewController = vey::makeRefcounted<PreviewController>(
            this, "Preview", stateMap, m_trackDataFactory, m_librarian, m_jobController.data());
        QQmlEngine::setObjectOwnership(m_previewController.get(), QQmlEngine::CppOwnership);
    }
}

QObject* LibrarianController::filterBoxControllerObject() const
{
    return m_filterBoxController.get();
}

QObject* LibrarianController::collectionControllerObject() const
{
    return m_collectionController.get();
}

QObject* LibrarianController::streamingAccountsControllerObject() const
{
    return m_streamingAccountsController.get();
}

qint64 LibrarianController::loadedTrackId(int deck) const
{
    return deck >= 1 && deck <= int(m_loadedTrackIds.size()) ? m_loadedTrackIds[std::size_t(deck - 1)].load()
                                                             : -1;
}

vey::refptr<Property> LibrarianController::deckProperty(int deck, const char* name) const
{
    if (!stateMap())
        return {};
    const QByteArray path = QStringLiteral("/Engine/Deck%1/%2").arg(deck).arg(QLatin1String(name)).toUtf8();
    return stateMap()->hasProperty(path) ? stateMap()->findProperty(path) : vey::refptr<Property>();
}

void LibrarianController::updateSupportedFileTypes()
{
    const vey::refptr<StringListTranslator> types =
        translatorCast<StringListTranslator>(m_supportedFileTypes);
    m_supportedFileTypeList = types ? types->entries() : QStringList();
    // Decks that may change their kind also load saved clip and drum decks.
    if (!configLockDeckType(stateMap()))
        m_supportedFileTypeList << QStringLiteral(".clipset") << QStringLiteral(".drumset");
    if (const vey::refptr<StringListTranslator> library =
            translatorCast<StringListTranslator>(m_librarianFileTypes))
        library->setEntries(m_supportedFileTypeList);
}

void LibrarianController::stateChanged(Property* property)
{
    if (!property)
        return;
    if (!onOwnThread()) {
        // The property is held while the call waits in the queue.
        const vey::refptr<Property> held(property);
        QMetaObject::invokeMethod(
            this, [this, held] { stateChanged(held.get()); }, Qt::QueuedConnection);
        return;
    }
    if (auto* external = dynamic_cast<ExternalControllerTranslator*>(translatorOf(property).get()))
        if (external->lastChangeType() > 4)
            return;
    handleStateChange(property);
}

void LibrarianController::handleStateChange(Property* property)
{
    const auto is = [property](const vey::refptr<Property>& held) { return held && held.get() == property; };
    if (is(m_supportedFileTypes)) {
        updateSupportedFileTypes();
    } else if (is(m_focusArea)) {
        updateCurrentCollectionController();
    } else if (is(m_searchAll)) {
        const bool all = isOn(m_searchAll);
        if (all == m_searchAllFlag)
            return;
        m_searchAllFlag = all;
        applySearchConstraints();
        if (m_collectionController)
            m_collectionController->search();
    } else if (is(m_syncModifiedTracks)) {
        // The trigger stays on: the sync job's end is what the view follows.
        if (isOn(m_syncModifiedTracks))
            syncModifiedTracks();
    } else if (is(m_importSelectedTracks)) {
        if (!isOn(m_importSelectedTracks))
            return;
        const QVector<qint64> ids =
            m_collectionController ? m_collectionController->selectedTrackIds() : QVector<qint64>();
        if (!ids.isEmpty()) {
            const std::shared_ptr<librarian::Device> device =
                m_librarian ? m_librarian->currentDevice() : nullptr;
            importTracks(ids, {}, 0, device ? QString::fromStdString(device->path()) : QString());
        }
        turn(m_importSelectedTracks, false);
    } else if (is(m_addToPrepareArea)) {
        if (!isOn(m_addToPrepareArea))
            return;
        // An empty selection is passed on as well: the prepare list adds nothing.
        if (m_collectionController && m_preparelistController)
            m_preparelistController->insertTracks(m_collectionController->selectedTrackIds(), -1);
        turn(m_addToPrepareArea, false);
    } else if (is(m_resetPlayedTracks)) {
        if (!isOn(m_resetPlayedTracks))
            return;
        // Without a job controller the request stays on, to be taken up once one exists.
        JobController* jobs = m_jobController.data();
        if (!jobs)
            return;
        jobs->enqueueJob(new ResetPlayedTracksJob(m_librarian), QStringLiteral("Reset played state"),
                         JobIconNames::Default, true, false);
        turn(m_resetPlayedTracks, false);
    } else if (is(m_importKeys)) {
        const vey::refptr<StringListTranslator> keys = translatorCast<StringListTranslator>(m_importKeys);
        m_importKeysFlag = keys && keys->currentIndex() != 0;
    } else {
        bool tempo = false;
        for (std::size_t i = 0; i < m_originalTempos.size(); ++i)
            if (is(m_originalTempos[i])) {
                updateTrackTempo(int(i));
                tempo = true;
            }
        if (tempo)
            return;
        // Each list on its own: an observer added while they are filled is told at once, when
        // the clip deck list is still shorter than the drum deck list.
        for (std::size_t i = 0; i < m_drumDeckSaves.size(); ++i)
            if (is(m_drumDeckSaves[i])) {
                saveDeckContentToLibrary(m_drumDeckSaves[i], m_drumDeckFiles[i], true);
                return;
            }
        for (std::size_t i = 0; i < m_clipDeckSaves.size(); ++i)
            if (is(m_clipDeckSaves[i])) {
                saveDeckContentToLibrary(m_clipDeckSaves[i], m_clipDeckFiles[i], false);
                return;
            }
        for (std::size_t i = 0; i < m_trackNames.size(); ++i)
            if (is(m_trackNames[i])) {
                lookUpLoadedTrack(int(i));
                return;
            }
        for (std::size_t i = 0; i < m_loadToDeck.size(); ++i)
            if (is(m_loadToDeck[i])) {
                if (isOn(m_loadToDeck[i]))
                    onLoadToDeckRequest(int(i) + 1);
                return;
            }
    }
}

void LibrarianController::removeEmptyHistoryLists()
{
    if (!m_librarian)
        return;
    // A session that played nothing leaves no history list behind: only the first device that
    // is still there holds the session lists.
    for (const std::weak_ptr<librarian::Device>& weak : m_librarian->devices()) {
        const std::shared_ptr<librarian::Device> device = weak.lock();
        if (!device)
            continue;
        if (const int code = removeEmptyHistoryListsOf(*device))
            qCWarning(lcDatabase).noquote()
                << "Failed to remove empty history lists on exit. Error code:" << code;
        return;
    }
}

void LibrarianController::setReimportMetaDataOnTrackMoved(bool reimport)
{
    if (reimport == m_reimportMetaDataOnTrackMoved.load())
        return;
    m_reimportMetaDataOnTrackMoved = reimport;
    emit reimportMetaDataOnTrackMovedChanged(reimport);
}

void LibrarianController::onTrackMovedToLibrarian(const librarian::TrackNotification::MovedToLibrarian& moved)
{
    if (!m_reimportMetaDataOnTrackMoved.load() || !m_librarian)
        return;
    const std::shared_ptr<librarian::Track> track = m_librarian->track(moved.resultId);
    if (!track)
        return;
    // A track whose tags were already read into the library keeps what it has.
    if (!track->m_metaDataIntegerFlag11.isNull() && track->m_metaDataIntegerFlag11.value())
        return;
    const qint64 id = moved.resultId;
    QMetaObject::invokeMethod(
        this, [this, id] { reimportTracksMetadata({id}, true); }, Qt::QueuedConnection);
}

void LibrarianController::setSourceViewIndex(int index)
{
    if (index == m_sourceViewIndex)
        return;
    m_sourceViewIndex = index;
    emit sourceViewIndexChanged();
}

void LibrarianController::onSetSelectedIndex(int index)
{
    if (auto* list = qobject_cast<LibrarianCollectionController*>(m_currentCollectionController))
        list->setCurrentIndex(index);
}

void LibrarianController::saveDeckContentToLibrary(const vey::refptr<Property>& request,
                                                   const vey::refptr<Property>& fileName, bool drumDeck)
{
    const QList<QUrl> urls{QUrl::fromLocalFile(textOf(fileName))};
    const auto location = [this](const char* name) {
        const QString folder =
            textOf(stateMap() ? stateMap()->findProperty(QByteArray("/Client/Locations/") + name)
                              : vey::refptr<Property>());
        return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
    };
    auto* job = new AddTracksJob(urls, true, m_librarian, location("ImportedAudioPath"),
                                 location("SamplerSetsPath"), location("DrumDecksPath"));
    job->fileExtensions = m_supportedFileTypeList;
    JobController* jobs = m_jobController.data();
    if (!jobs) {
        delete job;
        return;
    }
    // No second save of the same deck while one runs.
    const vey::refptr<TwoStateTranslator> saving = translatorCast<TwoStateTranslator>(request);
    if (saving)
        saving->setEditable(false);
    const QSharedPointer<JobEndBeacon> beacon = jobs->enqueueJob(
        job, drumDeck ? QStringLiteral("Saving drum deck") : QStringLiteral("Saving clip deck"),
        QString::fromLatin1(JobIconNames::AddTracks), false, false);
    holdUntilDone(beacon, this, [this, saving](JobEndBeacon&) {
        if (saving)
            QMetaObject::invokeMethod(
                this, [saving] { saving->setEditable(true); }, Qt::QueuedConnection);
    });
}

void LibrarianController::updateCurrentCollectionController()
{
    QObject* chosen = m_collectionController.get();
    if (!isPlayerOrConsole(stateMap())) {
        const QString focus = m_focusArea ? selectedEntry(m_focusArea) : QStringLiteral("?");
        if (focus.isEmpty() || focus == QLatin1String("Tracklist") || focus == QLatin1String("Collections"))
            chosen = m_collectionController.get();
        else if (focus == QLatin1String("Prepare"))
            chosen = m_preparelistController.get();
        else
            chosen = nullptr;
    }
    if (chosen == m_currentCollectionController)
        return;
    QObject* previous = m_currentCollectionController;
    emit currentCollectionControllerAboutToChange(previous, chosen);
    m_currentCollectionController = chosen;
    emit currentCollectionControllerChanged(previous, chosen);
}

void LibrarianController::syncModifiedTracks()
{
    JobController* jobs = m_jobController.data();
    if (!jobs || !m_librarian)
        return;
    const QString root = textOf(m_syncModifiedTracksDevice);
    const std::shared_ptr<librarian::Device> device = m_librarian->deviceForRootPath(root.toStdString());
    if (!device)
        return;
    const auto modified =
        m_trackChangeObserver ? m_trackChangeObserver->modifiedTracksOfDevice(device) : std::set<long long>();
    jobs->enqueueJob(
        new SyncModifiedTracksJob(vey::refptr<LibraryControllerLink>(this), m_librarian, device, modified),
        QStringLiteral("Sync modified tracks of %1").arg(QString::fromStdString(device->path())),
        QStringLiteral("SyncModifiedTracks"), true, false);
}

void LibrarianController::onClearStreamingDatabase(const QString& accountLabel)
{
    JobController* jobs = m_jobController.data();
    if (!jobs)
        return;
    auto* job = new EmptyDatabaseJob(vey::refptr<LibraryControllerLink>(this), m_librarian,
                                     vey::refptr<StateMap>(stateMap()), accountLabel);
    holdUntilDone(
        jobs->enqueueJob(job, QStringLiteral("Empty Database"), JobIconNames::Default, true, false), this,
        [this](JobEndBeacon&) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QObject* streaming = m_streamingProviders.data();
                    if (!streaming)
                        return;
                    // The streaming side is not linked in here: reached by name.
                    const QMetaObject* meta = streaming->metaObject();
                    for (const char* member : {"databaseCleared()", "onClearStreamingDatabaseFinished()"}) {
                        if (meta->indexOfMethod(member) >= 0)
                            QMetaObject::invokeMethod(streaming, QByteArray(member).chopped(2).constData());
                    }
                },
                Qt::QueuedConnection);
        });
}

void LibrarianController::onSelectedListPathChanged(const QString& path)
{
    // No sidebar names the collection yet.
    const QString previous = m_selectedListPath;
    m_selectedListPath = QStringLiteral("/") + path;
    emit selectedListPathChanged(previous, m_selectedListPath);
}

void LibrarianController::onLoadToDeckRequest(int deck)
{
    auto* current = qobject_cast<LibrarianCollectionController*>(m_currentCollectionController);
    QObject* streamingList =
        m_streamingProviders
            ? m_streamingProviders->property("streamingCollectionController").value<QObject*>()
            : nullptr;
    QItemSelectionModel* selection =
        current
            ? current->selectionModel()
            : (m_currentCollectionController && m_currentCollectionController == streamingList
                   ? m_currentCollectionController->property("selectionModel").value<QItemSelectionModel*>()
                   : nullptr);
    if (selection && selection->selectedRows().size() == 1) {
        const bool downloading = isOn(deckProperty(deck, "Downloading"));
        const int row = selection->currentIndex().isValid() ? selection->currentIndex().row()
                                                            : selection->selectedRows().first().row();
        if (m_currentCollectionController && m_currentCollectionController == streamingList) {
            bool available = false;
            QMetaObject::invokeMethod(streamingList, "isRowAvailable", Q_RETURN_ARG(bool, available),
                                      Q_ARG(int, row));
            if (available) {
                if (downloading)
                    QMetaObject::invokeMethod(m_streamingProviders, "cancelDownload", Q_ARG(int, deck));
                if (isOn(deckProperty(deck, "PlayState")) &&
                    selectedEntry(m_lockPlayingDeck) == QLatin1String("On"))
                    QMetaObject::invokeMethod(m_streamingProviders, "downloadRejected");
                else
                    QMetaObject::invokeMethod(m_streamingProviders, "getAndLoadTrack", Q_ARG(int, row),
                                              Q_ARG(int, deck), Q_ARG(bool, false));
            }
        } else if (current) {
            if (downloading && m_streamingProviders)
                QMetaObject::invokeMethod(m_streamingProviders, "cancelDownload", Q_ARG(int, deck));
            loadPathToDeck(deck, current->trackPathAt(row), false);
        }
    }
    // The next request is a change again, whatever happened.
    turn(m_loadToDeck[std::size_t(deck - 1)], false);
}

void LibrarianController::loadPathToDeck(int deck, const QString& path, bool)
{
    const vey::refptr<Property> load = deckProperty(deck, "LoadToDeck");
    if (load && load->type() == StateTag::String)
        if (const vey::refptr<Translator> text = translatorOf(load.get()))
            text->setStringValue(path);
}

void LibrarianController::retryLoadToDeck(int deck, int collectionIndex, const QString& path,
                                          bool isPrepareList)
{
    if (path == QLatin1String("Streaming")) {
        if (m_streamingProviders)
            QMetaObject::invokeMethod(m_streamingProviders, "getAndLoadTrack", Q_ARG(int, collectionIndex),
                                      Q_ARG(int, deck), Q_ARG(bool, false));
        return;
    }
    loadPathToDeck(deck, path, isPrepareList);
}

void LibrarianController::onDownloadedTrackProcessed(const QString& path, int deck, bool)
{
    const vey::refptr<Property> play = deckProperty(deck, "Play");
    const vey::refptr<Property> playAfterDownload = deckProperty(deck, "PlayAfterDownload");
    const bool restart = isOn(playAfterDownload);
    if (restart) {
        turn(playAfterDownload, false);
        turn(play, false);
    }
    if (const vey::refptr<Property> name = deckProperty(deck, "Track/TrackName"))
        if (const vey::refptr<Translator> text = translatorOf(name.get()))
            text->setStringValue(path);
    if (restart)
        turn(play, true);
}

void LibrarianController::onLoggedOut(const QString& accountLabel)
{
    if (!m_librarian)
        return;
    for (int deck = 1; deck <= int(configNumberOfDecks(stateMap())); ++deck) {
        const QString path = textOf(deckProperty(deck, "Track/TrackName"));
        if (path.isEmpty())
            continue;
        const std::shared_ptr<librarian::Track> track =
            m_librarian->trackByPathInStreamingDatabase(path.toStdString());
        if (track && streamingAccountLabel(*track) == accountLabel.toStdString())
            turn(deckProperty(deck, "Track/Unload"), true);
    }
}

void LibrarianController::updateStreamingSourceDrive(bool hasSourceDrive)
{
    QObject* providers = m_streamingProviders.data();
    if (!providers)
        return;
    // Its flag is read and written on its own thread.
    QMetaObject::invokeMethod(
        providers,
        [providers, hasSourceDrive] {
            const QVariant stored = providers->property("hasSourceDrive");
            if (!stored.isValid() || stored.toBool() == hasSourceDrive)
                return;
            providers->setProperty("hasSourceDrive", hasSourceDrive);
            if (!hasSourceDrive &&
                providers->metaObject()->indexOfMethod("checkSourceDriveAvailability()") >= 0)
                QMetaObject::invokeMethod(providers, "checkSourceDriveAvailability");
        },
        Qt::AutoConnection);
}

bool LibrarianController::isStreamingTrackLoaded() const
{
    if (!m_streamingProviders)
        return false;
    QStringList downloaded;
    QMetaObject::invokeMethod(m_streamingProviders, "downloadedTrackFiles",
                              Q_RETURN_ARG(QStringList, downloaded));
    for (int deck = 1; deck <= int(configNumberOfDecks(stateMap())); ++deck) {
        const QString path = textOf(deckProperty(deck, "Track/TrackName"));
        if (!path.isEmpty() && downloaded.contains(path))
            return true;
    }
    return false;
}

void LibrarianController::lookUpLoadedTrack(int position)
{
    const QString path = textOf(m_trackNames[std::size_t(position)]);
    if (path.isEmpty())
        return;
    JobController* jobs = m_jobController.data();
    if (jobs && m_librarian) {
        // Decks past the fourth keep no id.
        std::atomic<qint64>* slot =
            position < int(m_loadedTrackIds.size()) ? &m_loadedTrackIds[std::size_t(position)] : nullptr;
        const std::string native = path.toStdString();
        auto* job =
            new LibrarianJob(m_librarian, [slot, native](librarian::Librarian& library, LibrarianJob&) {
                const std::shared_ptr<librarian::Track> track = library.trackByPath(native);
                if (slot)
                    slot->exchange(track ? track->m_id.value() : -1);
            });
        jobs->enqueueJob(job, QStringLiteral("Looking up track in database"),
                         QString::fromLatin1(JobIconNames::Refresh), false, false);
    }
    // A track loaded to a deck stops being previewed.
    if (m_previewPath && textOf(m_previewPath) == path)
        if (const vey::refptr<Translator> preview = translatorOf(m_previewPath.get()))
            preview->setStringValue(QString());
}

void LibrarianController::updateTrackTempo(int position)
{
    JobController* jobs = m_jobController.data();
    if (!jobs || !m_librarian)
        return;
    const QString path = textOf(m_trackNames[std::size_t(position)]);
    if (path.isEmpty())
        return;
    // A drive that is being ejected is not written to.
    const QString ejecting = ejectingDevicePath();
    if (!ejecting.isEmpty() && path.startsWith(ejecting))
        return;
    const vey::refptr<NormalizedFloatTranslator> tempo =
        translatorCast<NormalizedFloatTranslator>(m_originalTempos[std::size_t(position)]);
    if (!tempo)
        return;
    jobs->enqueueJob(new UpdateTrackByFilePathJob(m_librarian, path, double(tempo->unnormalized())),
                     QStringLiteral("Updating track"), QString::fromLatin1(JobIconNames::Default), false,
                     false);
}

void LibrarianController::setSearchConstraint(const QStringList& roles)
{
    m_searchRestraintRoles.clear();
    m_searchRestraintRoles.reserve(roles.size());
    for (const QString& role : roles)
        m_searchRestraintRoles.append(LibrarianCollectionModel::roleOfName(role.toUtf8()));
    applySearchConstraints();
    if (isPlayerOrConsole(stateMap()) && (!m_devicesController || currentDevicePath().isEmpty()))
        return;
    if (m_collectionController)
        m_collectionController->search();
}

void LibrarianController::changeSearchConstraint(const QString& role, bool search)
{
    const int number = LibrarianCollectionModel::roleOfName(role.toUtf8());
    if (search)
        m_searchRestraintRoles.append(number);
    else
        m_searchRestraintRoles.removeAll(number);
    applySearchConstraints();
    if (m_collectionController)
        m_collectionController->search();
}

QStringList LibrarianController::searchConstraintRolesList() const
{
    QStringList names;
    for (const int role : m_searchRestraintRoles)
        names << QString::fromUtf8(AbstractCollectionModel::collectionRoleNames().value(role));
    return names;
}

void LibrarianController::applySearchConstraints()
{
    QList<int> roles = m_searchRestraintRoles;
    if (m_searchAll ? isOn(m_searchAll) : m_searchAllFlag) {
        roles.clear();
        for (int role = AbstractCollectionModel::Song; role < AbstractCollectionModel::End; ++role)
            roles.append(role);
    }
    std::vector<int> columns;
    columns.reserve(std::size_t(roles.size()));
    for (const int role : roles)
        columns.push_back(LibrarianCollectionModel::sortColumnOfRole(role));
    if (m_librarian)
        m_librarian->setSearchCategories(columns);
}

void LibrarianController::updateMetaDataInternal(QList<MetaDataUpdateJob::Track> tracks, int field,
                                                 const QVariant& value)
{
    if (tracks.isEmpty() || !m_jobController || !m_librarian)
        return;
    m_jobController->enqueueJob(
        new MetaDataUpdateJob(m_librarian->fileFactory(), m_librarian, tracks, field, value),
        QStringLiteral("Metadata update"));
}

QString LibrarianController::folderCrateBaseName(const QUrl& url)
{
    QString text = url.isLocalFile()         ? url.toLocalFile()
                   : !url.scheme().isEmpty() ? url.toString()
                                             : url.path();
    if (!QFileInfo(text).isDir())
        return QString();
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        return parts.last();
    return QStorageInfo(text).displayName();
}

QString LibrarianController::freeCrateName(const QString& baseName,
                                           const std::function<bool(const QString&)>& taken)
{
    QString name = baseName;
    for (int suffix = 1; taken && taken(name); ++suffix)
        name = baseName + QStringLiteral(" (%1)").arg(suffix);
    return name;
}

QSharedPointer<JobEndBeacon>
LibrarianController::startAddTracksJob(const QList<QUrl>& urls, const std::shared_ptr<librarian::List>& list,
                                       int insertIndex, LibrarianCollectionController* requester,
                                       bool createListForFolder)
{
    JobController* jobs = m_jobController.data();
    if (!jobs || urls.isEmpty())
        return {};
    const auto location = [this](const char* name) {
        const QString folder =
            textOf(stateMap() ? stateMap()->findProperty(QByteArray("/Client/Locations/") + name)
                              : vey::refptr<Property>());
        return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
    };
    auto* job = new AddTracksJob(urls, true, m_librarian, location("ImportedAudioPath"),
                                 location("SamplerSetsPath"), location("DrumDecksPath"));
    job->fileExtensions = m_supportedFileTypeList;
    if (list && list->isCrate()) {
        // A crate is its path in the databases of the tracks added.
        try {
            job->listPath = librarian::ListPath::split(list->m_path.value());
        } catch (const std::exception&) {
            qCWarning(lcDatabase) << "Unable to add tracks to a crate without a valid path";
        }
    } else if (list) {
        job->setList(list, insertIndex);
    } else if (createListForFolder && urls.size() == 1) {
        const QString base = folderCrateBaseName(urls.first());
        if (!base.isEmpty()) {
            // The names the crates list shows where the user is.
            const ListsController* crates = m_cratesController.get();
            const QModelIndex where = !crates                            ? QModelIndex()
                                      : crates->currentIndex().isValid() ? crates->currentIndex()
                                                                         : crates->rootModelIndex();
            const auto taken = [crates, where](const QString& name) {
                return where.isValid() && crates->containsListWithTitle(QVariant::fromValue(where), name);
            };
            job->listPath = {freeCrateName(base, taken).toStdString()};
        }
    }
    // One import from the file system at a time, whoever asked.
    static ThreadWeaver::ResourceRestrictionPolicy oneImportAtATime(1);
    job->assignQueuePolicy(&oneImportAtATime);
    if (requester)
        requester->beginInserting();
    const QSharedPointer<JobEndBeacon> beacon =
        jobs->enqueueJob(job, QStringLiteral("Import files from filesystem"),
                         QString::fromLatin1(JobIconNames::AddTracks), true, false);
    if (requester) {
        const QPointer<LibrarianCollectionController> receiver(requester);
        holdUntilDone(beacon, requester, [receiver](JobEndBeacon&) {
            QMetaObject::invokeMethod(
                receiver.data(),
                [receiver] {
                    if (!receiver)
                        return;
                    receiver->endInserting();
                    // Results cached before the addition lack its tracks.
                    receiver->clearTrackCollectionCache();
                    receiver->restartLastCollectionJob();
                },
                Qt::QueuedConnection);
        });
    }
    return beacon;
}

void LibrarianController::importTracks(QVector<qint64> universalIdsOfTracks,
                                       std::vector<std::string> listPath, int listType,
                                       QString devicePathOfList)
{
    JobController* jobs = m_jobController.data();
    if (!jobs || universalIdsOfTracks.isEmpty())
        return;
    std::vector<long long> ids(universalIdsOfTracks.begin(), universalIdsOfTracks.end());
    auto* job = new ImportTracksJob(ids, m_librarian);
    job->setListPath(std::move(listPath));
    job->setListType(listType);
    job->setDevicePath(devicePathOfList);
    static ThreadWeaver::ResourceRestrictionPolicy oneImportAtATime(1);
    job->assignQueuePolicy(&oneImportAtATime);
    const QPointer<LibrarianCollectionController> list(m_collectionController.get());
    if (list)
        list->beginInserting();
    const QSharedPointer<JobEndBeacon> beacon = jobs->enqueueJob(
        job, QStringLiteral("Import tracks"), QString::fromLatin1(JobIconNames::AddTracks), true, false);
    const QVector<int64_t> imported(ids.begin(), ids.end());
    holdUntilDone(beacon, this, [this, list, imported, listType](JobEndBeacon&) {
        QMetaObject::invokeMethod(
            this,
            [this, list, imported, listType] {
                if (list)
                    list->endInserting();
                // The tree of the list imported into shows its new track count.
                if (listType == librarian::EListType::Crate && m_cratesController)
                    m_cratesController->refreshModel();
                if (listType == librarian::EListType::Playlist && m_playlistsController)
                    m_playlistsController->refreshModel();
                if ((listType == librarian::EListType::Playlist || listType == 5) && m_ravudedoController)
                    m_ravudedoController->refreshModel();
                AnalysisHelper(stateMap().get()).addTracks(imported);
            },
            Qt::QueuedConnection);
    });
}

void LibrarianController::addTracksToList(const QStringList& listPath, const QStringList& ids,
                                          bool fileSource, int type)
{
    if (listPath.size() < 2) {
        qWarning()
            << "void LibrarianController::addTracksToList(const QStringList&, const QStringList&, bool, int)"
            << "Destination path too short.";
        return;
    }
    const QString device = listPath.first();
    std::vector<std::string> path;
    for (int i = 1; i < listPath.size(); ++i)
        path.push_back(listPath.at(i).toStdString());
    if (fileSource) {
        // Without a validity test: an entry that is no number becomes 0.
        QVector<qint64> trackIds;
        for (const QString& text : ids)
            trackIds << text.toLongLong();
        if (m_packingController)
            m_packingController->enqueuePackingJob(
                makeImportTrackIdsToListJob(m_librarian, this, type, 1, device, trackIds, path,
                                            vey::refptr<StateMap>(stateMap())),
                QStringLiteral("Packing files to %1")
                    .arg(QString::fromStdString(decodePrivateUseCharacters(device.toStdString()))),
                QString::fromLatin1(JobIconNames::PackCrates));
        return;
    }
    std::vector<long long> trackIds;
    for (const QString& text : ids) {
        bool number = false;
        const long long id = text.toLongLong(&number);
        if (number)
            trackIds.push_back(id);
    }
    JobController* jobs = m_jobController.data();
    if (!jobs || trackIds.empty())
        return;
    auto* job = new AddTracksByUniversalIdsToListJob(type, std::move(trackIds), std::move(path), m_librarian);
    job->setDevicePath(device);
    jobs->enqueueJob(job, QStringLiteral("Adding tracks to list"),
                     QString::fromLatin1(JobIconNames::AddTracks), true, false);
}

ImportUniversalTrackIdsToListJob* LibrarianController::makeImportTrackIdsToListJob(
    const std::shared_ptr<librarian::Librarian>& librarian, LibrarianController* controller, int listType,
    int databaseType, const QString& destinationDevice, const QVector<qint64>& ids,
    const std::vector<std::string>& listPath, const vey::refptr<StateMap>& stateMap)
{
    auto* job = new ImportUniversalTrackIdsToListJob(librarian, controller, listType, databaseType,
                                                     destinationDevice, listPath, stateMap);
    job->setTrackIds(ids);
    return job;
}

void LibrarianController::cleanupDatabases()
{
    if (m_isCleanupDatabasesInProgress)
        return;
    m_isCleanupDatabasesInProgress = true;
    emit isCleanupDatabasesInProgressChanged();
    const std::weak_ptr<librarian::Librarian> library = m_librarian;
    const QPointer<LibrarianController> self(this);
    QtConcurrent::run(serialThreadPool(), [library, self] {
        const bool clean = libraryTasks::cleanUpDatabases(library);
        QMetaObject::invokeMethod(
            self.data(),
            [self, clean] {
                if (self)
                    self->onCleanupDatabasesInParallelFinished(clean);
            },
            Qt::QueuedConnection);
    });
}

void LibrarianController::onCleanupDatabasesInParallelFinished(bool wasSuccessful)
{
    if (m_isCleanupDatabasesInProgress) {
        m_isCleanupDatabasesInProgress = false;
        emit isCleanupDatabasesInProgressChanged();
    }
    if (!wasSuccessful) {
        qWarning() << "Failure while optimizing databases";
        emit failureWhileOptimizingDatabases();
    }
}
