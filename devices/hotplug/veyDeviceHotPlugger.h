#pragma once

#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class veyDeviceHotPluggerObserver
{
public:
    // Observers rely on the grouping: 0-3 are USB notifications, 2-3 USB removals.
    enum NotificationType
    {
        NOTIFY_USB_DEVICE_ADDED = 0,
        NOTIFY_USB_DEVICE_ADDED_DELAYED = 1,
        NOTIFY_USB_DEVICE_REMOVED = 2,
        NOTIFY_USB_DEVICE_REMOVED_DELAYED = 3,
        NOTIFY_AUDIO_DEVICE_ADDED = 4,
        NOTIFY_AUDIO_DEVICE_REMOVED = 5,
        NOTIFY_STORAGE_DEVICE_ADDED = 6,
        NOTIFY_STORAGE_DEVICE_REMOVED = 7,
        // Shorter names used by the engine's enumerators.
        USBDeviceAdded = NOTIFY_USB_DEVICE_ADDED,
        USBDeviceRemoved = NOTIFY_USB_DEVICE_REMOVED,
        AudioDeviceRemoved = NOTIFY_AUDIO_DEVICE_REMOVED,
        StorageDeviceAdded = NOTIFY_STORAGE_DEVICE_ADDED,
        StorageDeviceRemoved = NOTIFY_STORAGE_DEVICE_REMOVED,
    };

    virtual ~veyDeviceHotPluggerObserver() = default;
    virtual void notifyDeviceChanged(NotificationType type, const QString& path) = 0;
    // True: this observer does not object to the ejection.
    virtual bool notifyDeviceEjectionRequested(const QString&) { return true; }
    virtual void notifyUnsupportedStorageDeviceDetected(const QString&) {}
    virtual void notifyDeviceEjectionFailed(const QString&) {}
};

class UDisksDeviceWithMountCache;
class veyDeviceHotPluggerPrivate;

// The hot-plug service: the observers, the accepted file systems and the slot-label and
// device-type providers. Its private part watches UDisks and udev and mounts partitions.
class veyDeviceHotPlugger : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    enum class DeviceType
    {
        Unknown = 0,
        USB = 1,
        SD = 2,
        NETWORK = 3,
        THUNDERBOLT = 4,
        FIREWIRE = 5,
        SATA = 6,
        PCI = 7,
    };
    Q_ENUM(DeviceType)

    enum FileSystemType
    {
        Unknown = 0,
        FAT = 1,
        FAT32 = 2,
        ExFat = 4,
        NTFS = 8,
        HFS = 16,
        AFPFS = 32,
        SMBFS = 64,
        APFS = 128,
    };
    Q_ENUM(FileSystemType)

    using SlotLabelProvider = std::function<QString(const QString& nativePath)>;
    using DeviceTypeProvider = std::function<DeviceType(const QString& nativePath)>;

    veyDeviceHotPlugger();
    ~veyDeviceHotPlugger() override;

    // The file-system bit of a UDisks "IdType" (exact, case-sensitive); 0 for any other.
    static FileSystemType fileSystemTypeFlag(const QString& idType);

    // False when the observer is present already.
    bool addObserver(veyDeviceHotPluggerObserver* observer);
    void removeObserver(veyDeviceHotPluggerObserver* observer);
    // Calls every observer in registration order under the observer mutex.
    void notifyObservers(veyDeviceHotPluggerObserver::NotificationType type, const QString& path);
    void notifyDeviceChanged(veyDeviceHotPluggerObserver::NotificationType type, const QString& path)
    {
        notifyObservers(type, path);
    }
    int observerGeneration() const { return m_generation.load(); }

    // 0 accepts every file system.
    void setSupportedFileSystems(int mask) { m_supportedFileSystems.store(mask); }
    int supportedFileSystems() const { return m_supportedFileSystems.load(); }
    // The mask's test for a UDisks "IdType": with mask 0 even an unknown type passes.
    bool acceptsFileSystem(const QString& idType) const;
    void setSlotLabelProvider(SlotLabelProvider provider);
    void setDeviceTypeProvider(DeviceTypeProvider provider);
    // Copies of the providers, empty when not set; call them outside any lock.
    SlotLabelProvider slotLabelProvider() const;
    DeviceTypeProvider deviceTypeProvider() const;

    vey::refptr<veyDeviceHotPluggerPrivate> privatePart() const;

    // The registered partition mounted on the first two components of the path, null when
    // none is. Reads every partition's mount paths over D-Bus.
    std::shared_ptr<UDisksDeviceWithMountCache> deviceForPath(const QString& path) const;
    // The FileSystemType bit of the partition holding the path, 0 when none. Virtual, like
    // deviceType, so that views can be tested against a hot-plugger of their own.
    virtual int fileSystemFlagForPath(const QString& path) const;
    virtual DeviceType deviceType(const QString& path) const;
    QString slotLabel(const std::shared_ptr<UDisksDeviceWithMountCache>& device) const;
    // True when the partition is no longer mounted. Blocks until UDisks answered.
    bool unmountAndUnRegisterDevice(const std::shared_ptr<UDisksDeviceWithMountCache>& device);
    // The same for the partition mounted at the root; false when none is registered there.
    virtual bool unmountAndUnRegisterDevice(const QString& root);
    // The mount roots of the registered partitions and of the mounts made outside UDisks, sorted.
    QStringList mountedRoots() const;

    // Mounts made outside UDisks (the internal storage, a desktop run without UDisks, test
    // rigs), by their mount root; deviceType answers the given type for paths below the root.
    void setMountedDevice(const QString& root, const QString& name, DeviceType type = DeviceType::Unknown);
    void removeMountedDevice(const QString& root);
    // The display name of the drive holding the path: a registered partition's, else the name
    // given to setMountedDevice for that root; empty when neither knows it.
    QString deviceNameForPath(const QString& path) const;

public slots:
    void notifyObserversUSBDeviceRemoved();
    void notifyObserversUSBDeviceAdded();
    void notifyObserversAudioDeviceAdded();
    void notifyObserversAudioDeviceRemoved();
    void notifyObserversUnsupportedStorageDeviceDetected(const QString& name = QString());
    void notifyObserversStorageDeviceAdded(const QString& path = QString());
    void notifyObserversStorageDeviceRemoved(const QString& path = QString());
    // Asks every observer; false when any objected. A registration change while asking stops
    // the asking and returns the answer so far.
    bool notifyObserversDeviceEjectionRequested(const QString& path);
    void notifyObserversDeviceEjectionFailed(const QString& pathOfDevice);

private:
    vey::refptr<veyDeviceHotPluggerPrivate> m_private;
    std::vector<veyDeviceHotPluggerObserver*> m_observers;
    std::mutex m_mutex;
    std::atomic<int> m_generation{0};
    std::atomic<int> m_supportedFileSystems{0};
    mutable std::mutex m_providerMutex;
    SlotLabelProvider m_slotLabelProvider;
    DeviceTypeProvider m_deviceTypeProvider;
    struct Mount
    {
        QString name;
        DeviceType type = DeviceType::Unknown;
    };
    // The mount of setMountedDevice that holds the path; null when none does.
    const Mount* mountHolding(const QString& path) const;
    mutable std::mutex m_mountMutex;
    std::map<QString, Mount> m_mounts;
};

Q_DECLARE_METATYPE(veyDeviceHotPluggerObserver::NotificationType)
