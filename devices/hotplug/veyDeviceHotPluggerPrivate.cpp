/*
 * Keeps a registry of UDisks partitions, mounts new ones and turns UDisks and udev events into
 * notifications by the owner. A DeviceAdded signal starts a pool job that filters, names,
 * registers and mounts the partition; its record then goes to onDeviceMounted, which tells the
 * observers. Removal runs straight from the signal and waits for the unmount. m_busWorkMutex lets
 * one mount or scan job run at a time, while m_registryMutex guards the registry and the cached
 * mount paths. UDisks signals and enumeration need a successful startUDisks first. The owner may
 * be gone at any time, so it is locked and checked before use.
 */
#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"

#include "UDisks.h"
#include "core/notifier/FutureForward.h"
#include "core/sysroot/SysRoot.h"
#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SysRoot.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QSet>
#include <QStorageInfo>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

const QString udisksService = QStringLiteral("org.freedesktop.UDisks");
// Used from both sides: a vfat partition above the limit is mounted with "usefree", and one of any
// type at or below it gets a free-space query ahead of time in onDeviceMounted.
constexpr qulonglong warmUpLimit = 134217728; // 128 MiB

// The D-Bus error name tells more than Qt's error type, which is "other" for UDisks' own.
QString errorText(const QDBusError& error)
{
    return error.name() + QStringLiteral(",") + error.message();
}

QStringList pathParts(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// UDisks reports board paths ("/media/sdb1"); the rest of the program works on device paths,
// which a run under QM25_SYSROOT finds inside its own folder.
QStringList devicePaths(const QStringList& boardPaths)
{
    QStringList paths;
    paths.reserve(boardPaths.size());
    for (const QString& path : boardPaths)
        paths << vey::devicePath(path);
    return paths;
}

QString boardPath(const QString& devicePath)
{
    return QString::fromStdString(qm25::sysroot::stripRoot(devicePath.toStdString()));
}

// A run under QM25_SYSROOT (a test, a desktop run) looks for the system bus inside its own
// folder too, so that it never mounts through the machine's UDisks. An address given
// explicitly is kept.
void settleSystemBusAddress()
{
    static std::once_flag once;
    // The variable counts only for a system bus connection opened later, so the constructor calls
    // this before anything here uses QDBusConnection::systemBus().
    std::call_once(once, [] {
        if (qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS") || vey::sysRoot().isEmpty())
            return;
        const QString socket = vey::devicePath(QStringLiteral("/var/run/dbus/system_bus_socket"));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket.toLocal8Bit());
    });
}

} // namespace

veyDeviceHotPluggerPrivate::veyDeviceHotPluggerPrivate(veyDeviceHotPlugger* owner) : m_owner(owner)
{
    settleSystemBusAddress();
    // The shared pointer must be known to Qt's type system to travel as a queued slot argument;
    // the list is registered for D-Bus so that an EnumerateDevices reply can be read.
    qRegisterMetaType<std::shared_ptr<UDisksDeviceWithMountCache>>(
        "std::shared_ptr<UDisksDeviceWithMountCache>");
    qRegisterMetaType<QDBusObjectPath>("QDBusObjectPath");
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();

    // A sound card counts as added once udev reports it changed: its nodes are ready then.
    connect(&m_udev, &UDevMonitor::deviceRemoved, this, &veyDeviceHotPluggerPrivate::soundDeviceRemoved);
    connect(&m_udev, &UDevMonitor::deviceChanged, this, &veyDeviceHotPluggerPrivate::soundDeviceAdded);
    // open() fails only without a udev context. When just the monitor is missing it returns true
    // and the service runs without sound-card events.
    if (!m_udev.open())
        qFatal("Could not start udev!");
}

veyDeviceHotPluggerPrivate::~veyDeviceHotPluggerPrivate() = default;

