#pragma once

#include "devices/hotplug/UDevMonitor.h"
#include "devices/hotplug/UDisksDeviceWithMountCache.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "core/refcount/Refcounted.h"

#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>

class UDisks;

// The storage side of the hot-plugger: the UDisks connection, the registry of accepted
// partitions (object path -> record) and the sound-card monitor. It holds its public object
// only weakly and drops an action once that is gone.
class veyDeviceHotPluggerPrivate : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    explicit veyDeviceHotPluggerPrivate(veyDeviceHotPlugger* owner);
    ~veyDeviceHotPluggerPrivate() override;

    // True when a valid UDisks proxy exists afterwards. Runs once: a failed start is final.
    bool startUDisks();
    std::shared_ptr<UDisks> udisks() const { return m_udisks; }

    // Examines one UDisks object and mounts it when it is a usable partition; blocks on
    // D-Bus, so it runs on a pool thread. Null when the object is no usable partition.
    UDisksDevicePtr registerAndMountDevice(const QString& objectPath);
    bool isFileSystemSupported(const UDisksDevicePtr& device) const;

    // True when the partition is unmounted now (or was not mounted). Blocks on D-Bus.
    bool unmountAndUnRegisterDevice(const UDisksDevicePtr& device);
    // The registered partition mounted on the storage root of the path, null when none.
    UDisksDevicePtr deviceForPath(const QString& path);
    veyDeviceHotPlugger::DeviceType deviceType(const QString& path);
    QString slotLabel(const UDisksDevicePtr& device) const;
    // Names of the external partitions whose file system the player does not accept.
    QStringList retrieveUnsupportedDeviceNames();
    // Runs that search on the pool and tells the observers each name, back on this thread.
    void startUnsupportedDeviceScan();

    // Object paths of the registered partitions, in registry order.
    QStringList registeredDevicePaths() const;
    // The cached mount paths of every registered partition.
    QStringList registeredMountPaths() const;
    // The paths of the "EnumerateDevices" reply, empty on an error reply.
    QList<QDBusObjectPath> enumerateDevices() const;
    // The name an unregistered partition is reported by: its trimmed label or "NO NAME".
    static QString labelOf(UDisksDeviceWithMountCache& device);

    UDevMonitor& udevMonitor() { return m_udev; }

public slots:
    void deviceAdded(const QDBusObjectPath& device);
    void deviceRemoved(const QDBusObjectPath& device);
    void soundDeviceAdded();
    void soundDeviceRemoved();
    void onDeviceMounted(std::shared_ptr<UDisksDeviceWithMountCache> device);
    void onRetrievedUnsupportedDeviceNames(const QStringList& names);

private:
    vey::WeakRef<veyDeviceHotPlugger> m_owner;
    std::shared_ptr<UDisks> m_udisks;
    mutable std::mutex m_registryMutex;
    // QtDBus has been seen to free one reply twice when two pool threads wait on blocking calls
    // at once, so the pool's hot-plug work talks to the bus one conversation at a time.
    std::mutex m_busWorkMutex;
    QMap<QString, UDisksDevicePtr> m_registeredDevices;
    UDevMonitor m_udev;
};
