// The device list's local synchronisation against the mounted drives.
#include "core/tests/TestSupport.h"

#include "network/exchange/Host.h"
#include "network/file/veyFileFactory.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "Librarian/library/Librarian.h"
#include "library/models/DeviceListSource.h"
#include "library/models/DeviceModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace DeviceModelRoles;

namespace {

using DeviceType = veyDeviceHotPlugger::DeviceType;

// Answers the model's hardware questions from two maps keyed by path. A path missing from `types`
// counts as Unknown and one missing from `flags` gives 0, because QMap::value() falls back to a
// default.
struct StubHotPlugger : veyDeviceHotPlugger
{
    QMap<QString, DeviceType> types;
    QMap<QString, int> flags;
    DeviceType deviceType(const QString& path) const override
    {
        return types.value(path, DeviceType::Unknown);
    }
    int fileSystemFlagForPath(const QString& path) const override { return flags.value(path); }
};

// Stands in for the platform: a test edits the public containers and then calls syncLocalDevices()
// to let the model see the change. The containers are independent of each other, so a path can be
// mounted without a type or flag. They have no lock, unlike SharedDrives.
struct StubSource : IDeviceListSource, vey::refcounted
{
    QStringList mounted;
    QMap<QString, QString> names;
    QStringList readOnly;
    // Held by its concrete type so that tests can fill the maps, while hotPlugger() hands it out
    // as the base class.
    vey::refptr<StubHotPlugger> plugger = vey::makeRefcounted<StubHotPlugger>();

    QStringList mountedDevicePaths() const override { return mounted; }
    QStringList corruptedDevicePaths() const override { return {}; }
    QString deviceNameForPath(const QString& path) const override { return names.value(path); }
    bool isPathReadOnly(const QString& path) const override { return readOnly.contains(path); }
    bool isDeviceCX700Compatible(const QString&) const override { return false; }
    vey::refptr<veyDeviceHotPlugger> hotPlugger() const override { return plugger; }

    // Fills all four places a drive's facts are read from. Nothing is signalled to the model. A
    // second call with the same name would list the path twice but only overwrite the map entries.
    void mount(const QString& name, DeviceType type, int flag)
    {
        const QString path = "/media/" + name;
        mounted << path;
        names[path] = name;
        plugger->types[path] = type;
        plugger->flags[path] = flag;
    }
};

// What the search reads, under a lock of its own: searches run on worker threads.
struct SharedDrives
{
    std::mutex mutex;
    // Each model gets a host with fresh random ids, so tests take a network path from
    // shareNetworkDrive() instead of spelling it out.
    HostInfo peer{vey::makeRefcounted<veyNfsHost>(vey::makeRefcounted<veyNetworkExchange::Host>(
                      QUuid::createUuid(), QUuid::createUuid())),
                  {}};
    // Atomic, because tests read it without taking the mutex while a worker may be counting.
    std::atomic<int> searches{0};
};

// Its network search finds the drives of one peer, those it was told to share.
class SearchCountingModel : private SharedDrives, public DeviceModel
{
public:
    // SharedDrives is the first base, so the mutex and the peer are built before DeviceModel and
    // destroyed after it.
    explicit SearchCountingModel(std::shared_ptr<librarian::Librarian> library)
        : DeviceModel(std::move(library), nullptr, nullptr, nullptr)
    {
    }
    // Must wait here, while the object is still a SearchCountingModel: after this destructor a
    // running search would no longer reach the override below, nor the counter and peer it uses.
    ~SearchCountingModel() override { waitForSearches(); }
    // Adds the peer's drive both as a row and to what the search finds, so that a search
    // ending at any moment keeps the row.
    QString shareNetworkDrive(const QString& name)
    {
        {
            // Held in a scope of its own, so the mutex is free again before addDevice() changes
            // the rows.
            std::lock_guard<std::mutex> lock(mutex);
            peer.drives.append(DriveInfo{name});
        }
        const QString path = peer.host->rootUrl().toString() + "/" + name;
        addDevice({{ShortName, name}, {Type, NetworkDriveType}, {Path, path}});
        return path;
    }
    using SharedDrives::searches;

protected:
    // The returned list copies the peer while the lock is still held, so the caller can read it
    // without the mutex.
    QList<HostInfo> internalUpdateNetworkDrives() override
    {
        // Counted on entry, so a higher count proves that a search has begun, not that its result
        // has reached the rows.
        ++searches;
        std::lock_guard<std::mutex> lock(mutex);
        return {peer};
    }
};

class DeviceListSync : public ::testing::Test
{
protected:
    void SetUp() override { model.setDeviceListSource(&source); }

    // Gives one role of every row as text, in row order, so a single comparison checks both values
    // and sorting.
    QStringList column(int role) const
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.data(model.index(row, 0), role).toString();
        return values;
    }
    // Finds the row by path, whatever its position. An absent path gives an invalid QVariant,
    // which reads as false, 0 or an empty text, so a false value alone does not prove that the row
    // exists.
    QVariant value(const QString& path, int role) const
    {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.data(model.index(row, 0), Path).toString() == path)
                return model.data(model.index(row, 0), role);
        return QVariant();
    }

    // Resetting this pointer is how a test takes the library away from the model.
    std::shared_ptr<librarian::Librarian> library = std::make_shared<librarian::Librarian>(
        [](auto, const auto&, const auto&) {}, std::make_shared<veyFileFactory>(false), 42);
    StubSource source;
    // Declared last and so destroyed first: its destructor waits for searches while the source and
    // the library still exist.
    SearchCountingModel model{library};
};