bool veyDeviceHotPluggerPrivate::startUDisks()
{
    // Once the proxy exists a further call only reports its state, so the signals below are not
    // connected twice. A failure before the proxy is made leaves m_udisks empty, and the next call
    // starts over.
    if (m_udisks)
        return m_udisks->isValid();
    qCDebug(lcDeviceManagerHotplugger) << "Starting UDisks service ...";

    QDBusInterface bus(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QDBusConnection::systemBus());
    if (!bus.isValid() && bus.lastError().isValid()) {
        qCWarning(lcDeviceManagerHotplugger).noquote()
            << "Couldn't connect to dbus service, last error:" << errorText(bus.lastError());
        return false;
    }
    const QDBusReply<uint> started = bus.call(QStringLiteral("StartServiceByName"), udisksService, 0u);
    if (!started.isValid()) {
        qCWarning(lcDeviceManagerHotplugger).noquote()
            << "Starting UDisks service failed:" << errorText(started.error());
        return false;
    }
    if (started.value() == 1)
        qCInfo(lcDeviceManagerHotplugger) << "UDisks started.";
    else if (started.value() == 2)
        qCInfo(lcDeviceManagerHotplugger) << "UDisks was already started.";
    else
        qCWarning(lcDeviceManagerHotplugger)
            << "Unknown return value from trying to start UDisks. Mounting might not work.";

    m_udisks = std::make_shared<UDisks>(udisksService, QStringLiteral("/org/freedesktop/UDisks"),
                                        QDBusConnection::systemBus());
    if (!m_udisks->isValid()) {
        qCWarning(lcDeviceManagerHotplugger)
            << "Failed connecting to UDisks service. Mounting drives won't work.";
        qCInfo(lcDeviceManagerHotplugger).noquote() << "Last error:" << errorText(m_udisks->lastError());
        return false;
    }
    connect(m_udisks.get(), &UDisks::DeviceAdded, this, &veyDeviceHotPluggerPrivate::deviceAdded);
    connect(m_udisks.get(), &UDisks::DeviceRemoved, this, &veyDeviceHotPluggerPrivate::deviceRemoved);
    return true;
}

// Waits for the answer on the calling thread. An empty list can mean no devices, no usable proxy
// or a failed call; the caller cannot tell them apart.
QList<QDBusObjectPath> veyDeviceHotPluggerPrivate::enumerateDevices() const
{
    if (!m_udisks || !m_udisks->isValid())
        return {};
    QDBusPendingCall call = m_udisks->EnumerateDevices();
    call.waitForFinished();
    const QDBusMessage reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCWarning(lcDeviceManagerHotplugger).noquote()
            << "EnumerateDevices failed:" << errorText(QDBusError(reply));
        return {};
    }
    // The list arrives either demarshalled already or as a raw argument.
    const QVariant first = reply.arguments().constFirst();
    if (first.canConvert<QList<QDBusObjectPath>>() && first.userType() != qMetaTypeId<QDBusArgument>())
        return first.value<QList<QDBusObjectPath>>();
    QList<QDBusObjectPath> paths;
    if (first.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = first.value<QDBusArgument>();
        // "ao" is an array of object paths; the signature is checked before streaming, and with
        // any other one the list stays empty.
        if (argument.currentSignature() == QLatin1String("ao"))
            argument >> paths;
    }
    return paths;
}

void veyDeviceHotPluggerPrivate::deviceAdded(const QDBusObjectPath& device)
{
    qCInfo(lcDeviceManagerHotplugger) << "New Device connected:" << device.path();
    // Mounting waits for D-Bus, so it runs in the thread pool. The job's own reference keeps this
    // object alive until it has finished.
    vey::refptr<veyDeviceHotPluggerPrivate> self(this);
    const QString path = device.path();
    QFuture<UDisksDevicePtr> future =
        QtConcurrent::run(QThreadPool::globalInstance(),
                          vey::handedOver([self, path] { return self->registerAndMountDevice(path); }));
    // The slot is named by text, so a change to the name or parameter of onDeviceMounted must be
    // repeated here; the compiler does not check it.
    veyUtils::future::forward(this, "onDeviceMounted(std::shared_ptr<UDisksDeviceWithMountCache>)", future);
}

QString veyDeviceHotPluggerPrivate::labelOf(UDisksDeviceWithMountCache& device)
{
    const QString label = device.idLabel().trimmed();
    return label.isEmpty() ? QStringLiteral("NO NAME") : label;
}

