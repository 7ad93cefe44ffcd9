/*
 * Drives the storage side of the hot-plugger against the fake UDisks daemon, from start-up through
 * acceptance, mounting and naming to removal and lookups. A test sets up devices in the fake,
 * hands their object paths to the private part or lets the fake announce them, and then compares
 * the observer's record, the registry and the fake's call log. Mounting runs on pool threads and
 * its results come back through the event loop, so a test has to call settle() or wait for a
 * condition before it checks the outcome.
 */
#include "devices/tests/FakeUDisksBus.h"
#include "devices/tests/RecordingObserver.h"
#include "core/tests/TestSupport.h"
#include "UDisks.h"
#include "devices/hotplug/UDisksDeviceWithMountCache.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"
#include "core/util/SysRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using Observer = veyDeviceHotPluggerObserver;
using Change = std::pair<int, QString>;
using Changes = std::vector<Change>;

// Upper case matters: the rejection test uses the lower-case form as a near miss that is accepted.
const QString efiGuid = QStringLiteral("C12A7328-F81F-11D2-BA4B-00A0C93EC93B");

// Every test gets a new plugger and observer and a freshly reset fake, while the bus and the
// fake's process carry over from test to test.
class HotPluggerStorage : public ::testing::Test
{
protected:
    // The cases speak of the board paths that UDisks reports, as the player's hot plugger sees
    // them: without a device folder, whatever folder the run itself was given (the one with
    // a device folder sets its own). Its mounts are the fake's, in the fake's own folder.
    HotPluggerStorage() : m_sysRoot(qgetenv("QM25_SYSROOT")) { qunsetenv("QM25_SYSROOT"); }
    ~HotPluggerStorage() override
    {
        // A null value means the variable was not set before the test, so it is left unset; an
        // empty but existing value is put back.
        if (!m_sysRoot.isNull())
            qputenv("QM25_SYSROOT", m_sysRoot);
    }
    void SetUp() override
    {
        // A fatal failure in SetUp() makes the framework skip the test body, so no test runs
        // against a missing bus.
        ASSERT_TRUE(fake.isRunning()) << "private bus or fake UDisks did not start";
        hotPlugger->addObserver(&observer);
        // The mask is 2 | 4 = 6, so "ntfs" and plain "fat" count as unsupported unless a test
        // changes it.
        hotPlugger->setSupportedFileSystems(veyDeviceHotPlugger::FAT32 | veyDeviceHotPlugger::ExFat);
    }
    void TearDown() override
    {
        // Lets outstanding mount tasks finish and deliver their results while the observer is
        // still alive and registered.
        settle();
        // The pointer is null after the test that drops its plugger on purpose.
        if (hotPlugger)
            hotPlugger->removeObserver(&observer);
    }

    // Needs a live hotPlugger; a test that resets it must hold its own reference to the private
    // part.
    veyDeviceHotPluggerPrivate& d() { return *hotPlugger->privatePart(); }

