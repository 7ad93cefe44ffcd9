/*
 * Keeps a flat list of local and network drives as an item model, one ModelItem per drive under an
 * invisible root. syncLocalDevices compares the rows with the mounted paths of the device list
 * source, then starts a network search. That search runs on a pool thread, touches no rows and
 * queues its result to onNetworkDrivesChanged, which updates the network rows. The methods that
 * insert or remove rows hold m_deviceMutex; the directories watched by the searches are guarded by
 * m_networkSearchMutex. The role setters at the end find a row by its path, in the model's own
 * thread.
 */
#include "library/models/DeviceModel.h"

#include "library/controllers/LibrarianController.h"
#include "devices/hotplug/UDisksDeviceWithMountCache.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "library/models/DeviceListSource.h"
#include "library/models/ModelItem.h"
#include "network/nfs/NfsPath.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsHost.h"
#include "core/statetree/Translator.h"
#include "core/thread/HandOver.h"
#include "core/thread/ThreadHop.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <QThread>
#include <QtConcurrent>

namespace {

const QHash<int, QByteArray>& roleNameTable()
{
    using namespace DeviceModelRoles;
    // Built on the first call and kept for the life of the program; roleNames hands out cheap,
    // implicitly shared copies of it.
    static const QHash<int, QByteArray> names{
        {ShortName, "shortName"},
        {Path, "path"},
        {Type, "type"},
        {Identifier, "identifier"},
        {ReadOnly, "readOnly"},
        {HasModifiedTracks, "hasModifiedTracks"},
        {IsMountable, "isMountable"},
        {FileSystemType, "fileSystemType"},
        {IsMigrating, "isMigrating"},
        {IsCheckingUnanalyzedTracks, "isCheckingUnanalyzedTracks"},
        {IsMigrated, "isMigrated"},
        {MigrationProgress, "migrationProgress"},
        {FileSizeLimit, "FileSizeLimit"},
        {IsEjectable, "isEjectable"},
        {IsLocal, "isLocal"},
        {DeviceSlot, "deviceSlot"},
        {IsSupported, "isSupported"},
        {IsCXCompatible, "isCXCompatible"},
        {IsCorrupted, "isCorrupted"},
        {IsStructureCreated, "isStructureCreated"},
        {IsIncompatible, "isIncompatible"},
    };
    return names;
}

} // namespace

// The librarian and the remote files are held weakly, so each use has to lock them and cope with
// their being gone. Whether this is a player or console is worked out once here; without a state
// map it is false, and network searches then find nothing.
DeviceModel::DeviceModel(std::shared_ptr<librarian::Librarian> librarian,
                         LibrarianController* librarianController, const vey::refptr<StateMap>& stateMap,
                         const vey::refptr<veyNfs>& remoteFiles)
    : m_librarian(std::move(librarian)), m_librarianController(librarianController),
      m_root(std::make_unique<ModelItem>(
          QMap<int, QVariant>{{DeviceModelRoles::ShortName, QStringLiteral("root")},
                              {DeviceModelRoles::Path, QStringLiteral("root")},
                              {DeviceModelRoles::Type, QStringLiteral("/")}})),
      m_stateMap(stateMap), m_remoteFiles(remoteFiles),
      m_playerOrConsole(stateMap && isPlayerOrConsole(stateMap.get()))
{
    // Qt copies the arguments of queued signals through the meta-type system, so these types must
    // be registered before the first such delivery.
    qRegisterMetaType<QList<HostInfo>>("QList<HostInfo>");
    qRegisterMetaType<vey::refptr<veyNfsDirectory>>("vey::refptr<veyNfsDirectory>");
    if (remoteFiles)
        connect(remoteFiles.get(), &veyNfs::hostsChanged, this, &DeviceModel::updateNetworkDrives);
    // A search asks for a retry from its pool thread, but a QTimer may only be started in its own
    // thread. Going through a signal lets Qt queue the start there. Starting a running timer
    // restarts it, so several failed searches close together lead to one retry, a second after the
    // last request.
    connect(this, &DeviceModel::delayStartNetworkDriveUpdate, &m_updateTimer, qOverload<>(&QTimer::start));
    connect(&m_updateTimer, &QTimer::timeout, this, &DeviceModel::updateNetworkDrives);
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(1000);
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (library && library->notifier())
        library->notifier()->subscribe<librarian::DeviceMigrationNotification::Progress>(
            this, &DeviceModel::onDeviceMigrationProgress);
}

