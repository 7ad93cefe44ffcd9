// The search that registers newly mounted drives with the library.
#include "library/controllers/DeviceSearchWorker.h"
#include "network/file/veyFileFactory.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Mounted and corrupted paths are separate lists, so a corrupted drive can also be listed as
// mounted and the worker has to leave it out itself.
struct ListSource : IDeviceListSource, vey::refcounted
{
    QStringList mounted, corrupted;
    QStringList mountedDevicePaths() const override { return mounted; }
    QStringList corruptedDevicePaths() const override { return corrupted; }
    QString deviceNameForPath(const QString&) const override { return {}; }
    bool isPathReadOnly(const QString&) const override { return false; }
    bool isDeviceCX700Compatible(const QString&) const override { return false; }
    vey::refptr<veyDeviceHotPlugger> hotPlugger() const override { return {}; }
};

// Runs the worker directly on the test's thread over real temporary directories. Pauses, results
// and collection changes are recorded, so a test can check them as soon as searchForNewDevices()
// returns.
class DeviceSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The library finds drives below <root>/media.
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        library->addCollectionChangedCallback([this] { ++collectionChanges; });
        // No real time passes: the length of the pause is noted, then `onPause` runs, which lets a
        // test change the mounts between two attempts.
        worker.setSleep([this](int ms) {
            pauses.push_back(ms);
            if (onPause)
                onPause();
        });
        // Connected without a receiver object, so the lambda runs directly within the emit and
        // `reported` is filled before the search returns.
        QObject::connect(&worker, &DeviceSearchWorker::searchForNewDevicesFinished,
                         [this](const LibrarianDeviceVector& devices) { reported.push_back(devices); });
    }
    // The variable belongs to the whole process and would otherwise point later tests to a deleted
    // directory.
    void TearDown() override { qunsetenv("QM25_SYSROOT"); }
    // Creates the directory as well as naming it. Repeated calls are fine, as mkpath() succeeds
    // when the path exists.
    QString drive(const QString& name) const
    {
        QDir().mkpath(dir.path() + "/media/" + name);
        return dir.path() + "/media/" + name;
    }
    // Looks at the latest result only and needs at least one, since back() on an empty vector is
    // undefined.
    std::vector<std::string> reportedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& device : reported.back())
            paths.push_back(device->path());
        return paths;
    }

    // Declared first, so the directories outlive the library and the worker.
    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> library = std::make_shared<librarian::Librarian>(
        [](auto, const auto&, const auto&) {}, std::make_shared<veyFileFactory>(false), 42);
    // The worker gets only a weak reference, so resetting this pointer takes the source away from
    // it.
    vey::refptr<ListSource> source = vey::makeRefcounted<ListSource>();
    DeviceSearchWorker worker{library, vey::WeakRef<IDeviceListSource>(source.get())};
    std::vector<int> pauses;
    std::function<void()> onPause;
    std::vector<LibrarianDeviceVector> reported;
    int collectionChanges = 0;
};

TEST_F(DeviceSearch, RegistersMountedDrivesOnceAndSkipsCorruptedOnes)
{
    // "usb1" is listed twice but must be reported once; "bad" is both mounted and corrupted.
    source->mounted = QStringList{drive("usb1"), drive("bad"), drive("usb1")};
    source->corrupted = QStringList{drive("bad")};
    worker.searchForNewDevices();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reportedPaths(), std::vector<std::string>{drive("usb1").toStdString()});
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(collectionChanges, 1);
}

TEST_F(DeviceSearch, NothingNewMeansThreeAttemptsASecondApartAndNoNotification)
{
    source->mounted = QStringList{drive("usb1")};
    // Already known to the library, so every attempt comes up empty. An empty result is still
    // reported at the end, which tells listeners that the search is over.
    library->addDevice(drive("usb1").toStdString(), 0);
    worker.searchForNewDevices();
    EXPECT_EQ(pauses, (std::vector<int>{1000, 1000, 1000}));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.back().empty());
    EXPECT_EQ(collectionChanges, 0);
}

TEST_F(DeviceSearch, ADriveListedLateIsFoundOnTheNextAttempt)
{
    // The first attempt sees no drive, the pause mounts one and the second attempt finds it, hence
    // exactly one pause.
    onPause = [this] { source->mounted = QStringList{drive("late")}; };
    worker.searchForNewDevices();
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(reportedPaths(), std::vector<std::string>{drive("late").toStdString()});
    EXPECT_EQ(collectionChanges, 1);
}

TEST_F(DeviceSearch, WithoutLibraryOrControllerTheResultIsEmpty)
{
    source->mounted = QStringList{drive("usb1")};
    DeviceSearchWorker orphan{std::weak_ptr<librarian::Librarian>(),
                              vey::WeakRef<IDeviceListSource>(source.get())};
    std::vector<int> orphanPauses;
    orphan.setSleep([&](int ms) { orphanPauses.push_back(ms); });
    // Starts with one null entry, so that finding it empty proves the signal came.
    LibrarianDeviceVector result{nullptr};
    QObject::connect(&orphan, &DeviceSearchWorker::searchForNewDevicesFinished,
                     [&](const LibrarianDeviceVector& devices) { result = devices; });
    orphan.searchForNewDevices();
    EXPECT_TRUE(result.empty());
    // Without a library the search gives up at once, while a missing source, below, still costs
    // all three pauses.
    EXPECT_TRUE(orphanPauses.empty());

    source.reset();
    worker.searchForNewDevices();
    EXPECT_EQ(pauses.size(), 3u);
    EXPECT_TRUE(reported.back().empty());
}

} // namespace
