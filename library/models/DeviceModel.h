#pragma once

#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsHost.h"
#include "core/notifier/Notifier.h"
#include "core/refcount/Refcounted.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"

#include <QAbstractItemModel>
#include <QFutureSynchronizer>
#include <QHash>
#include <QMap>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>

class IDeviceListSource;
class LibrarianController;
class ModelItem;
namespace librarian {
class Librarian;
namespace DeviceMigrationNotification {
struct Progress;
}
} // namespace librarian

namespace DeviceModelRoles {
Q_NAMESPACE

enum Role : int
{
    ShortName = 257,
    Path = 258,
    Type = 259,
    Identifier = 260,
    ReadOnly = 261,
    HasModifiedTracks = 262,
    IsMountable = 263,
    FileSystemType = 264,
    IsMigrating = 265,
    IsCheckingUnanalyzedTracks = 266,
    IsMigrated = 267,
    MigrationProgress = 268,
    FileSizeLimit = 269,
    IsEjectable = 270,
    IsLocal = 271,
    DeviceSlot = 272,
    IsSupported = 273,
    IsCXCompatible = 274,
    IsCorrupted = 275,
    IsStructureCreated = 276,
    IsIncompatible = 277,
    Last = 278,
};
Q_ENUM_NS(Role)
// A network drive's rows carry this type.
constexpr int NetworkDriveType = 3;
} // namespace DeviceModelRoles

// One drive another player shares, as the network-drive search found it.
struct DriveInfo
{
    QString name;
    bool readOnly = false;
    bool mountable = true;
    bool migrating = false;
    bool migrated = true;
};

// A player on the network and the drives it shares (possibly none).
struct HostInfo
{
    vey::refptr<veyNfsHost> host;
    QList<DriveInfo> drives;
};

// The storage devices the browser offers as sources, one row each under a root item:
// local devices first, then the drives other players share, each group by upper-cased
// name. Rows come from the device updates; the network-drive search starts a second after
// the last request for it.
class DeviceModel : public QAbstractItemModel, public vey::Notifier::Observer
{
    Q_OBJECT
    Q_PROPERTY(int numberOfDevices READ numberOfDevices NOTIFY numberOfDevicesChanged)

public:
    DeviceModel(std::shared_ptr<librarian::Librarian> librarian, LibrarianController* librarianController,
                const vey::refptr<StateMap>& stateMap, const vey::refptr<veyNfs>& remoteFiles);
    ~DeviceModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // Roles from Last on, and indexes without an item, give a QVariant holding "".
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row at which a device of the name and type belongs under the parent.
    virtual int insertionRow(const ModelItem* parent, const QString& shortName, int type) const;
    // Whether a top-level row's path is exactly the text.
    bool containsPath(const QString& path) const;
    // The top-level row whose path is exactly the text; invalid when none is.
    QModelIndex indexOfDevicePath(const QString& path) const;
    int numberOfDevices() const;
    // Adds a device row with its values at its ordered place.
    void addDevice(const QMap<int, QVariant>& roles);
    // Brings the local rows in line with the mounted drives: rows of drives no longer mounted
    // go, new drives get a row; rows that stay keep their values. Starts a network-drive
    // search. True when a row went or came.
    bool syncLocalDevices();
    // Where the mounted drives and their facts come from; the library controller when it
    // offers them, a stand-in in tests. Not owned.
    void setDeviceListSource(IDeviceListSource* source) { m_deviceListSource = source; }
    IDeviceListSource* deviceListSource() const;
    bool isNetworkDriveUpdatePending() const { return m_updateTimer.isActive(); }

signals:
    void numberOfDevicesChanged();
    void networkDrivesChanged();
    // Asks for a network-drive search a second from now; a later request postpones it.
    void delayStartNetworkDriveUpdate();

public slots:
    // Status of the row of a device path, set on the model's thread (calls from other threads
    // are posted there); a path without a row changes nothing.
    void setIsMigrated(const QString& devicePath, bool isMigrated);
    void setCorrupted(const QString& devicePath, bool isCorrupted);
    void setIsStructureCreated(const QString& devicePath, bool isStructureCreated);
    void setIncompatible(const QString& devicePath, bool incompatible);
    // A fraction, shown as whole percent.
    void setMigrationProgress(const QString& devicePath, float progress);

    // Starts one network-drive search, on the model's thread's behalf.
    void updateNetworkDrives();
    // Renames the rows of the host whose drives lie below the root URL.
    void onHostNameChanged(const QUrl& root, const QString& name);

private slots:
    void onNetworkDeviceUnavailable(vey::refptr<veyNfsDirectory> directory);
    // Network rows follow the search's result: drives gone lose their row, new ones get one.
    void onNetworkDrivesChanged(const QList<HostInfo>& hostInfos);

protected:
    void setRoleOfPath(const QString& devicePath, int role, const QVariant& value);
    void onDeviceMigrationProgress(const librarian::DeviceMigrationNotification::Progress& progress);

    // The search over the remote file service; runs on a pool thread. A host or drive that
    // does not answer in time asks for another search a second later.
    virtual QList<HostInfo> internalUpdateNetworkDrives();
    // The remote file service's hosts and directories; tests answer them themselves.
    virtual QList<vey::refptr<veyNfsHost>> remoteHosts() const;
    virtual vey::refptr<veyNfsDirectory> remoteDirectory(const QUrl& url) const;
    void setNetworkDrivesEnabled(bool enabled) { m_playerOrConsole = enabled; }
    // Waits for the searches still running. A subclass whose overrides a search calls waits in
    // its own destructor: a search must not reach a part that is already gone.
    void waitForSearches();

private:
    // The text of "/Client/Preferences/Player", "unknown" without it.
    QString playerIdentifier() const;

    // A pass after the library is gone does nothing.
    std::weak_ptr<librarian::Librarian> m_librarian;
    LibrarianController* m_librarianController;
    IDeviceListSource* m_deviceListSource = nullptr;
    std::unique_ptr<ModelItem> m_root;
    vey::refptr<StateMap> m_stateMap;
    vey::WeakRef<veyNfs> m_remoteFiles;
    std::atomic<bool> m_playerOrConsole{false};
    std::mutex m_deviceMutex;
    // Guards both directory sets: searches may overlap.
    std::mutex m_networkSearchMutex;
    // Counted, so that a directory dropped by the service cannot dangle here.
    QHash<veyNfsDirectory*, vey::refptr<veyNfsDirectory>> m_hostDirectories;
    QHash<veyNfsDirectory*, vey::refptr<veyNfsDirectory>> m_driveDirectories;
    QTimer m_updateTimer;
    // Searches still running when the model goes are waited for.
    QFutureSynchronizer<void> m_searches;
};

Q_DECLARE_METATYPE(QList<HostInfo>)