// The searches use a plain pointer to this model, so its members must not go before they have
// finished. This can block for a while, since a search may wait up to five seconds for each
// directory. Results still queued for the model are dropped by Qt when the object is destroyed.
DeviceModel::~DeviceModel()
{
    unsubscribeAll();
    waitForSearches();
}

void DeviceModel::waitForSearches()
{
    m_searches.waitForFinished();
    vey::handOverTaken(&m_searches);
}

QModelIndex DeviceModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks the row and column against rowCount and columnCount, so negative or too
    // large values end here. The resulting index carries the item's pointer, which is how the
    // other methods get back from an index to its item.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (parent.isValid()) {
        const ModelItem* item = ModelItem::fromIndex(parent, m_root.get());
        ModelItem* child = item ? item->childIfExists(row) : nullptr;
        return child ? createIndex(row, column, child) : QModelIndex();
    }
    return createIndex(row, column, m_root->childIfExists(row));
}

QModelIndex DeviceModel::parent(const QModelIndex& index) const
{
    const ModelItem* item = ModelItem::fromIndex(index, m_root.get());
    ModelItem* parentItem = item ? item->parent() : nullptr;
    // The root has no index of its own: the invalid index stands for it, so children of the root
    // report an invalid parent.
    if (!parentItem || parentItem == m_root.get())
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int DeviceModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root->childCount();
    const ModelItem* item = ModelItem::fromIndex(parent, m_root.get());
    return item ? item->childCount() : 0;
}

int DeviceModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool DeviceModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return false;
    const ModelItem* item = ModelItem::fromIndex(parent, m_root.get());
    return item && item->childCount() > 0;
}

QVariant DeviceModel::data(const QModelIndex& index, int role) const
{
    const ModelItem* item = index.isValid() ? ModelItem::fromIndex(index, m_root.get()) : nullptr;
    // An invalid index or a role from Last upwards yields an empty string, not an invalid
    // QVariant. Callers therefore cannot use isValid to tell a missing row from an empty value.
    if (!item || role >= DeviceModelRoles::Last)
        return QVariant(QString());
    return item->data(role);
}

bool DeviceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ModelItem* item = index.isValid() ? ModelItem::fromIndex(index, m_root.get()) : nullptr;
    if (!item || role >= DeviceModelRoles::Last)
        return false;
    item->setData(role, value);
    // The changed role is named so that listeners can ignore what does not concern them;
    // DeviceFilterModel filters again only if one of its criteria uses that role. The row keeps
    // its position whatever role is written.
    emit dataChanged(index, index, {role});
    return true;
}

bool DeviceModel::canFetchMore(const QModelIndex&) const
{
    return false;
}

QHash<int, QByteArray> DeviceModel::roleNames() const
{
    return roleNameTable();
}

// Finds the row that keeps local devices first and network drives last, each group by name
// regardless of case. With local Alpha and Gamma in rows 0 and 1 and network drive Disk in row 2,
// a local "beta" gets row 1, a local "zeta" stops at the first network drive and gets row 2, and a
// network "alpha" skips both local rows and also gets row 2. An equal name goes after the existing
// one, because the comparison is strict.
int DeviceModel::insertionRow(const ModelItem* parent, const QString& shortName, int type) const
{
    if (!parent)
        return 0;
    const QString name = shortName.toUpper();
    for (int i = 0; i < parent->childCount(); ++i) {
        const ModelItem* child = parent->childIfExists(i);
        if (!child)
            continue;
        const int childType = child->data(DeviceModelRoles::Type).toInt();
        const bool network = type == DeviceModelRoles::NetworkDriveType;
        const bool childNetwork = childType == DeviceModelRoles::NetworkDriveType;
        // Network drives go after every local device.
        if (network && !childNetwork)
            continue;
        if (!network && childNetwork)
            return i;
        const QVariant childName = child->data(DeviceModelRoles::ShortName);
        if (!childName.isValid() || !childName.canConvert<QString>())
            continue;
        if (name < childName.toString().toUpper())
            return i;
    }
    return parent->childCount();
}

bool DeviceModel::containsPath(const QString& path) const
{
    return indexOfDevicePath(path).isValid();
}

QModelIndex DeviceModel::indexOfDevicePath(const QString& path) const
{
    // The match is exact and case-sensitive, and the first hit wins. The index returned is only
    // good until rows are next inserted or removed, so use it at once.
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex candidate = index(row, 0);
        if (data(candidate, DeviceModelRoles::Path).toString() == path)
            return candidate;
    }
    return QModelIndex();
}

