// The drives: the hot-plugger's mounts, the library opened on the internal storage,
// registering and releasing drives, the device search, migrations and databases that
// are corrupted or incompatible.

#include "library/controllers/LibrarianController.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/RekordBoxImportJobController.h"
#include "library/controllers/SeratoController.h"
#include "library/import/RekordboxExportFile.h"
#include "library/jobs/JobController.h"
#include "library/jobs/RemoveTracksFromFilesystemDatabaseJob.h"
#include "library/jobs/StreamingResetDatabaseJob.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "library/models/DeviceModel.h"
#include "core/statetree/StateMap.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SysRoot.h"
#include "core/thread/ThreadHop.h"
#include "network/controllers/BroadcastController.h"
#include "network/nfs/NfsPath.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsRootDirectory.h"
#include "library/controllers/RemoteLibrarianObserver.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <limits>

namespace {

// Empty when the notification carries no device, so the handlers need no null check of their own.
QString rootPathOf(const librarian::DeviceNotification::Base& notification)
{
    return notification.device ? QString::fromStdString(notification.device->path()) : QString();
}

} // namespace

QStringList listStorageDevices(veyDeviceHotPlugger* hotPlugger)
{
    return hotPlugger ? hotPlugger->mountedRoots() : QStringList();
}

void LibrarianController::startThread(QThread::Priority priority)
{
    // The first search was asked for by the GUI's skin load and waits for the thread.
    m_thread.start(priority);
}

void LibrarianController::onSearchForNewDevicesFinished(
    std::vector<std::shared_ptr<librarian::Device>> newDevices)
{
    if (m_devicesController && !newDevices.empty())
        m_devicesController->upgradeDatabasesOfNewDevices(newDevices);
}

// The counted reference is taken under the lock, so the caller's hot-plugger stays alive even if
// attachHotPlugger() replaces it meanwhile.
vey::refptr<veyDeviceHotPlugger> LibrarianController::hotPlugger() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_hotPlugger;
}

// Only the exchange is done under the lock. The calls that follow must stay outside it, because
// refreshStorageDevices() takes the same mutex and a std::mutex cannot be locked twice by one
// thread.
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
        // Observing starts after the internal storage is entered, so that mount is not reported
        // back here as a new drive. The refresh below picks it up instead.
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

// Acts on a change of the flag only: a repeated value neither reaches the jobs nor emits the
// signal until the flag has gone back.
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

// Lets go of a drive in a fixed order: its share ends, its databases are released, the Librarian
// drops it, and then the removal is announced. True means that the Librarian no longer holds the
// drive.
bool LibrarianController::releaseDevice(const QString& path)
{
    // Runs on the calling thread, an ejection job's as a rule: the device and the Librarian
    // guard themselves, and the removal reaches this controller's thread as a queued
    // notification. Waiting for that thread here blocked it for the release and deadlocked
    // whenever it was itself waiting for the job.
    qint64 age = 0;
    // Asked before anything is let go, so a refused ejection leaves the drive fully in use.
    if (m_remoteLibrarianObserver && m_remoteLibrarianObserver->isRemoteEjectionInProgress(&age)) {
        qCWarning(lcDatabase).nospace()
            << "Rejecting ejection request, because there is a remote device ejection in progress (started "
            << age << "ms ago).";
        return false;
    }
    removeDeviceFromNfs(path);
    QString root = path;
    root.replace(QLatin1String("/net:/"), QLatin1String("net://"));
    stopUsageOfDevice(root);
    if (!m_librarian)
        return false;
    const std::string native = path.toStdString();
    // Taken before the removal, so the device is still at hand for the notification that follows
    // it.
    const std::shared_ptr<librarian::Device> device = m_librarian->deviceForPath(native);
    if (!m_librarian->removeDeviceForPath(native)) {
        qCWarning(lcDatabase) << "Failed to remove device from Librarian. Path of device:" << path;
        return false;
    }
    if (device)
        m_librarian->notifyDeviceRemoved(device);
    return true;
}

