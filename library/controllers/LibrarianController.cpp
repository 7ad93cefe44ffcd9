#include "controllers/LibrarianController.h"

#include "analysis/AnalysisController.h"
#include "analysis/AnalysisQueue.h"
#include "controllers/DevicesController.h"
#include "deck/track/ITrackData.h"
#include "host/veyDeviceManager.h"
#include "jobs/JobController.h"
#include "jobs/MetaDataUpdateJob.h"
#include "jobs/ReimportTrackMetadataJob.h"
#include "library/Device.h"
#include "library/Librarian.h"
#include "library/Notifications.h"
#include "models/DeviceModel.h"
#include "nfs/veyNfs.h"
#include "statetree/StateMap.h"
#include "tasks/LibraryTasks.h"
#include "translators/StringListTranslator.h"
#include "util/ConfigAccessors.h"
#include "util/LoggingCategories.h"

#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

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
                                         const vey::refptr<veyNfs>& remoteFiles)
    : QObject(nullptr), RefcountedStateNode(parent, "Librarian", stateMap),
      m_trackDataFactory(trackDataFactory), m_librarian(std::move(librarian)), m_jobController(jobController),
      m_libraryFolder(libraryFolder), m_memoryGiB(memoryGiB), m_deviceManager(deviceManager),
      m_remoteFiles(remoteFiles)
{
    m_thread.setObjectName(QStringLiteral("Librarian Thread"));
    m_historyListListener = std::make_shared<HistoryListSignal>(this);
    if (stateMap) {
        if (const unsigned decks = configNumberOfDecks(stateMap))
            m_numberOfDecks = int(decks);
    }

    // The drives mounted now, then every later plug and unplug.
    if (deviceManager)
        attachHotPlugger(deviceManager->hotPlugger());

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
        }
    }

    m_analysisController = vey::makeRefcounted<AnalysisController>(
        this, stateMap, m_trackDataFactory, m_librarian, timer,
        m_memoryGiB > 0 ? m_memoryGiB : AnalysisController::defaultMaxTracksInProgress(),
        QPointer<JobController>(m_jobController));
    // The shut-down's stop reaches the queue on its own thread.
    connect(this, &LibrarianController::stopAnalysis, m_analysisController->queue().get(),
            &AnalysisQueue::stopAnalysis);

    // Made counted: the state tree reaches its observers through weak references.
    m_devicesController =
        vey::makeRefcounted<DevicesController>(this, stateMap, this, m_librarian, m_remoteFiles);
    connect(
        m_devicesController.get(), &DevicesController::deviceRemoved, m_devicesController.get(),
        [](const QString& path) { qDebug() << "REMOVED" << path; }, Qt::DirectConnection);

    // This session's history list, in the current device's library.
    if (m_librarian) {
        const QString title = sessionHistoryListTitle(QDateTime::currentSecsSinceEpoch());
        if (const int code = m_librarian->createListInCurrentDevice(title.toStdString()))
            qCWarning(lcDatabase) << "Failed to create history list for current session. Error code:" << code;
    }
}

LibrarianController::~LibrarianController()
{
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
    m_thread.quit();
    m_thread.wait();
}

vey::refptr<LibrarianController> LibrarianController::create(
    vey::INode* parent, const vey::refptr<StateMap>& stateMap,
    const vey::refptr<ITrackDataFactory>& trackDataFactory, const vey::refptr<TesselTimer>& timer,
    std::shared_ptr<librarian::Librarian> librarian, JobController* jobController,
    const QString& libraryFolder, int memoryGiB, const vey::refptr<veyDeviceManager>& deviceManager,
    const vey::refptr<veyNfs>& remoteFiles)
{
    return vey::makeRefcounted<LibrarianController>(parent, stateMap, trackDataFactory, timer,
                                                    std::move(librarian), jobController, libraryFolder,
                                                    memoryGiB, deviceManager, remoteFiles);
}

void LibrarianController::startThread(QThread::Priority priority)
{
    m_thread.start(priority);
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
    if (hotPlugger)
        hotPlugger->addObserver(this);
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
    if (!onOwnThread()) {
        bool released = false;
        QMetaObject::invokeMethod(
            this, [this, path, &released] { released = releaseDevice(path); }, Qt::BlockingQueuedConnection);
        return released;
    }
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
    const QStringList devices = listStorageDevices(hotPlugger().get());
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_storageDevices = devices;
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
        // Until a device search worker exists the list follows the mounts directly.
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
    if (m_devicesController)
        m_devicesController->setDeviceMigrating(path, false, true);
    emit migrationFinished(path, migrated);
    handleDeviceChange();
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
    return plugger ? plugger->deviceNameForPath(path) : QString();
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
    m_jobController->enqueueJob(job, QStringLiteral("Reimport track metadata"));
}