int DeviceModel::numberOfDevices() const
{
    return rowCount();
}

void DeviceModel::addDevice(const QMap<int, QVariant>& roles)
{
    // The mutex is not recursive and stays locked while the row signals and numberOfDevicesChanged
    // go out. A directly connected slot must therefore not call addDevice, syncLocalDevices or
    // onNetworkDrivesChanged. No check for an existing row with the same path is made here.
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    const int row = insertionRow(m_root.get(), roles.value(DeviceModelRoles::ShortName).toString(),
                                 roles.value(DeviceModelRoles::Type).toInt());
    // The row must be computed before this call and the item inserted between the begin and end
    // calls, since views and proxies adjust their own mappings around them.
    beginInsertRows(QModelIndex(), row, row);
    m_root->insertChild(row, new ModelItem(roles));
    endInsertRows();
    emit numberOfDevicesChanged();
}

IDeviceListSource* DeviceModel::deviceListSource() const
{
    if (m_deviceListSource)
        return m_deviceListSource;
    // An explicitly set source wins; otherwise the controller itself serves if it implements the
    // interface. The cast gives null for a null controller or one that does not, and
    // syncLocalDevices then gives up without touching the rows.
    return dynamic_cast<IDeviceListSource*>(static_cast<QObject*>(m_librarianController));
}

QString DeviceModel::playerIdentifier() const
{
    const QByteArray path("/Client/Preferences/Player");
    if (m_stateMap && m_stateMap->hasProperty(path)) {
        if (const vey::refptr<Property> property = m_stateMap->findProperty(path)) {
            if (const vey::refptr<Translator> translator = property->translator())
                return translator->string();
        }
    }
    return QStringLiteral("unknown");
}

// Returns true if a local row was added or removed. Network changes are not part of the answer, as
// their search finishes later; false also comes back when the source or the librarian is missing.
bool DeviceModel::syncLocalDevices()
{
    using namespace DeviceModelRoles;
    IDeviceListSource* source = deviceListSource();
    if (!source)
        return false;
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library)
        return false;
    // Kept to decide on numberOfDevicesChanged at the end. If one drive is swapped for another,
    // the result is true but the count is the same, so that signal is not sent.
    const int countBefore = rowCount();
    const QStringList paths = source->mountedDevicePaths();
    bool changed = false;

    for (int i = 0; i < m_root->childCount();) {
        const ModelItem* item = m_root->childIfExists(i);
        // Network rows come and go with the network-drive search.
        if (item->data(Type).toInt() == NetworkDriveType || paths.contains(item->data(Path).toString())) {
            ++i;
            continue;
        }
        // i stays put after a removal, because the next row has moved into its place; only a kept
        // row advances it.
        beginRemoveRows(QModelIndex(), i, i);
        m_root->removeChild(i);
        endRemoveRows();
        changed = true;
    }

    const QString identifier = playerIdentifier();
    const vey::refptr<veyDeviceHotPlugger> hotPlugger = source->hotPlugger();
    const std::shared_ptr<librarian::Device> current = library->currentDevice();
    const QString currentPath = current ? QString::fromStdString(current->path()) : QString();
    for (const QString& path : paths) {
        // A path that already has a row keeps it, along with roles set since, such as IsCorrupted
        // or MigrationProgress. New rows start from the defaults below.
        if (containsPath(path))
            continue;
        const QString shortName = veyUtils::foldAccents(source->deviceNameForPath(path));
        const veyDeviceHotPlugger::DeviceType deviceType =
            hotPlugger ? hotPlugger->deviceType(path) : veyDeviceHotPlugger::DeviceType::Unknown;
        const int type = isNfsPath(path) ? NetworkDriveType : int(deviceType);
        const int fileSystem = hotPlugger ? hotPlugger->fileSystemFlagForPath(path) : 0;
        // A mask of 0, which is also what a missing hot-plugger gives, counts every file system as
        // supported. Otherwise the flag must be in the mask: with mask 6, flag 4 is supported (4 &
        // 6 is 4) and flag 8 is not (8 & 6 is 0).
        const int mask = hotPlugger ? hotPlugger->supportedFileSystems() : 0;
        QString slot;
        if (hotPlugger) {
            if (const std::shared_ptr<UDisksDeviceWithMountCache> device = hotPlugger->deviceForPath(path))
                slot = hotPlugger->slotLabel(device);
        }
        const QMap<int, QVariant> roles{
            {ShortName, shortName},
            {Path, path},
            {Type, type},
            {Identifier, identifier},
            {ReadOnly, source->isPathReadOnly(path)},
            {HasModifiedTracks, false},
            {IsMountable, true},
            {FileSystemType, fileSystem},
            {IsMigrating, false},
            {IsCheckingUnanalyzedTracks, false},
            {IsMigrated, !currentPath.isEmpty() && path == currentPath},
            {MigrationProgress, -1},
            // FAT32 holds no file of 4 GiB or more.
            {FileSizeLimit,
             fileSystem == veyDeviceHotPlugger::FAT32 ? qint64(4294967295LL) : qint64(9223372036854775807LL)},
            {IsEjectable, hotPlugger && deviceType != veyDeviceHotPlugger::DeviceType::SATA},
            {IsLocal, true},
            {DeviceSlot, slot},
            {IsSupported, mask == 0 || (fileSystem & mask) != 0},
            {IsCXCompatible, source->isDeviceCX700Compatible(path)},
            {IsCorrupted, false},
            {IsStructureCreated, false},
            {IsIncompatible, false},
        };
        // Worked out anew for each path, since every insertion shifts the rows after it.
        const int row = insertionRow(m_root.get(), shortName, type);
        beginInsertRows(QModelIndex(), row, row);
        m_root->insertChild(row, new ModelItem(roles));
        endInsertRows();
        changed = true;
    }

    // Safe to call with m_deviceMutex held: it takes no lock on it, and the result comes back as a
    // queued call, so onNetworkDrivesChanged locks the mutex only after this method has let go.
    updateNetworkDrives();
    if (rowCount() != countBefore)
        emit numberOfDevicesChanged();
    return changed;
}

