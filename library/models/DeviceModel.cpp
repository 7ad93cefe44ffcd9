#include "models/DeviceModel.h"

#include "library/Librarian.h"
#include "library/Notifications.h"
#include "models/ModelItem.h"
#include "nfs/veyNfs.h"
#include "util/ConfigAccessors.h"
#include "util/LoggingCategories.h"

#include <QThread>
#include <QtConcurrent>

namespace {

const QHash<int, QByteArray>& roleNameTable()
{
    using namespace DeviceModelRoles;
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

DeviceModel::DeviceModel(std::shared_ptr<librarian::Librarian> librarian,
                         LibrarianController* librarianController, const vey::refptr<StateMap>& stateMap,
                         const vey::refptr<veyNfs>& remoteFiles)
    : m_librarian(std::move(librarian)), m_librarianController(librarianController),
      m_root(std::make_unique<ModelItem>(
          QMap<int, QVariant>{{DeviceModelRoles::ShortName, QStringLiteral("root")},
                              {DeviceModelRoles::Path, QStringLiteral("root")},
                              {DeviceModelRoles::Type, QStringLiteral("/")}})),
      m_remoteFiles(remoteFiles), m_playerOrConsole(stateMap && isPlayerOrConsole(stateMap.get()))
{
    connect(this, &DeviceModel::delayStartNetworkDriveUpdate, &m_updateTimer, qOverload<>(&QTimer::start));
    connect(&m_updateTimer, &QTimer::timeout, this, &DeviceModel::updateNetworkDrives);
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(1000);
    if (m_librarian && m_librarian->notifier())
        m_librarian->notifier()->subscribe<librarian::DeviceMigrationNotification::Progress>(
            this, &DeviceModel::onDeviceMigrationProgress);
}

DeviceModel::~DeviceModel()
{
    unsubscribeAll();
    m_searches.waitForFinished();
}

QModelIndex DeviceModel::index(int row, int column, const QModelIndex& parent) const
{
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
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    const int row = insertionRow(m_root.get(), roles.value(DeviceModelRoles::ShortName).toString(),
                                 roles.value(DeviceModelRoles::Type).toInt());
    beginInsertRows(QModelIndex(), row, row);
    m_root->insertChild(row, new ModelItem(roles));
    endInsertRows();
    emit numberOfDevicesChanged();
}

void DeviceModel::updateNetworkDrives()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "updateNetworkDrives", Qt::AutoConnection);
        return;
    }
    // Each search delivers its own result; several may overlap.
    m_searches.addFuture(QtConcurrent::run([this] { internalUpdateNetworkDrives(); }));
}

void DeviceModel::internalUpdateNetworkDrives()
{
    // The search over the remote file service belongs to the storage side; without one
    // there is nothing to find.
    std::lock_guard<std::mutex> lock(m_networkSearchMutex);
}

void DeviceModel::onHostNameChanged(const QUrl& root, const QString& name)
{
    const QString prefix = root.toString() + QLatin1Char('/');
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex at = index(row, 0);
        if (data(at, DeviceModelRoles::Path).toString().startsWith(prefix))
            setData(at, name, DeviceModelRoles::Identifier);
    }
}

void DeviceModel::setRoleOfPath(const QString& devicePath, int role, const QVariant& value)
{
    if (QThread::currentThread() != thread()) {
        if (!QMetaObject::invokeMethod(
                this, [this, devicePath, role, value] { setRoleOfPath(devicePath, role, value); }))
            qCWarning(lcDatabaseModel) << "Fail to set device role" << role << "of" << devicePath;
        return;
    }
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
    setRoleOfPath(devicePath, DeviceModelRoles::MigrationProgress, int(progress * 100.0f + 0.5f));
}

void DeviceModel::onDeviceMigrationProgress(const librarian::DeviceMigrationNotification::Progress& progress)
{
    setMigrationProgress(QString::fromStdString(progress.path), progress.progress);
}