// A null result means the partition is not one to offer, and onDeviceMounted ignores it. In every
// other case a record comes back, also when its file system is not accepted or its mount failed,
// though it is not in the registry then. Asking for a registered path returns the existing record
// without mounting again.
UDisksDevicePtr veyDeviceHotPluggerPrivate::registerAndMountDevice(const QString& objectPath)
{
    // Held for the whole job, so that two jobs cannot both miss the same path in the registry or
    // pick the same display name. It is taken before m_registryMutex, which is held for short
    // steps and not during the D-Bus calls here.
    std::lock_guard<std::mutex> busWork(m_busWorkMutex);
    qCInfo(lcDeviceManagerHotplugger) << "About to mount:" << objectPath;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        const auto found = m_registeredDevices.constFind(objectPath);
        if (found != m_registeredDevices.constEnd()) {
            qCDebug(lcDeviceManagerHotplugger) << "Device already registered" << objectPath;
            return found.value();
        }
    }

    auto device = std::make_shared<UDisksDeviceWithMountCache>(objectPath);
    const QString nativePath = device->nativePath();
    qCDebug(lcDeviceManagerHotplugger).nospace()
        << "Checking device: path=" << objectPath << " nativePath=" << nativePath;
    if (nativePath.endsWith(QLatin1String("/loop0")))
        return nullptr;
    // The EFI partition type is a GUID in a GPT table and a type number in an MBR table; both
    // texts are compared exactly, case included.
    const QString partitionType = device->partitionType();
    if (partitionType == QLatin1String("C12A7328-F81F-11D2-BA4B-00A0C93EC93B") ||
        partitionType == QLatin1String("0xEF")) {
        qCInfo(lcDeviceManagerHotplugger) << objectPath << "is EFI partition";
        return nullptr;
    }
    if (!device->deviceIsPartition()) {
        qCDebug(lcDeviceManagerHotplugger).nospace() << objectPath << " is not a partition";
        return nullptr;
    }
    if (nativePath.contains(QLatin1String("ff0f0000.dwmmc"))) {
        qCDebug(lcDeviceManagerHotplugger).nospace() << objectPath << " is the buildin eMMC";
        return nullptr;
    }
    {
        UDisksDeviceWithMountCache drive(device->partitionSlave().path());
        if (drive.deviceIsSystemInternal()) {
            qCDebug(lcDeviceManagerHotplugger).nospace() << objectPath << " is system internal";
            return nullptr;
        }
    }

    // Returned before it is named or registered: onDeviceMounted reports it as unsupported, and
    // the empty displayName makes it use the label.
    if (!isFileSystemSupported(device))
        return device;

    device->mountPaths = devicePaths(device->deviceMountPaths());

    const QString label = labelOf(*device);
    const QString slot = slotLabel(device);
    const QString suffix = slot.isEmpty() ? QString() : QStringLiteral(" (") + slot + QLatin1Char(')');
    QString candidate = label + suffix;
    QSet<QString> taken;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        for (const UDisksDevicePtr& registered : qAsConst(m_registeredDevices))
            taken.insert(registered->displayName);
    }
    // Example: label "MUSIC" and slot "USB 1" give "MUSIC (USB 1)". When that is taken the loop
    // tries "MUSIC 2 (USB 1)", then "MUSIC 3 (USB 1)"; counting starts at 2 as the first one
    // carries no number.
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1 %2%3").arg(label).arg(n).arg(suffix);
    device->displayName = candidate;

    {
        // Registered before the mount: from here on deviceRemoved and deviceForPath can find the
        // record while the mount call is still waiting, so displayName has to be final by now.
        std::lock_guard<std::mutex> lock(m_registryMutex);
        m_registeredDevices.insert(objectPath, device);
    }
    qCInfo(lcDeviceManagerHotplugger)
        << "Added device" << objectPath << "," << device->displayName << "to partition list";

    // A partition mounted by somebody else is used where it is.
    if (device->deviceIsMounted())
        return device;

    QString type = device->idType();
    qCInfo(lcDeviceManagerHotplugger).nospace()
        << " Mounting (isMounted: " << device->deviceIsMounted() << ", paths:" << device->deviceMountPaths()
        << ", nativePath:" << nativePath << "type:" << type << ") ...";
    QStringList options{QStringLiteral("noatime")};
    // Only the local copy becomes "ntfs-3g", the type name for the mount call; idType() keeps
    // "ntfs", which fileSystemTypeFlag expects.
    if (type == QLatin1String("ntfs"))
        type = QStringLiteral("ntfs-3g");
    if (type == QLatin1String("vfat")) {
        options << QStringLiteral("flush");
        // Example: a 64 MiB vfat stick is mounted with noatime and flush, a 32 GiB one also with
        // usefree, which takes the stored free-cluster count instead of counting.
        if (device->partitionSize() > warmUpLimit)
            options << QStringLiteral("usefree");
    }
    // Called untyped: a success reply without the mount path still means mounted, the
    // paths are read back from the device below.
    QDBusPendingCall mount =
        device->asyncCallWithArgumentList(QStringLiteral("FilesystemMount"), {type, options});
    mount.waitForFinished();
    if (mount.isError()) {
        qCWarning(lcDeviceManagerHotplugger).noquote()
            << " Mounting failed:" << objectPath << errorText(mount.error());
        std::lock_guard<std::mutex> lock(m_registryMutex);
        m_registeredDevices.remove(objectPath);
        return device;
    }
    const QString mountedAt = mount.reply().arguments().value(0).toString();
    // Read before the lock is taken, so that no D-Bus call waits under it; the record is
    // registered by now, so its mountPaths may only change under the lock.
    const QStringList paths = devicePaths(device->deviceMountPaths());
    qCInfo(lcDeviceManagerHotplugger)
        << " Mounted at:" << mountedAt << "paths:" << paths << "isMounted:" << device->deviceIsMounted();
    std::lock_guard<std::mutex> lock(m_registryMutex);
    device->mountPaths = paths;
    return device;
}