    // What the client does at start-up: start UDisks and hand every device to deviceAdded.
    void startAndEnumerate()
    {
        ASSERT_TRUE(d().startUDisks());
        // The list contains whole drives as well as partitions; sorting them out is left to the
        // code under test.
        for (const QDBusObjectPath& path : d().enumerateDevices())
            d().deviceAdded(path);
        settle();
    }
    void add(const QString& name)
    {
        d().deviceAdded(QDBusObjectPath(FakeUDisksBus::objectPath(name)));
        settle();
    }
    // Waits for every mount task and delivers their results.
    static void settle()
    {
        // The pool has to be idle first: its tasks post their results to this thread, and events
        // handled before that would miss the late ones.
        QThreadPool::globalInstance()->waitForDone();
        // Several rounds, because handling one event can post another. Deferred deletions are sent
        // explicitly, since processEvents() alone does not deliver them when no event loop is
        // running.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Cuts each object path to its last part, so "/org/freedesktop/UDisks/devices/sdb1" becomes
    // "sdb1". The registry is a QMap, so the names come out sorted by path and can be compared
    // without sorting.
    QStringList registered() const
    {
        QStringList names;
        for (const QString& path : hotPlugger->privatePart()->registeredDevicePaths())
            names << path.section(QLatin1Char('/'), -1);
        return names;
    }
    // Picks the mount requests out of the fake's log and shortens them: "FilesystemMount
    // /org/freedesktop/UDisks/devices/sdb1 vfat noatime" becomes "sdb1 vfat noatime". Tests that
    // mount several partitions sort the result, because pool threads may finish in a varying
    // order.
    QStringList mountCalls()
    {
        QStringList mounts;
        for (const QString& call : fake.calls())
            if (call.startsWith(QLatin1String("FilesystemMount ")))
                mounts << call.mid(int(qstrlen("FilesystemMount ")))
                              .replace(QStringLiteral("/org/freedesktop/UDisks/devices/"), QString());
        return mounts;
    }

    const QByteArray m_sysRoot;
    FakeUDisksBus fake;
    vey::refptr<veyDeviceHotPlugger> hotPlugger = vey::makeRefcounted<veyDeviceHotPlugger>();
    // Declared after hotPlugger and so destroyed before it, which is why TearDown() unregisters
    // it.
    RecordingObserver observer;
};

TEST_F(HotPluggerStorage, StartsOnceEnumeratesAndMountsEachAcceptedPartitionOnce)
{
    fake.addPartition("sdb1");
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly,
                                 QStringLiteral("vey.devicemanager.hotplugger.info=true"));
    startAndEnumerate();
    EXPECT_TRUE(log.contains("UDisks was already started."));
    EXPECT_TRUE(d().startUDisks());
    // Still one line after two starts: the second call reports success without going through the
    // start again.
    EXPECT_EQ(log.count("UDisks was already started."), 1);

    EXPECT_EQ(observer.changes, (Changes{{Observer::NOTIFY_STORAGE_DEVICE_ADDED, "/media/sdb1"}}));
    EXPECT_TRUE(QDir(fake.root() + "/media/sdb1").exists());
    EXPECT_EQ(registered(), QStringList{"sdb1"});

    // Announced again: no second mount, the same path once more.
    add("sdb1");
    // One mount for two announcements. The options show the defaults of addPartition(): a "vfat"
    // partition large enough for "usefree".
    EXPECT_EQ(mountCalls(), QStringList{"sdb1 vfat noatime,flush,usefree"});
    EXPECT_EQ(observer.changes.size(), 2u);
    EXPECT_EQ(observer.changes.back(), (Change{Observer::NOTIFY_STORAGE_DEVICE_ADDED, "/media/sdb1"}));

    // A device that appears later arrives through the daemon's signal.
    fake.addPartition("sdc1", {{"NativePath", "/sys/usb3/sdc/sdc1"}}, true);
    // Nothing here calls deviceAdded(), so the test has to keep the event loop running until the
    // signal has arrived and the mount has been reported.
    ASSERT_TRUE(qm25test::waitUntil([&] { return observer.changeCount() == 3; }));
    EXPECT_EQ(observer.changes.back().second, "/media/sdc1");
}

TEST_F(HotPluggerStorage, RejectedObjectsNeverReachTheRegistryOrTheObservers)
{
    fake.addPartition("accepted");
    // The internal drive that the "internal" case below names as its parent.
    fake.addDevice("mmcblk0", {{"DeviceIsDrive", true}, {"DeviceIsSystemInternal", true}});
    struct Case
    {
        const char* name;
        QVariantMap overrides;
    } cases[] = {
        {"wholedisk", {{"DeviceIsPartition", false}}},
        {"efiguid", {{"PartitionType", efiGuid}}},
        {"efimbr", {{"PartitionType", "0xEF"}}},
        {"loop0", {{"NativePath", "/sys/devices/virtual/block/loop0"}}},
        {"emmc", {{"NativePath", "/sys/devices/platform/ff0f0000.dwmmc/mmc_host/mmcblk0p1"}}},
        {"internal",
         {{"PartitionSlave", QVariant::fromValue(QDBusObjectPath(FakeUDisksBus::objectPath("mmcblk0")))}}},
    };
    // Each case changes a single property of an otherwise accepted partition, so its rejection can
    // only come from that property.
    for (const Case& c : cases)
        fake.addPartition(c.name, c.overrides);
    // Near misses that are accepted: the GUID compares case-sensitively, only loop0 is left out.
    fake.addPartition("efilower", {{"PartitionType", efiGuid.toLower()}});
    fake.addPartition("loop1", {{"NativePath", "/sys/devices/virtual/block/loop1"}});

    startAndEnumerate();
    EXPECT_EQ(registered(), (QStringList{"accepted", "efilower", "loop1"}));
    QStringList notified;
    for (const Change& change : observer.changes)
        notified << change.second;
    // Notifications come in the order in which the mount tasks finish, so they are sorted before
    // comparing.
    notified.sort();
    EXPECT_EQ(notified, (QStringList{"/media/accepted", "/media/efilower", "/media/loop1"}));
    // A rejected object is not reported as an unsupported drive either; that message is kept for
    // file systems outside the mask.
    EXPECT_TRUE(observer.unsupported.isEmpty());
}