void DeviceModel::updateNetworkDrives()
{
    // Continues in the model's thread, so that new searches are added to m_searches from one
    // thread only.
    if (hopToThreadOf(this, [this] { updateNetworkDrives(); }))
        return;
    // Each search delivers its own result; several may overlap.
    m_searches.addFuture(QtConcurrent::run(vey::handedOver([this] {
        const QList<HostInfo> found = internalUpdateNetworkDrives();
        // Handed over whole: a queued argument would share the list's rows unmarked.
        QMetaObject::invokeMethod(this, vey::handedOver([this, found] { onNetworkDrivesChanged(found); }),
                                  Qt::QueuedConnection);
        // For waitForSearches: the future's own wait is one the thread checker cannot see.
        vey::handOverGiven(&m_searches);
    })));
}

QList<vey::refptr<veyNfsHost>> DeviceModel::remoteHosts() const
{
    // The strong reference lasts for this call only; once the remote files are gone, the list is
    // empty.
    const vey::refptr<veyNfs> remoteFiles = m_remoteFiles.lock();
    return remoteFiles ? remoteFiles->hosts() : QList<vey::refptr<veyNfsHost>>();
}

vey::refptr<veyNfsDirectory> DeviceModel::remoteDirectory(const QUrl& url) const
{
    const vey::refptr<veyNfs> remoteFiles = m_remoteFiles.lock();
    return remoteFiles ? remoteFiles->getDirectory(url) : vey::refptr<veyNfsDirectory>();
}