// Answers false also when the owner is gone, so a job that reaches this test after the service has
// ended neither names nor mounts anything.
bool veyDeviceHotPluggerPrivate::isFileSystemSupported(const UDisksDevicePtr& device) const
{
    if (!device)
        return false;
    const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock();
    if (!owner)
        return false;
    return owner->acceptsFileSystem(device->idType());
}

void veyDeviceHotPluggerPrivate::onDeviceMounted(std::shared_ptr<UDisksDeviceWithMountCache> device)
{
    if (!device)
        return;
    const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock();
    if (!owner)
        return;
    if (!isFileSystemSupported(device)) {
        // An unaccepted partition was never named; the user still needs to know which one.
        owner->notifyObserversUnsupportedStorageDeviceDetected(
            device->displayName.isEmpty() ? labelOf(*device) : device->displayName);
        return;
    }
    const QStringList paths = devicePaths(device->deviceMountPaths());
    if (paths.isEmpty())
        return; // the mount failed
    owner->notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_ADDED, paths.constFirst());
    bool sizeRead = false;
    const qulonglong size = device->property("PartitionSize").toULongLong(&sizeRead);
    // A size that cannot be read counts as small, so the query runs then too. The limit itself is
    // included.
    if (!sizeRead || size <= warmUpLimit) {
        // The first free-space query of a small card is slow; have it done before anybody asks.
        QtConcurrent::run(QThreadPool::globalInstance(),
                          [paths] { QStorageInfo warmUp(paths.constFirst()); });
    }
}

// One sound card change is reported twice, first as a USB device and then as an audio device.
void veyDeviceHotPluggerPrivate::soundDeviceAdded()
{
    if (const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock()) {
        owner->notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_ADDED, QString());
        owner->notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, QString());
    }
}

void veyDeviceHotPluggerPrivate::soundDeviceRemoved()
{
    if (const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock()) {
        owner->notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_REMOVED, QString());
        owner->notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_REMOVED, QString());
    }
}

void veyDeviceHotPluggerPrivate::deviceRemoved(const QDBusObjectPath& device)
{
    qCInfo(lcDeviceManagerHotplugger) << "Device removed" << device.path();
    UDisksDevicePtr record;
    {
        // The registry mutex is released before the unmount, which takes it again itself. A
        // partition that was skipped or not accepted has no record and ends at the warning.
        std::lock_guard<std::mutex> lock(m_registryMutex);
        record = m_registeredDevices.value(device.path());
    }
    if (!record) {
        qCWarning(lcDeviceManagerHotplugger).nospace() << device.path() << " is an unknown UDisksDevice";
        return;
    }
    unmountAndUnRegisterDevice(record);
}

