/*
 * Passes device events to registered observers and answers questions about mounted storage,
 * leaving the udev and UDisks work to the private part. Events enter through the notify methods,
 * which call the observers directly on the caller's thread. Questions about paths draw on two
 * sources: the private part's registry of partitions and the m_mounts table of mounts entered by
 * hand. Three mutexes guard separate state, namely the observer list, the providers and m_mounts,
 * and no method here takes one while holding another.
 */
#include "devices/hotplug/veyDeviceHotPlugger.h"

#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"

#include <algorithm>

veyDeviceHotPlugger::veyDeviceHotPlugger()
{
    // Notifications cross queued connections.
    qRegisterMetaType<veyDeviceHotPluggerObserver::NotificationType>(
        "veyDeviceHotPluggerObserver::NotificationType");
    // Building the private part opens udev at once and ends the program when no udev context can
    // be made; UDisks is not contacted until its startUDisks runs.
    m_private = vey::makeRefcounted<veyDeviceHotPluggerPrivate>(this);
}

veyDeviceHotPlugger::~veyDeviceHotPlugger()
{
    {
        std::lock_guard<std::mutex> lock(m_providerMutex);
        m_slotLabelProvider = nullptr;
        m_deviceTypeProvider = nullptr;
    }
    // Drops only this reference: a mount or scan job in the thread pool holds its own, so the
    // private part may outlive this object and has to check m_owner on each use.
    m_private.reset();
}

vey::refptr<veyDeviceHotPluggerPrivate> veyDeviceHotPlugger::privatePart() const
{
    return m_private;
}

bool veyDeviceHotPlugger::acceptsFileSystem(const QString& idType) const
{
    // Example: mask 6 is FAT32 | ExFat; "vfat" gives 2 and 2 & 6 is 2, so it passes, while "ntfs"
    // gives 8 and 8 & 6 is 0. An unknown type gives 0 and fails every mask but 0.
    const int mask = supportedFileSystems();
    return mask == 0 || (fileSystemTypeFlag(idType) & mask) != 0;
}

std::shared_ptr<UDisksDeviceWithMountCache> veyDeviceHotPlugger::deviceForPath(const QString& path) const
{
    return m_private->deviceForPath(path);
}

int veyDeviceHotPlugger::fileSystemFlagForPath(const QString& path) const
{
    const UDisksDevicePtr device = deviceForPath(path);
    return device ? fileSystemTypeFlag(device->idType()) : 0;
}

veyDeviceHotPlugger::DeviceType veyDeviceHotPlugger::deviceType(const QString& path) const
{
    {
        // Mounts entered by hand take precedence over the registry. The type is copied out under
        // the lock, and the lock is released before the private part is asked, as that waits for
        // D-Bus.
        std::lock_guard<std::mutex> lock(m_mountMutex);
        if (const Mount* mount = mountHolding(path))
            return mount->type;
    }
    return m_private->deviceType(path);
}

QString veyDeviceHotPlugger::slotLabel(const std::shared_ptr<UDisksDeviceWithMountCache>& device) const
{
    return m_private->slotLabel(device);
}

bool veyDeviceHotPlugger::unmountAndUnRegisterDevice(
    const std::shared_ptr<UDisksDeviceWithMountCache>& device)
{
    return m_private->unmountAndUnRegisterDevice(device);
}

veyDeviceHotPlugger::FileSystemType veyDeviceHotPlugger::fileSystemTypeFlag(const QString& idType)
{
    if (idType == QLatin1String("fat"))
        return FAT;
    if (idType == QLatin1String("vfat"))
        return FAT32;
    if (idType == QLatin1String("exfat"))
        return ExFat;
    if (idType == QLatin1String("ntfs"))
        return NTFS;
    return Unknown;
}

bool veyDeviceHotPlugger::addObserver(veyDeviceHotPluggerObserver* observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return false;
    m_observers.push_back(observer);
    ++m_generation;
    return true;
}

void veyDeviceHotPlugger::removeObserver(veyDeviceHotPluggerObserver* observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The generation rises even when the observer is not in the list; a running ejection round
    // sees the change at its next check and stops asking from its old copy.
    ++m_generation;
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void veyDeviceHotPlugger::notifyObservers(veyDeviceHotPluggerObserver::NotificationType type,
                                          const QString& path)
{
    // The mutex is not recursive and stays held during the calls, so an observer must not call
    // addObserver, removeObserver or another notify method from its callback. In return,
    // removeObserver on another thread waits until the round is over.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (veyDeviceHotPluggerObserver* observer : m_observers)
        observer->notifyDeviceChanged(type, path);
}

void veyDeviceHotPlugger::notifyObserversUSBDeviceRemoved()
{
    notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_REMOVED, QString());
}