TEST_F(HotPluggerStorage, MountTypeAndOptionsFollowTheFileSystemAndSize)
{
    hotPlugger->setSupportedFileSystems(veyDeviceHotPlugger::FAT32 | veyDeviceHotPlugger::ExFat |
                                        veyDeviceHotPlugger::NTFS);
    // 128 * 1024 * 1024 bytes. The limit itself still counts as small: "fat128" is mounted without
    // "usefree", and one byte more, "fatbig", gets it.
    const qulonglong limit = 134217728;
    fake.addPartition("fat128", {{"PartitionSize", limit}});
    fake.addPartition("fatbig", {{"PartitionSize", limit + 1}});
    fake.addPartition("exfat", {{"IdType", "exfat"}});
    fake.addPartition("ntfs", {{"IdType", "ntfs"}});
    // A size of the wrong type reads as 0: no "usefree".
    fake.addPartition("fatodd", {{"PartitionSize", "huge"}});
    // Already mounted when it is first seen, so it is registered and reported under its existing
    // path without a mount request.
    fake.addPartition("premounted",
                      {{"DeviceIsMounted", true}, {"DeviceMountPaths", QStringList{"/media/STICK"}}});
    startAndEnumerate();

    QStringList mounts = mountCalls();
    mounts.sort();
    // Five requests for six partitions, as "premounted" needs none. Only the "vfat" mounts carry
    // "flush", and "ntfs" is mounted with the type "ntfs-3g".
    EXPECT_EQ(mounts, (QStringList{"exfat exfat noatime", "fat128 vfat noatime,flush",
                                   "fatbig vfat noatime,flush,usefree", "fatodd vfat noatime,flush",
                                   "ntfs ntfs-3g noatime"}));
    EXPECT_EQ(registered().size(), 6);
    EXPECT_EQ(std::count(observer.changes.begin(), observer.changes.end(),
                         Change{Observer::NOTIFY_STORAGE_DEVICE_ADDED, "/media/STICK"}),
              1);
}

TEST_F(HotPluggerStorage, UnacceptedFileSystemsAreReportedByLabelNotMounted)
{
    // The label is trimmed before it is reported, so this one becomes "WINDATA".
    fake.addPartition("ntfs", {{"IdType", "ntfs"}, {"IdLabel", "  WINDATA "}});
    // "fat" has the flag 1, which is not in the mask 6. Its empty label is reported as "NO NAME".
    fake.addPartition("fat12", {{"IdType", "fat"}, {"IdLabel", ""}});
    startAndEnumerate();
    EXPECT_TRUE(registered().isEmpty());
    EXPECT_TRUE(mountCalls().isEmpty());
    EXPECT_TRUE(observer.changes.empty());
    QStringList names = observer.unsupported;
    names.sort();
    EXPECT_EQ(names, (QStringList{"NO NAME", "WINDATA"}));

    // The start-up scan names the same partitions to the observers.
    observer.unsupported.clear();
    d().startUnsupportedDeviceScan();
    // The scan runs on the pool and tells the observers later from this thread, so the names are
    // not there when the call returns.
    ASSERT_TRUE(qm25test::waitUntil([&] { return observer.unsupported.size() == 2; }));
    names = observer.unsupported;
    names.sort();
    EXPECT_EQ(names, (QStringList{"NO NAME", "WINDATA"}));

    // Mask 0 takes every type, even one the player has no bit for.
    hotPlugger->setSupportedFileSystems(0);
    fake.addPartition("hfs", {{"IdType", "hfsplus"}});
    add("hfs");
    // Only "hfs" is registered: widening the mask does not bring back the two partitions that were
    // turned down earlier.
    EXPECT_EQ(registered(), QStringList{"hfs"});
}