// Returns false only for a null device or a failed unmount call; a partition that was not mounted
// gives true without such a call. Whether the record leaves the registry is decided apart from
// that, by what UDisks reports afterwards.
bool veyDeviceHotPluggerPrivate::unmountAndUnRegisterDevice(const UDisksDevicePtr& device)
{
    qCInfo(lcDeviceManagerHotplugger) << "UnmountAndUnRegisterDevice";
    if (!device) {
        qCWarning(lcDeviceManagerHotplugger)
            << " Attempt to unmountAndUnRegisterDevice a non existing device";
        return false;
    }
    QStringList cached;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        cached = device->mountPaths;
    }
    const bool wasMounted = device->deviceIsMounted();
    qCInfo(lcDeviceManagerHotplugger) << "Unmounting and unregistering" << device->path() << ","
                                      << "Is Mounted" << wasMounted << "," << device->displayName << "("
                                      << cached << ", " << device->deviceMountPaths() << ")";
    bool result = true;
    if (wasMounted) {
        QDBusPendingReply<> reply = device->FilesystemUnmount(QStringList());
        reply.waitForFinished();
        if (reply.isError()) {
            qCWarning(lcDeviceManagerHotplugger).noquote()
                << " Unmounting failed:" << device->path() << errorText(reply.error());
            result = false;
        } else {
            qCInfo(lcDeviceManagerHotplugger) << " Unmounting done.";
        }
        qCDebug(lcDeviceManagerHotplugger) << " * Is Mounted:" << device->deviceIsMounted();
        qCDebug(lcDeviceManagerHotplugger) << " * Mount paths:" << device->deviceMountPaths();
    }

    const QStringList current = devicePaths(device->deviceMountPaths());
    // Example: with "/media/a" and "/media/b" cached and just "/media/b" still mounted, observers
    // hear that "/media/a" is removed and that ejecting "/media/b" failed.
    QSet<QString> removed(cached.cbegin(), cached.cend());
    for (const QString& path : current)
        removed.remove(path);
    if (const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock()) {
        QStringList gone(removed.cbegin(), removed.cend());
        // A set has no fixed order; sorting gives observers the same order each time. The registry
        // mutex is free here, so an observer may ask deviceForPath.
        gone.sort();
        for (const QString& path : qAsConst(gone)) {
            qCDebug(lcDeviceManagerHotplugger) << " Notifiying observers about removed path:" << path;
            owner->notifyObservers(veyDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_REMOVED, path);
        }
        for (const QString& path : current) {
            qCDebug(lcDeviceManagerHotplugger)
                << " Notifiying observers about failed removal attempt for path:" << path;
            owner->notifyObserversDeviceEjectionFailed(path);
        }
    }
    // Needs both the flag and a path. A partition that stayed mounted keeps its record with the
    // refreshed paths, so the unmount can be tried again.
    const bool stillMounted = device->deviceIsMounted() && !current.isEmpty();
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        device->mountPaths = current;
        if (!stillMounted)
            m_registeredDevices.remove(device->path());
    }
    qCInfo(lcDeviceManagerHotplugger) << " Done. Result:" << result;
    return result;
}

UDisksDevicePtr veyDeviceHotPluggerPrivate::deviceForPath(const QString& path)
{
    // Compared as board paths: UDisks knows nothing of the folder a sysroot run lives in.
    const QStringList wanted = pathParts(boardPath(path));
    // Two parts name a mount: "/media/sdb1/Music/a.flac" is searched as "media" and "sdb1", while
    // "/media" alone finds nothing.
    if (wanted.size() < 2)
        return nullptr;
    // Held for the whole search: every record's live mount paths are read over D-Bus.
    std::lock_guard<std::mutex> lock(m_registryMutex);
    for (const UDisksDevicePtr& device : qAsConst(m_registeredDevices)) {
        for (const QString& mountPath : device->deviceMountPaths()) {
            const QStringList parts = pathParts(mountPath);
            if (parts.size() >= 2 && parts[0] == wanted[0] && parts[1] == wanted[1])
                return device;
        }
    }
    return nullptr;
}