void veyDeviceHotPlugger::notifyObserversUSBDeviceAdded()
{
    notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_ADDED, QString());
}

void veyDeviceHotPlugger::notifyObserversAudioDeviceAdded()
{
    notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, QString());
}

void veyDeviceHotPlugger::notifyObserversAudioDeviceRemoved()
{
    notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_REMOVED, QString());
}

void veyDeviceHotPlugger::notifyObserversUnsupportedStorageDeviceDetected(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (veyDeviceHotPluggerObserver* observer : m_observers)
        observer->notifyUnsupportedStorageDeviceDetected(name);
}

void veyDeviceHotPlugger::notifyObserversStorageDeviceAdded(const QString& path)
{
    notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_ADDED, path);
}

void veyDeviceHotPlugger::notifyObserversStorageDeviceRemoved(const QString& path)
{
    notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_REMOVED, path);
}

bool veyDeviceHotPlugger::notifyObserversDeviceEjectionRequested(const QString& path)
{
    // Asked without the mutex: an observer may (un)register itself while answering.
    std::vector<veyDeviceHotPluggerObserver*> observers;
    int generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        observers = m_observers;
        generation = m_generation.load();
    }
    bool result = true;
    for (veyDeviceHotPluggerObserver* observer : observers) {
        if (m_generation.load() != generation)
            break;
        if (!observer->notifyDeviceEjectionRequested(path))
            result = false;
    }
    return result;
}

void veyDeviceHotPlugger::notifyObserversDeviceEjectionFailed(const QString& pathOfDevice)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (veyDeviceHotPluggerObserver* observer : m_observers)
        observer->notifyDeviceEjectionFailed(pathOfDevice);
}

void veyDeviceHotPlugger::setSlotLabelProvider(SlotLabelProvider provider)
{
    std::lock_guard<std::mutex> lock(m_providerMutex);
    m_slotLabelProvider = std::move(provider);
}

void veyDeviceHotPlugger::setDeviceTypeProvider(DeviceTypeProvider provider)
{
    std::lock_guard<std::mutex> lock(m_providerMutex);
    m_deviceTypeProvider = std::move(provider);
}

veyDeviceHotPlugger::SlotLabelProvider veyDeviceHotPlugger::slotLabelProvider() const
{
    std::lock_guard<std::mutex> lock(m_providerMutex);
    return m_slotLabelProvider;
}

veyDeviceHotPlugger::DeviceTypeProvider veyDeviceHotPlugger::deviceTypeProvider() const
{
    std::lock_guard<std::mutex> lock(m_providerMutex);
    return m_deviceTypeProvider;
}

void veyDeviceHotPlugger::setMountedDevice(const QString& root, const QString& name, DeviceType type)
{
    std::lock_guard<std::mutex> lock(m_mountMutex);
    m_mounts[root] = Mount{name, type};
}

// The caller must hold m_mountMutex and keep it while using the pointer, which points into
// m_mounts and dies with removeMountedDevice.
const veyDeviceHotPlugger::Mount* veyDeviceHotPlugger::mountHolding(const QString& path) const
{
    for (const auto& [root, mount] : m_mounts) {
        // The added slash keeps a root from matching a neighbour with a longer name: "/media/usb"
        // holds "/media/usb/a" but not "/media/usb2".
        if (path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')))
            return &mount;
    }
    return nullptr;
}

void veyDeviceHotPlugger::removeMountedDevice(const QString& root)
{
    std::lock_guard<std::mutex> lock(m_mountMutex);
    m_mounts.erase(root);
}

bool veyDeviceHotPlugger::unmountAndUnRegisterDevice(const QString& root)
{
    const UDisksDevicePtr device = deviceForPath(root);
    return device && m_private->unmountAndUnRegisterDevice(device);
}

QStringList veyDeviceHotPlugger::mountedRoots() const
{
    // The registry is read before m_mountMutex is taken, so the two locks are not held together; a
    // root known to both sources is listed once.
    QStringList roots = m_private->registeredMountPaths();
    {
        std::lock_guard<std::mutex> lock(m_mountMutex);
        for (const auto& mount : m_mounts)
            roots << mount.first;
    }
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

QString veyDeviceHotPlugger::deviceNameForPath(const QString& path) const
{
    // The registry comes first here, the reverse of deviceType. The name needs no lock, as it is
    // set before registration.
    if (const UDisksDevicePtr device = deviceForPath(path))
        return device->displayName;
    std::lock_guard<std::mutex> lock(m_mountMutex);
    const Mount* mount = mountHolding(path);
    return mount ? mount->name : QString();
}