// Runs on a pool thread and blocks while directories load, so it must not be called from the
// model's thread. The waits add up: one host with three drives can take four waits of 5000 ms, 20
// seconds in all. Rows are left alone; the findings are returned for the caller to queue.
QList<HostInfo> DeviceModel::internalUpdateNetworkDrives()
{
    constexpr int64_t waitMs = 5000;
    const char* const scan = "QList<HostInfo> DeviceModel::internalUpdateNetworkDrives()";
    QList<HostInfo> result;
    QHash<veyNfsDirectory*, vey::refptr<veyNfsDirectory>> hostsSeen, drivesSeen;
    bool retry = false;

    if (m_playerOrConsole) {
        for (const vey::refptr<veyNfsHost>& host : remoteHosts()) {
            const QUrl root = host->rootUrl();
            const vey::refptr<veyNfsDirectory> hostDirectory = remoteDirectory(root);
            if (!hostDirectory) {
                qCWarning(lcDatabaseModel) << scan << "unable to get hostDirectory for" << root;
                continue;
            }
            // A host that does not answer in time is left out of the result, so its drives lose
            // their rows until a later search finds them. A drive that times out is still listed,
            // with the default readOnly of DriveInfo. Both cases ask for a retry.
            if (hostDirectory->waitForData(waitMs)) {
                HostInfo info{host, {}};
                for (const QString& name : hostDirectory->entryList(QDir::Dirs, nullptr)) {
                    // The path is the host's root, a slash and the entry name.
                    // onNetworkDrivesChanged builds its row paths in the same way and
                    // onHostNameChanged matches on that form, so the three must change together.
                    const QUrl driveUrl(root.toString() + QLatin1Char('/') + name, QUrl::TolerantMode);
                    const vey::refptr<veyNfsDirectory> driveDirectory = remoteDirectory(driveUrl);
                    if (!driveDirectory)
                        continue;
                    drivesSeen.insert(driveDirectory.get(), driveDirectory);
                    DriveInfo drive;
                    drive.name = name;
                    if (driveDirectory->waitForData(waitMs))
                        drive.readOnly = !driveDirectory->isWritable();
                    else
                        retry = true;
                    info.drives.append(drive);
                }
                result.append(info);
            } else {
                qCWarning(lcDatabaseModel) << scan << "HostDirectory waitForData" << root << "timeout";
                retry = true;
            }
            hostsSeen.insert(hostDirectory.get(), hostDirectory);
            // Every search passes here again for the same hosts; the unique connection keeps one
            // change from starting several searches. Hosts that timed out are watched too, so that
            // their data arriving later triggers a new search.
            connect(hostDirectory.get(), &veyNfsDirectory::changed, this, &DeviceModel::updateNetworkDrives,
                    Qt::UniqueConnection);
        }
    }

    {
        // Searches may overlap, and onNetworkDeviceUnavailable changes the same table from outside
        // them, so both tables are touched only under this lock.
        std::lock_guard<std::mutex> lock(m_networkSearchMutex);
        for (auto it = drivesSeen.cbegin(); it != drivesSeen.cend(); ++it) {
            // A drive already in the table is connected already; connecting it again would call
            // the slot twice for one signal. The table's reference also keeps the directory alive,
            // so its pointer stays valid as a key.
            if (m_driveDirectories.contains(it.key()))
                continue;
            m_driveDirectories.insert(it.key(), it.value());
            connect(it.key(), &veyNfsDirectory::unavailable, this, &DeviceModel::onNetworkDeviceUnavailable);
        }
        // Hosts that have disappeared are disconnected before the assignment below, while the old
        // table still holds the references that keep these pointers valid.
        for (auto it = m_hostDirectories.cbegin(); it != m_hostDirectories.cend(); ++it) {
            if (!hostsSeen.contains(it.key()))
                disconnect(it.key(), &veyNfsDirectory::changed, this, &DeviceModel::updateNetworkDrives);
        }
        m_hostDirectories = hostsSeen;
    }
    if (retry)
        emit delayStartNetworkDriveUpdate();
    return result;
}

// Drops the reference that the searches stored. The argument is taken by value, so the directory
// lives at least until the end of this call. The drive's row is not touched here.
void DeviceModel::onNetworkDeviceUnavailable(vey::refptr<veyNfsDirectory> directory)
{
    std::lock_guard<std::mutex> lock(m_networkSearchMutex);
    m_driveDirectories.remove(directory.get());
}