veyDeviceHotPlugger::DeviceType veyDeviceHotPluggerPrivate::deviceType(const QString& path)
{
    const UDisksDevicePtr device = deviceForPath(path);
    if (!device)
        return veyDeviceHotPlugger::DeviceType::Unknown;
    const QString nativePath = device->nativePath();
    if (const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock()) {
        // The provider is a copy and runs without a lock. Its answer wins unless it is Unknown;
        // then the text of the native path decides, with "usb3" tested before the SD controller.
        if (const veyDeviceHotPlugger::DeviceTypeProvider provider = owner->deviceTypeProvider()) {
            const veyDeviceHotPlugger::DeviceType type = provider(nativePath);
            if (type != veyDeviceHotPlugger::DeviceType::Unknown)
                return type;
        }
    }
    if (nativePath.contains(QLatin1String("usb3")))
        return veyDeviceHotPlugger::DeviceType::USB;
    if (nativePath.contains(QLatin1String("ff0c0000.dwmmc")))
        return veyDeviceHotPlugger::DeviceType::SD;
    return veyDeviceHotPlugger::DeviceType::Unknown;
}

QString veyDeviceHotPluggerPrivate::slotLabel(const UDisksDevicePtr& device) const
{
    if (!device)
        return QString();
    const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock();
    if (!owner)
        return QString();
    const veyDeviceHotPlugger::SlotLabelProvider provider = owner->slotLabelProvider();
    return provider ? provider(device->nativePath()) : QString();
}

// Looks at the partitions UDisks lists now, so it also finds those present before the signals were
// connected. The bus-work mutex is held throughout: mount jobs wait until the scan is over. With a
// mask of 0 the result is empty.
QStringList veyDeviceHotPluggerPrivate::retrieveUnsupportedDeviceNames()
{
    std::lock_guard<std::mutex> busWork(m_busWorkMutex);
    QStringList result;
    for (const QDBusObjectPath& path : enumerateDevices()) {
        UDisksDeviceWithMountCache device(path.path());
        if (!device.deviceIsPartition())
            continue;
        if (device.nativePath().contains(QLatin1String("ff0f0000.dwmmc")))
            continue;
        UDisksDeviceWithMountCache drive(device.partitionSlave().path());
        if (drive.deviceIsSystemInternal())
            continue;
        // Locked anew for each partition, so that the scan ends early when the service goes away;
        // the names found so far are returned.
        const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock();
        if (!owner)
            break;
        if (!owner->acceptsFileSystem(device.idType()))
            result << labelOf(device);
    }
    return result;
}

// Returns without waiting for the scan; the names arrive later in
// onRetrievedUnsupportedDeviceNames, which sends one notification for each, equal names included.
void veyDeviceHotPluggerPrivate::startUnsupportedDeviceScan()
{
    vey::refptr<veyDeviceHotPluggerPrivate> self(this);
    QFuture<QStringList> future =
        QtConcurrent::run(QThreadPool::globalInstance(),
                          vey::handedOver([self] { return self->retrieveUnsupportedDeviceNames(); }));
    veyUtils::future::forward(this, "onRetrievedUnsupportedDeviceNames(QStringList)", future);
}

void veyDeviceHotPluggerPrivate::onRetrievedUnsupportedDeviceNames(const QStringList& names)
{
    const vey::refptr<veyDeviceHotPlugger> owner = m_owner.lock();
    if (!owner)
        return;
    for (const QString& name : names)
        owner->notifyObserversUnsupportedStorageDeviceDetected(name);
}

QStringList veyDeviceHotPluggerPrivate::registeredDevicePaths() const
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    return m_registeredDevices.keys();
}

// Answers from the cached paths without D-Bus, unlike deviceForPath; a record that is not mounted
// yet has none to add.
QStringList veyDeviceHotPluggerPrivate::registeredMountPaths() const
{
    QStringList paths;
    std::lock_guard<std::mutex> lock(m_registryMutex);
    for (const UDisksDevicePtr& device : m_registeredDevices)
        paths << device->mountPaths;
    return paths;
}