// The databases are released on the calling thread before anything else, so an ejection does not
// wait for the controller's thread to have them closed. The broadcast and the end of the share are
// left to that thread.
void LibrarianController::stopUsageOfDevice(const QString& path)
{
    if (m_librarian)
        if (const std::shared_ptr<librarian::Device> device = m_librarian->deviceForPath(path.toStdString()))
            device->releaseDatabases();
    // A network drive belongs to another player, so its ejection is neither announced nor unshared
    // from here.
    if (isNfsPath(path))
        return;
    // The hot-plugger's name is taken now: the unmount that follows the release forgets it.
    // The device model and the sharing service's blocked drives belong to this thread.
    runOnThreadOf(this, [this, path, mountedName = deviceNameForPath(path)] {
        // The broadcaster is held weakly and may be gone already; the share is ended either way.
        if (const vey::refptr<BroadcastController> broadcast = m_broadcast.lock()) {
            const QString name = ejectedDeviceName(path, mountedName);
            if (!name.isEmpty()) {
                broadcast->sendBroadcast(QStringLiteral("engine.device.ejected"),
                                         QJsonObject{{QStringLiteral("deviceName"), name}});
                qCDebug(lcDatabase) << "Send broadcast for the ejection of" << name;
            }
        }
        if (m_remoteFiles)
            m_remoteFiles->unmountDirectory(QUrl::fromLocalFile(path));
    });
}

// A drive with a row in the model gets that row's short name, even an empty one, which is why the
// callers test the result. Without a row the mounted name is used, and an empty one becomes
// "(Unknown)".
QString LibrarianController::ejectedDeviceName(const QString& path, const QString& mountedName) const
{
    // The name the drive is shared under, which the other players know it by.
    if (m_devicesController) {
        const QModelIndex row = m_devicesController->deviceModel().indexOfDevicePath(path);
        if (row.isValid())
            return row.data(DeviceModelRoles::ShortName).toString();
    }
    return mountedName.isEmpty() ? QStringLiteral("(Unknown)") : mountedName;
}

void LibrarianController::removeDeviceFromNfs(const QString& path)
{
    // A true from hopToThreadOf() means the call was passed to the controller's thread, where this
    // method runs again from the top. The tests before it spare network drives and a missing
    // service that hop.
    if (isNfsPath(path) || !m_remoteFiles || hopToThreadOf(this, [this, path] { removeDeviceFromNfs(path); }))
        return;
    m_remoteFiles->unmountDirectory(QUrl::fromLocalFile(path));
}

// Ends a drive's share and remembers in the blocked map whether it had one, which
// allowDeviceForNfs() needs to restore the earlier state.
void LibrarianController::blockDeviceForNfs(const QString& path)
{
    if (isNfsPath(path) || !m_remoteFiles || hopToThreadOf(this, [this, path] { blockDeviceForNfs(path); }))
        return;
    const QUrl url = QUrl::fromLocalFile(path);
    // A reference to the service's own map, so the edits below take effect there directly.
    QMap<QUrl, bool>& blocked = m_remoteFiles->blockedShares();
    // Unmounted before it is entered: the service keeps a blocked drive's unmount to itself.
    bool shared = false;
    // Blocking twice must not lose the memory of the share. The first call finds the drive mounted
    // and stores true; the second finds it unmounted, but the stored true makes it store true
    // again.
    if (m_remoteFiles->rootDirectory()->isDirectoryMounted(url) || blocked.value(url, false)) {
        blocked.remove(url);
        m_remoteFiles->unmountDirectory(url);
        shared = true;
    }
    blocked.insert(url, shared);
}