void DeviceModel::onNetworkDrivesChanged(const QList<HostInfo>& hostInfos)
{
    using namespace DeviceModelRoles;
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    const int countBefore = rowCount();
    // Keyed by path, so a path found twice gives one row, with the later entry winning. The values
    // point into hostInfos and must not be kept beyond this call.
    QMap<QString, QPair<const HostInfo*, const DriveInfo*>> wanted;
    for (const HostInfo& host : hostInfos) {
        if (!host.host)
            continue;
        for (const DriveInfo& drive : host.drives)
            wanted.insert(host.host->rootUrl().toString() + QLatin1Char('/') + drive.name, {&host, &drive});
    }
    bool changed = false;
    for (int i = 0; i < m_root->childCount();) {
        const ModelItem* item = m_root->childIfExists(i);
        // Local devices are passed over, as syncLocalDevices looks after them. A network row that
        // is still wanted stays as it is, and its roles are not written again.
        if (item->data(Type).toInt() != NetworkDriveType || wanted.contains(item->data(Path).toString())) {
            ++i;
            continue;
        }
        beginRemoveRows(QModelIndex(), i, i);
        m_root->removeChild(i);
        endRemoveRows();
        changed = true;
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (containsPath(it.key()))
            continue;
        const HostInfo& host = *it.value().first;
        const DriveInfo& drive = *it.value().second;
        const QMap<int, QVariant> roles{
            {ShortName, drive.name},
            {Path, it.key()},
            {Type, NetworkDriveType},
            {Identifier, host.host->name()},
            {ReadOnly, drive.readOnly},
            {HasModifiedTracks, false},
            {IsMountable, drive.mountable},
            {FileSystemType, 0},
            {IsMigrating, drive.migrating},
            {IsCheckingUnanalyzedTracks, false},
            {IsMigrated, drive.migrated},
            {MigrationProgress, 1},
            {FileSizeLimit, qint64(0)},
            {IsEjectable, false},
            {IsLocal, false},
            {DeviceSlot, QString()},
            {IsSupported, false},
            {IsCXCompatible, false},
            {IsCorrupted, false},
            {IsStructureCreated, false},
            {IsIncompatible, false},
        };
        const int row = insertionRow(m_root.get(), drive.name, NetworkDriveType);
        beginInsertRows(QModelIndex(), row, row);
        m_root->insertChild(row, new ModelItem(roles));
        endInsertRows();
        changed = true;
    }
    // The two signals answer different questions: if one drive replaces another,
    // networkDrivesChanged is sent but the number of devices is unchanged.
    if (changed)
        emit networkDrivesChanged();
    if (rowCount() != countBefore)
        emit numberOfDevicesChanged();
}

void DeviceModel::onHostNameChanged(const QUrl& root, const QString& name)
{
    // The closing slash keeps one host from matching another whose root merely begins the same
    // way: a root ending in "pc1" must not catch the drives of "pc10".
    const QString prefix = root.toString() + QLatin1Char('/');
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex at = index(row, 0);
        if (data(at, DeviceModelRoles::Path).toString().startsWith(prefix))
            setData(at, name, DeviceModelRoles::Identifier);
    }
}

void DeviceModel::setRoleOfPath(const QString& devicePath, int role, const QVariant& value)
{
    // From another thread the call is queued with copies of its arguments. The row is looked up
    // only after the hop, so it cannot shift between the search and setData.
    if (QThread::currentThread() != thread()) {
        if (!QMetaObject::invokeMethod(
                this, [this, devicePath, role, value] { setRoleOfPath(devicePath, role, value); }))
            qCWarning(lcDatabaseModel) << "Fail to set device role" << role << "of" << devicePath;
        return;
    }
    // A path without a row is ignored and nothing is remembered for it: a device that turns up
    // later starts with the defaults of syncLocalDevices.
    const QModelIndex row = indexOfDevicePath(devicePath);
    if (row.isValid())
        setData(row, value, role);
}

void DeviceModel::setIsMigrated(const QString& devicePath, bool isMigrated)
{
    setRoleOfPath(devicePath, DeviceModelRoles::IsMigrated, isMigrated);
}

void DeviceModel::setCorrupted(const QString& devicePath, bool isCorrupted)
{
    setRoleOfPath(devicePath, DeviceModelRoles::IsCorrupted, isCorrupted);
}

void DeviceModel::setIsStructureCreated(const QString& devicePath, bool isStructureCreated)
{
    setRoleOfPath(devicePath, DeviceModelRoles::IsStructureCreated, isStructureCreated);
}

void DeviceModel::setIncompatible(const QString& devicePath, bool incompatible)
{
    setRoleOfPath(devicePath, DeviceModelRoles::IsIncompatible, incompatible);
}

void DeviceModel::setMigrationProgress(const QString& devicePath, float progress)
{
    // Turns a fraction into a whole percentage; adding a half makes the truncating cast round. For
    // example, 0.426 becomes 42.6, then 43.1, and is stored as 43.
    setRoleOfPath(devicePath, DeviceModelRoles::MigrationProgress, int(progress * 100.0f + 0.5f));
}

// May run on whichever thread the notifier uses, since setRoleOfPath moves the change to the
// model's thread.
void DeviceModel::onDeviceMigrationProgress(const librarian::DeviceMigrationNotification::Progress& progress)
{
    setMigrationProgress(QString::fromStdString(progress.path), progress.progress);
}