// The network drive is added first and has the lowest name, yet must come last, since local drives
// precede network ones. "beta" between "Alpha" and "usb" shows that case does not matter.
TEST_F(DeviceListSync, NewDrivesGetOrderedRowsWithTheirFacts)
{
    model.shareNetworkDrive("aaa");
    // The mask has no NTFS bit, which is why "Alpha" is expected to be unsupported below.
    source.plugger->setSupportedFileSystems(veyDeviceHotPlugger::FAT32 | veyDeviceHotPlugger::ExFat);
    source.mount("usb", DeviceType::USB, veyDeviceHotPlugger::FAT32);
    source.mount("beta", DeviceType::SATA, veyDeviceHotPlugger::ExFat);
    source.mount("Alpha", DeviceType::SD, veyDeviceHotPlugger::NTFS);
    // The drive now reports its name with an accented last letter, and the row must still show
    // plain "Alpha".
    source.names["/media/Alpha"] = QString::fromUtf8("Alph\xc3\xa1");
    source.readOnly << "/media/beta";

    EXPECT_TRUE(model.syncLocalDevices());
    EXPECT_EQ(column(ShortName), (QStringList{"Alpha", "beta", "usb", "aaa"}));
    EXPECT_EQ(column(Type), (QStringList{"2", "6", "1", "3"}));
    // FAT32 ends at 2^32 - 1 bytes, while exFAT gets the largest signed 64-bit value, 2^63 - 1.
    EXPECT_EQ(value("/media/usb", FileSizeLimit).toLongLong(), 4294967295LL);
    EXPECT_EQ(value("/media/beta", FileSizeLimit).toLongLong(), 9223372036854775807LL);
    EXPECT_FALSE(value("/media/beta", IsEjectable).toBool());
    EXPECT_TRUE(value("/media/usb", IsEjectable).toBool());
    EXPECT_TRUE(value("/media/beta", ReadOnly).toBool());
    EXPECT_FALSE(value("/media/Alpha", IsSupported).toBool());
    EXPECT_TRUE(value("/media/usb", IsSupported).toBool());
    EXPECT_EQ(value("/media/usb", Identifier).toString(), "unknown");
    EXPECT_EQ(value("/media/usb", MigrationProgress).toInt(), -1);
    EXPECT_TRUE(value("/media/usb", IsLocal).toBool());
    EXPECT_FALSE(value("/media/usb", IsMigrated).toBool());

    // With mask 0 every file system counts as supported.
    source.plugger->setSupportedFileSystems(0);
    source.mount("ntfs2", DeviceType::USB, veyDeviceHotPlugger::NTFS);
    model.syncLocalDevices();
    EXPECT_TRUE(value("/media/ntfs2", IsSupported).toBool());
}

TEST_F(DeviceListSync, RowsComeAndGoWithTheMountsAndTheCountSignalFollowsTheCount)
{
    QSignalSpy countChanged(&model, &DeviceModel::numberOfDevicesChanged);
    const QString net = model.shareNetworkDrive("net");
    // Drops what adding the network row has signalled, so the counts below belong to the syncs
    // alone.
    countChanged.clear();
    source.mount("usb1", DeviceType::USB, veyDeviceHotPlugger::FAT32);
    source.mount("usb2", DeviceType::USB, veyDeviceHotPlugger::FAT32);
    EXPECT_TRUE(model.syncLocalDevices());
    // The count goes from 1 to 3 in one pass, with one signal for both drives.
    EXPECT_EQ(countChanged.count(), 1);

    // Nothing changed: no signal, yet the network search still runs.
    const int searches = model.searches;
    source.names["/media/usb1"] = "RENAMED"; // a kept row keeps its values
    EXPECT_FALSE(model.syncLocalDevices());
    EXPECT_EQ(countChanged.count(), 1);
    // The search runs on a worker thread, so it may start only after syncLocalDevices() has
    // returned.
    ASSERT_TRUE(qm25test::waitUntil([&] { return model.searches > searches; }));
    EXPECT_EQ(value("/media/usb1", ShortName).toString(), "usb1");

    // One drive swapped for another: rows changed, the count did not.
    source.mounted = QStringList{"/media/usb1", "/media/usb3"};
    // Only a name is set, without mount(), so this drive's type is Unknown and its flag 0.
    source.names["/media/usb3"] = "usb3";
    EXPECT_TRUE(model.syncLocalDevices());
    EXPECT_EQ(countChanged.count(), 1);
    EXPECT_EQ(column(Path), (QStringList{"/media/usb1", "/media/usb3", net}));

    // No drive mounted: only the network row stays.
    source.mounted.clear();
    EXPECT_TRUE(model.syncLocalDevices());
    // The count falls from 3 to 1, again with a single signal, the second since the clear.
    EXPECT_EQ(countChanged.count(), 2);
    EXPECT_EQ(column(Path), QStringList{net});
}

TEST_F(DeviceListSync, WithoutSourceOrLibraryNothingHappens)
{
    // A drive is mounted so that a sync that went ahead would leave a row, which the final
    // rowCount() would show.
    source.mount("usb1", DeviceType::USB, veyDeviceHotPlugger::FAT32);
    model.setDeviceListSource(nullptr);
    EXPECT_FALSE(model.syncLocalDevices());
    // The source is put back so that the missing library is the only reason for the second
    // refusal.
    model.setDeviceListSource(&source);
    library.reset();
    EXPECT_FALSE(model.syncLocalDevices());
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