// Undoes blockDeviceForNfs(). A drive that was not blocked is left alone, and one that was not
// shared when it was blocked only loses its entry.
void LibrarianController::allowDeviceForNfs(const QString& path)
{
    if (isNfsPath(path) || !m_remoteFiles || hopToThreadOf(this, [this, path] { allowDeviceForNfs(path); }))
        return;
    const QUrl url = QUrl::fromLocalFile(path);
    QMap<QUrl, bool>& blocked = m_remoteFiles->blockedShares();
    const auto entry = blocked.find(url);
    if (entry == blocked.end())
        return;
    // Copied first, since erasing the entry invalidates the iterator.
    const bool shared = entry.value();
    blocked.erase(entry);
    if (!shared)
        return;
    const vey::refptr<veyDeviceHotPlugger> plugger = hotPlugger();
    QString name = ejectedDeviceName(path, deviceNameForPath(path));
    if (name.isEmpty())
        name = QStringLiteral("(Unknown)");
    // FAT32 keeps a file's size in 32 bits, so a file on it cannot exceed 4294967295 bytes, which
    // is 2^32 - 1. Other drives, and any drive while there is no hot-plugger, get no practical
    // limit.
    const int64_t limit = plugger && plugger->fileSystemFlagForPath(path) == veyDeviceHotPlugger::FAT32
                              ? int64_t(4294967295LL)
                              : std::numeric_limits<int64_t>::max();
    m_remoteFiles->mountDirectory(url, name, limit);
}

// The list is gathered before the lock is taken, because hotPlugger() locks the same mutex. The
// internal storage is added when the hot-plugger does not list it, so it is present even with no
// hot-plugger at all.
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
        // With a library already open there is only its root to learn, and only a default device
        // counts as the internal storage.
        if (const std::shared_ptr<librarian::Device> current = m_librarian->currentDevice())
            if (current->isDefault())
                m_internalStorageRoot = QString::fromStdString(current->path());
        return;
    }
    // A run under QM25_SYSROOT keeps everything it writes inside that folder.
    const QString root = vey::sysRoot();
    const QString folder = QDir::cleanPath(m_libraryFolder);
    // The slash keeps a sibling out: with the root "/tmp/rig", the folder "/tmp/rig2" does not
    // pass. Cleaning the path beforehand resolves any ".." that would defeat the comparison.
    if (!root.isEmpty() && !folder.startsWith(root + QLatin1Char('/'))) {
        qCWarning(lcDatabase) << "Not opening the library outside the device folder" << root << ":" << folder;
        return;
    }
    // A player upgrades its drives without asking; elsewhere the user is asked.
    try {
        // A failure to open is logged and ends here, leaving the internal storage's root as it
        // was.
        m_librarian->addDefaultDevice(folder.toStdString(), migrationAcceptance());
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

// Brings the storage list, the device model and the trees up to date, in that order. Calls from
// other threads are queued by name, so the method must stay known to Qt's meta-object system.
void LibrarianController::handleDeviceChange()
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, "handleDeviceChange", Qt::QueuedConnection);
        return;
    }
    refreshStorageDevices();
    // The property, the selection and the signal follow only if the model's rows really changed.
    // The trees are refreshed in any case, since the library can gain a drive whose mount was
    // already listed.
    if (m_devicesController && m_devicesController->deviceModel().syncLocalDevices()) {
        m_devicesController->updateDeviceListProperty();
        m_devicesController->refreshSelectedDevice();
        emit devicesChanged();
    }
    // The trees show one row per drive of the library.
    refreshListsControllers();
}

// Reports may come on any thread; the type and a copy of the path are carried over to the
// controller's own.
void LibrarianController::notifyDeviceChanged(veyDeviceHotPluggerObserver::NotificationType type,
                                              const QString& path)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, type, path] { notifyDeviceChanged(type, path); }, Qt::QueuedConnection);
        return;
    }
    if (type == NOTIFY_STORAGE_DEVICE_ADDED) {
        // Renewed before the signal, so a receiver that reads storageDevices() finds the new
        // mount.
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

// m_deviceMutex makes the added, removed and migrated notifications take turns. On a foreign
// thread handleDeviceChange() merely queues itself, so the lock is held briefly.
void LibrarianController::onDeviceAdded(const librarian::DeviceNotification::Added&)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    handleDeviceChange();
}