TEST_F(HotPluggerStorage, DisplayNamesCountUpPerLabelAndCarryTheSlot)
{
    struct Case
    {
        QString slot;
        QString label;
        QStringList expected;
    } cases[] = {
        {"USB 1", "MUSIC", {"MUSIC (USB 1)", "MUSIC 2 (USB 1)"}},
        {"", "", {"NO NAME", "NO NAME 2"}},
        {"", "   ", {"NO NAME", "NO NAME 2"}},
    };
    // Each case builds a new plugger, so the numbering of equal labels starts afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString() + "/" + c.slot.toStdString());
        vey::refptr<veyDeviceHotPlugger> plugger = vey::makeRefcounted<veyDeviceHotPlugger>();
        const QString slot = c.slot;
        // Answers only for native paths on "usb3", where addPartition() puts its partitions by
        // default. An empty slot leaves the brackets out of the name.
        plugger->setSlotLabelProvider(
            [slot](const QString& nativePath) { return nativePath.contains("usb3") ? slot : QString(); });
        // A second handle on the same fake process: constructing it forgets the previous case's
        // devices and moves the mounts to its own folder.
        FakeUDisksBus bus;
        ASSERT_TRUE(plugger->privatePart()->startUDisks());
        QStringList names;
        for (const QString name : {"sdd1", "sdd2"}) {
            bus.addPartition(name, {{"IdLabel", c.label}});
            plugger->privatePart()->deviceAdded(QDBusObjectPath(FakeUDisksBus::objectPath(name)));
            settle();
            // The lookup works on the path text, so the file need not exist on the drive.
            const auto device = plugger->deviceForPath("/media/" + name + "/x.mp3");
            ASSERT_TRUE(device);
            names << device->displayName;
        }
        // The first partition keeps the plain label and the second gets a 2, placed before the
        // slot: "MUSIC 2 (USB 1)". A label of blanks counts as no label.
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(HotPluggerStorage, BadRepliesAreHandledWithoutNotifications)
{
    // An error reply to the enumeration: no devices.
    ASSERT_TRUE(d().startUDisks());
    fake.addPartition("sdb1");
    // fail() applies to one call by default, so the first enumeration gets the error and the
    // second one the real list.
    fake.fail("EnumerateDevices", QString());
    EXPECT_TRUE(d().enumerateDevices().isEmpty());
    // Two objects for one added partition: "sdb1" and the drive it sits on.
    EXPECT_EQ(d().enumerateDevices().size(), 2);

    // A refused mount: unregistered, nobody told.
    fake.fail("FilesystemMount", "sdb1");
    add("sdb1");
    // Being left out of the registry lets the same partition be tried again, as the next step
    // does.
    EXPECT_TRUE(registered().isEmpty());
    EXPECT_TRUE(observer.changes.empty());

    // A mount whose reply carries no string still counts: the paths are read back.
    fake.setReplyWithoutString(true);
    // The refusal above was used up by the first attempt, so this mount goes through.
    add("sdb1");
    EXPECT_EQ(observer.changes, (Changes{{Observer::NOTIFY_STORAGE_DEVICE_ADDED, "/media/sdb1"}}));

    // Mounted, yet UDisks names no path: nothing to report.
    fake.addPartition("nopaths", {{"DeviceIsMounted", true}});
    add("nopaths");
    EXPECT_EQ(observer.changes.size(), 1u);
    // Registered all the same, although no path could be reported to the observers.
    EXPECT_TRUE(registered().contains("nopaths"));

    // A vanished object reads as nothing at all: not a partition.
    add("gone");
    // No such object was ever added to the fake, so its properties cannot be read.
    EXPECT_FALSE(registered().contains("gone"));
}

TEST_F(HotPluggerStorage, WithoutTheDaemonStorageHotPlugStaysOff)
{
    // The fake gives up its bus name, and the service file that would start it again runs
    // /bin/false, so the start has to fail.
    fake.goAway();
    qm25test::MessageCapture log;
    EXPECT_FALSE(d().startUDisks());
    EXPECT_TRUE(log.contains("Starting UDisks service failed:"));
    EXPECT_FALSE(d().udisks());
    // Both queries must cope with the missing proxy and return empty lists.
    EXPECT_TRUE(d().enumerateDevices().isEmpty());
    EXPECT_TRUE(d().retrieveUnsupportedDeviceNames().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Removal, unmounting and lookups

TEST_F(HotPluggerStorage, RemovalUnmountsNotifiesAndUnregisters)
{
    fake.addPartition("sdb1");
    startAndEnumerate();
    // Drops the "added" entry, so that the comparison below sees the removal alone.
    observer.changes.clear();

    // Sends only the signal. The fake still knows the device as mounted, so there is something
    // left to unmount.
    fake.announce("DeviceRemoved", "sdb1");
    ASSERT_TRUE(qm25test::waitUntil([&] { return registered().isEmpty(); }));
    EXPECT_EQ(observer.changes, (Changes{{Observer::NOTIFY_STORAGE_DEVICE_REMOVED, "/media/sdb1"}}));
    EXPECT_TRUE(fake.calls().contains("FilesystemUnmount /org/freedesktop/UDisks/devices/sdb1"));
    EXPECT_FALSE(QDir(fake.root() + "/media/sdb1").exists());
    EXPECT_TRUE(observer.failed.isEmpty());

    qm25test::MessageCapture log;
    // The registry entry is gone by now, so a repeated removal only logs a message.
    d().deviceRemoved(QDBusObjectPath(FakeUDisksBus::objectPath("sdb1")));
    EXPECT_TRUE(log.contains(" is an unknown UDisksDevice"));
}

TEST_F(HotPluggerStorage, UnmountOutcomes)
{
    fake.addPartition("busy");
    fake.addPartition("pulled");
    startAndEnumerate();
    observer.changes.clear();

    // Refused: still mounted, the failure reported per path, the entry kept.
    fake.fail("FilesystemUnmount", "busy");
    auto busy = hotPlugger->deviceForPath("/media/busy");
    ASSERT_TRUE(busy);
    // This call blocks until the outcome is known, so the results can be checked without settle().
    EXPECT_FALSE(hotPlugger->unmountAndUnRegisterDevice(busy));
    EXPECT_EQ(observer.failed, QStringList{"/media/busy"});
    EXPECT_TRUE(observer.changes.empty());
    // Keeping the entry is what makes the second try below possible.
    EXPECT_TRUE(registered().contains("busy"));
    // The second try goes through.
    EXPECT_TRUE(hotPlugger->unmountAndUnRegisterDevice(busy));
    EXPECT_EQ(observer.changes, (Changes{{Observer::NOTIFY_STORAGE_DEVICE_REMOVED, "/media/busy"}}));

    // Pulled out without eject: nothing to unmount, every cached path is gone.
    auto pulled = hotPlugger->deviceForPath("/media/pulled/Music");
    ASSERT_TRUE(pulled);
    // The object disappears from the fake without a signal, so the registry still holds its record
    // and cached path.
    fake.removeDevice("pulled", false);
    observer.changes.clear();
    EXPECT_TRUE(hotPlugger->unmountAndUnRegisterDevice(pulled));
    EXPECT_EQ(observer.changes, (Changes{{Observer::NOTIFY_STORAGE_DEVICE_REMOVED, "/media/pulled"}}));
    EXPECT_TRUE(registered().isEmpty());
    EXPECT_FALSE(fake.calls().contains("FilesystemUnmount /org/freedesktop/UDisks/devices/pulled"));
    // A null device is refused with false, unlike the pulled drive, whose absence counts as
    // unmounted.
    EXPECT_FALSE(hotPlugger->unmountAndUnRegisterDevice(UDisksDevicePtr()));
}

TEST_F(HotPluggerStorage, LookupsMatchTheFirstTwoPathComponents)
{
    // Both drives are already mounted, which lets the test choose their mount paths freely.
    fake.addPartition("stick", {{"DeviceIsMounted", true},
                                {"DeviceMountPaths", QStringList{"/media/usbstick"}},
                                {"NativePath", "/sys/devices/platform/usb3/sdb/sdb1"}});
    fake.addPartition("card", {{"DeviceIsMounted", true},
                               {"DeviceMountPaths", QStringList{"/media/card"}},
                               {"IdType", "exfat"},
                               {"IdLabel", "CARD"},
                               {"NativePath", "/sys/devices/platform/ff0c0000.dwmmc/mmcblk1p1"}});
    startAndEnumerate();

    // Only "/media/usbstick" is compared; the rest of the path plays no part.
    const auto stick = hotPlugger->deviceForPath("/media/usbstick/Music/a.mp3");
    ASSERT_TRUE(stick);
    EXPECT_EQ(stick->path(), FakeUDisksBus::objectPath("stick"));
    // "/media" has too few components, and "usbstick2" merely begins with the name of a mounted
    // drive, so neither may match.
    for (const QString path : {"/media", "/media/usbstick2/a.mp3", "/home/music/a.mp3", ""})
        EXPECT_FALSE(hotPlugger->deviceForPath(path)) << path.toStdString();

    EXPECT_EQ(hotPlugger->fileSystemFlagForPath("/media/usbstick/a"), veyDeviceHotPlugger::FAT32);
    EXPECT_EQ(hotPlugger->fileSystemFlagForPath("/media/card/a"), veyDeviceHotPlugger::ExFat);
    EXPECT_EQ(hotPlugger->fileSystemFlagForPath("/media/none/a"), 0);

    using Type = veyDeviceHotPlugger::DeviceType;
    // No provider is set yet, so the type comes from the plugger itself: the stick's native path
    // lies on "usb3", the card's below a "dwmmc" controller.
    EXPECT_EQ(hotPlugger->deviceType("/media/usbstick/a"), Type::USB);
    EXPECT_EQ(hotPlugger->deviceType("/media/card/a"), Type::SD);
    EXPECT_EQ(hotPlugger->deviceType("/media/none/a"), Type::Unknown);
    // The provider is asked first, and its answer replaces the plugger's own: the stick turns from
    // USB into SATA.
    hotPlugger->setDeviceTypeProvider(
        [](const QString& nativePath) { return nativePath.contains("usb3") ? Type::SATA : Type::Unknown; });
    EXPECT_EQ(hotPlugger->deviceType("/media/usbstick/a"), Type::SATA);
    EXPECT_EQ(hotPlugger->deviceType("/media/card/a"), Type::SD); // Unknown falls back
    EXPECT_EQ(hotPlugger->deviceNameForPath("/media/usbstick"), "MUSIC");

    hotPlugger->setMountedDevice("/media/internal", "INTERNAL");
    // Registered partitions and fixed drives share one sorted list.
    EXPECT_EQ(hotPlugger->mountedRoots(), (QStringList{"/media/card", "/media/internal", "/media/usbstick"}));
    EXPECT_FALSE(hotPlugger->unmountAndUnRegisterDevice(QStringLiteral("/media/none")));
    // Ejecting by path removes just that drive; the fixed one and the stick stay in the list.
    EXPECT_TRUE(hotPlugger->unmountAndUnRegisterDevice(QStringLiteral("/media/card")));
    EXPECT_EQ(hotPlugger->mountedRoots(), (QStringList{"/media/internal", "/media/usbstick"}));
}

// A run under QM25_SYSROOT (a test, a desktop run) keeps its drives inside its own folder, while
// UDisks, real or fake, speaks of board paths.
TEST_F(HotPluggerStorage, InASysrootRunDrivesAreUsedInsideTheDeviceFolder)
{
    // The fixture has already cleared the variable, so this is normally empty and Restore unsets
    // it again. The fixture's destructor then brings back the value from before the test.
    const QByteArray previous = qgetenv("QM25_SYSROOT");
    qputenv("QM25_SYSROOT", QFile::encodeName(fake.root()));
    // Restores on every way out, including an ASSERT that leaves the test early.
    struct Restore
    {
        QByteArray value;
        ~Restore()
        {
            if (value.isEmpty())
                qunsetenv("QM25_SYSROOT");
            else
                qputenv("QM25_SYSROOT", value);
        }
    } restore{previous};
    const QString root = vey::sysRoot();
    ASSERT_FALSE(root.isEmpty());

    fake.addPartition("sdx1", {{"NativePath", "/sys/devices/platform/usb3/sdx/sdx1"}});
    startAndEnumerate();
    const QString mounted = root + "/media/sdx1";
    // The daemon speaks of "/media/sdx1"; observers get the path with the root in front. The fake
    // mounts below that same root, so the folder really exists there.
    EXPECT_EQ(observer.changes, (Changes{{Observer::NOTIFY_STORAGE_DEVICE_ADDED, mounted}}));
    EXPECT_TRUE(QFileInfo(mounted).isDir());
    EXPECT_EQ(hotPlugger->mountedRoots(), QStringList{mounted});
    const auto stick = hotPlugger->deviceForPath(mounted + "/Music/a.flac");
    ASSERT_TRUE(stick);
    EXPECT_EQ(hotPlugger->deviceType(mounted + "/Music/a.flac"), veyDeviceHotPlugger::DeviceType::USB);
    EXPECT_EQ(hotPlugger->deviceNameForPath(mounted), QStringLiteral("MUSIC"));

    // The internal storage is mounted by the system, not by UDisks: a fixed, named drive.
    const QString internal = root + "/media/kb90-internal";
    // The type and name given here apply to every path below the drive, such as its library
    // folder.
    hotPlugger->setMountedDevice(internal, "Internal Storage", veyDeviceHotPlugger::DeviceType::SATA);
    EXPECT_EQ(hotPlugger->mountedRoots(), (QStringList{internal, mounted}));
    EXPECT_EQ(hotPlugger->deviceType(internal + "/Halcyon Library"), veyDeviceHotPlugger::DeviceType::SATA);
    EXPECT_EQ(hotPlugger->deviceNameForPath(internal + "/Halcyon Library"),
              QStringLiteral("Internal Storage"));
    // A fixed drive has no UDisks record, so there is no device to return, though its name and
    // type are known.
    EXPECT_FALSE(hotPlugger->deviceForPath(internal + "/Halcyon Library"));

    // Ejected: the removal names the same folder.
    observer.changes.clear();
    EXPECT_TRUE(hotPlugger->unmountAndUnRegisterDevice(mounted));
    EXPECT_EQ(observer.changes, (Changes{{Observer::NOTIFY_STORAGE_DEVICE_REMOVED, mounted}}));
    // Ejecting the stick leaves the fixed drive listed.
    EXPECT_EQ(hotPlugger->mountedRoots(), QStringList{internal});
}

TEST_F(HotPluggerStorage, ActionsOfAGoneHotPluggerAreDropped)
{
    fake.addPartition("sdb1");
    // This extra reference keeps the private part alive once its owner is gone; the private part
    // itself refers to the owner only weakly.
    vey::refptr<veyDeviceHotPluggerPrivate> d = hotPlugger->privatePart();
    ASSERT_TRUE(d->startUDisks());
    // Drops the fixture's plugger before any device was handed in, so the whole examination runs
    // without an owner.
    hotPlugger.reset();
    d->deviceAdded(QDBusObjectPath(FakeUDisksBus::objectPath("sdb1")));
    settle();
    // Without the owner no file system passes: nothing is mounted or told.
    EXPECT_TRUE(observer.changes.empty());
    EXPECT_TRUE(mountCalls().isEmpty());
    // The sound-card path has to notice the missing owner too, and tells nobody.
    d->soundDeviceAdded();
    EXPECT_TRUE(observer.changes.empty());
}

} // namespace