void LibrarianController::onDeviceRemoved(const librarian::DeviceNotification::Removed& notification)
{
    const QString path = rootPathOf(notification);
    // The removal this controller posts itself comes back here at once, on its own thread and
    // under no lock of ours: the run that posted it does the rest.
    if (onOwnThread() && !m_removingDevicePath.isEmpty() && m_removingDevicePath == path)
        return;
    // Locked only after the early return above. handleDeviceRemoval() can be running under this
    // very lock when its own notification comes back, and locking again on the same thread would
    // deadlock.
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
    // The path is copied out because the notification is a reference that a queued call may
    // outlive.
    const QString path = rootPathOf(notification);
    QMetaObject::invokeMethod(
        this, [this, path] { handleMigrationStart(path); },
        onOwnThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void LibrarianController::onMigrated(const librarian::DeviceNotification::Migrated& notification)
{
    const QString path = rootPathOf(notification);
    // Copied for the same reason as the path: the queued call must not touch the notification.
    const bool migrated = notification.success;
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    QMetaObject::invokeMethod(
        this, [this, path, migrated] { handleMigrationEnd(path, migrated); },
        onOwnThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

// Cleans up after a drive, whether it was unmounted or removed from the Librarian. After
// releaseDevice() the Librarian no longer finds the device, so the block that removes it is passed
// over and the rest still runs.
void LibrarianController::handleDeviceRemoval(const QString& path)
{
    if (JobController* jobs = m_jobController.data())
        jobs->enqueueJob(new RemoveTracksFromFilesystemDatabaseJob(m_librarian, path),
                         QStringLiteral("Removing tracks of %1 from filesystem database").arg(path));
    // A drive pulled out without an ejection is still held by the library.
    if (m_librarian) {
        const std::string root = path.toStdString();
        if (const std::shared_ptr<librarian::Device> device = m_librarian->deviceForPath(root)) {
            if (m_librarian->removeDeviceForPath(root)) {
                // Set only while the notification is being delivered. If it stayed set, a later
                // removal of the same drive would be mistaken for this one and ignored.
                m_removingDevicePath = path;
                m_librarian->notifyDeviceRemoved(device);
                m_removingDevicePath.clear();
            }
        }
    }
    // A drive that is gone must not stay in what corruptedDevicePaths() returns.
    m_corruptedDevicePaths.removeAll(path);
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

// Clears the migrating state first, then decides what the drive needs next: an import, a selection
// or a mirrored collection. This runs for failed migrations too, with migrated false.
void LibrarianController::handleMigrationEnd(const QString& path, bool migrated)
{
    if (m_devicesController) {
        m_devicesController->setDeviceMigrating(path, false, true);
        const QModelIndex row = m_devicesController->deviceModel().indexOfDevicePath(path);
        // A drive without a row counts as not local, just like a network drive, so it is neither
        // imported from nor selected.
        const bool local =
            row.isValid() && row.data(DeviceModelRoles::Type).toInt() != DeviceModelRoles::NetworkDriveType;
        // Selection is left out only when an import was actually requested. A failed migration
        // skips the request and goes straight to selection; a successful one with nothing to
        // import ends there as well.
        if (local && !(migrated && requestDeviceExportImport(path)))
            m_devicesController->triggerDeviceAutoSelection();
        // A drive that brings another DJ program's collection has it mirrored.
        if (local && migrated && m_seratoController &&
            QFileInfo(QDir(path).filePath(QStringLiteral("_Serato_/database V2"))).isFile())
            m_seratoController->updateDatabase();
    }
    // Files downloaded in an earlier run are gone or stale: the drive's streaming tracks
    // start without them.
    if (migrated && m_jobController && m_librarian)
        m_jobController->enqueueJob(new StreamingResetDatabaseJob(m_librarian, path.toStdString()),
                                    QStringLiteral("Resetting Streaming database"));
    emit migrationFinished(path, migrated);
    handleDeviceChange();
}

// True only if an import was requested. The drive must be writable, present as a folder and hold
// an export, and the import controller must find that the export changed.
bool LibrarianController::requestDeviceExportImport(const QString& path)
{
    if (!m_rekordBoxImportJobController || !m_devicesController)
        return false;
    const QModelIndex row = m_devicesController->deviceModel().indexOfDevicePath(path);
    // A drive without a row gives an empty value here, which reads as not read-only, so the folder
    // and the export decide.
    if (row.data(DeviceModelRoles::ReadOnly).toBool() || !QFileInfo(path).isDir() ||
        RekordboxExportFile(path).exportPath().isEmpty())
        return false;
    return m_rekordBoxImportJobController->requestImportIfChanged(path);
}

void LibrarianController::onRekordBoxImportFinished(const QString& drivePath)
{
    if (!isPlayerOrConsole(stateMap()) || !m_cratesController || !m_devicesController)
        return;
    // The user may have moved to another drive during the import; the crates are then left where
    // they are.
    if (m_devicesController->currentDevicePath() == drivePath)
        m_cratesController->selectRoot();
}

// Unlike ejectedDeviceName(), this answers an unknown drive with an empty name.
QString LibrarianController::deviceName(const QString& path) const
{
    if (!m_devicesController)
        return QString();
    const QModelIndex row = m_devicesController->deviceModel().indexOfDevicePath(path);
    return row.isValid() ? row.data(DeviceModelRoles::ShortName).toString() : QString();
}

// A corrupted drive goes into two lists. One is kept for corruptedDevicePaths() from the start;
// the other holds back the signal until startCorruptedDatabaseNotifications() has been called. The
// captured pointer keeps the device alive across the change of thread.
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
    // Locked only after the signal, so a receiver that calls corruptedDevicePaths() from its
    // handler does not deadlock.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_corruptedDevicePaths.contains(path))
        m_corruptedDevicePaths << path;
}

QStringList LibrarianController::corruptedDevicePaths() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_corruptedDevicePaths;
}

// The hot-plugger's name comes first, with the internal storage as fallback. With the root
// "/data", the path "/data/Music" gives "Internal Storage", while "/database" gives an empty name
// because the slash is part of the comparison.
QString LibrarianController::deviceNameForPath(const QString& path) const
{
    const vey::refptr<veyDeviceHotPlugger> plugger = hotPlugger();
    const QString name = plugger ? plugger->deviceNameForPath(path) : QString();
    if (name.isEmpty() && !m_internalStorageRoot.isEmpty() &&
        (path == m_internalStorageRoot || path.startsWith(m_internalStorageRoot + QLatin1Char('/'))))
        return internalStorageName();
    return name;
}

// A folder that does not exist counts as read-only, as nothing can be written to it.
bool LibrarianController::isPathReadOnly(const QString& path) const
{
    const QFileInfo folder(path);
    return !folder.isDir() || !folder.isWritable();
}

void LibrarianController::startCorruptedDatabaseNotifications()
{
    // Set before the loop, so a corruption found while the held-back ones are reported is
    // announced directly.
    m_corruptionNotificationsStarted = true;
    // The exchange empties the member before the first signal goes out, so each path is reported
    // once and the loop walks a list that no receiver can change.
    for (const QString& path : std::exchange(m_pendingCorruptedPaths, QStringList())) {
        if (m_devicesController)
            m_devicesController->deviceModel().setCorrupted(path, true);
        emit corruptedDevicePathChanged(path, deviceName(path));
    }
}

// An incompatible database is announced at once, with no holding back as for corrupted ones. The
// device is captured by shared pointer so that it survives the wait for the controller's thread.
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
