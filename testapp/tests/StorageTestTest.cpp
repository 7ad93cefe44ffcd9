// The storage tests against the sysroot's device links and the fake mount
// and umount, which record the calls and never mount anything.

#include "Engine/KB90Common/Platform/StorageTest.h"
#include "tests/support/FakeBoard.h"
#include "tests/support/ThreadedTestRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>
#include <string>
#include <unistd.h>

namespace {

using namespace QF;
using namespace QF::KB90;
using namespace qm25ta;

const char* const kByPath = "platform-ff500000.usb-usb-0:1.6:1.0-scsi-0:0:0:0";

class StorageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeTools();
        std::filesystem::remove_all(SysrootPath("/dev/disk"));
        std::filesystem::remove_all(SysrootPath("/media/productiontest"));
    }
    void TearDown() override
    {
        std::filesystem::remove_all(SysrootPath("/dev/disk"));
        for (const char* node : {"/dev/sdb", "/dev/sdb1", "/dev/sdb2"})
            std::filesystem::remove(SysrootPath(node));
        std::filesystem::remove_all(SysrootPath("/media/productiontest"));
    }
    static void Stick(const std::vector<std::string>& partitions)
    {
        std::filesystem::create_directories(SysrootPath("/dev/disk/by-path"));
        std::filesystem::create_symlink("../../sdb",
                                        SysrootPath(std::string("/dev/disk/by-path/") + kByPath));
        WriteSysrootFile("/dev/sdb", "");
        for (const std::string& p : partitions)
            WriteSysrootFile(p, "");
    }
    static size_t Calls(const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& call : FakeToolCalls())
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(StorageTest, AUSBStickMountsWithTheSecondFileSystemAndPasses)
{
    Stick({"/dev/sdb1", "/dev/sdb2"});
    WriteSysrootFile("/fake/mount-accepts", "exfat\n");
    RCPtr<LThreadedTest> made = LStorageTestUSB::Create(String(kByPath));
    auto* test = static_cast<LStorageTestUSB*>(made.Get());
    const std::string point = "/media/productiontest/usb" + std::to_string(test->GetInstanceNumber());
    // A stale file of an interrupted run.
    WriteSysrootFile(point + "/test", "old");
    const ThreadedTestRun run = RunThreadedTest(*made);
    EXPECT_EQ(run.result, LThreadedTest::Succeeded);
    for (const std::string& line :
         {std::string("Found device node /dev/sdb"), std::string("Device mounted"),
          "Test file deleted: " + point + "/test", "Test file written: " + point + "/test, size=65536",
          "Test data validation succeeded: " + point + "/test", std::string("Device unmounted: /dev/sdb1")})
        EXPECT_TRUE(run.Has(line)) << line;
    EXPECT_EQ(Calls("mount -t vfat " + SysrootPath("/dev/sdb1") + " " + SysrootPath(point)), 1u);
    EXPECT_EQ(Calls("mount -t exfat " + SysrootPath("/dev/sdb1") + " " + SysrootPath(point)), 1u);
    EXPECT_EQ(Calls("mount -t vfat " + SysrootPath("/dev/sdb2")), 0u)
        << "the second partition is never tried";
    EXPECT_EQ(Calls("umount " + SysrootPath(point)), 1u);
    EXPECT_FALSE(std::filesystem::exists(SysrootPath(point + "/test")));
}

TEST_F(StorageTest, AStickThatNeverAppearsWaitsFiveSecondsAndFails)
{
    RCPtr<LThreadedTest> test = LStorageTestUSB::Create(String(kByPath));
    const ThreadedTestRun run = RunThreadedTest(*test);
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    for (const char* line : {"Time left to wait: 4.000000 seconds", "Time left to wait: 0.000000 seconds",
                             "Device node didn't appear in 5.000000 seconds"})
        EXPECT_TRUE(run.Has(line)) << line;
    EXPECT_EQ(run.Count("Time left to wait: 4.000000 seconds"), 1u);
    EXPECT_EQ(Calls("mount"), 0u);
}

TEST_F(StorageTest, AnExternalUSBMuxIsSwitchedFirst)
{
    WriteSysrootFile("/sys/devices/platform/usb-mux/state", "external\n");
    Stick({});
    RCPtr<LThreadedTest> test = LStorageTestUSB::Create(String(kByPath));
    const ThreadedTestRun run = RunThreadedTest(*test);
    std::filesystem::remove_all(SysrootPath("/sys/devices/platform/usb-mux"));
    EXPECT_TRUE(run.Has("Switching USB mux to internal state"));
    EXPECT_TRUE(run.Has("USB mux switched to sucessfully"));
    // A disk without numbered partitions is not a candidate.
    EXPECT_EQ(run.result, LThreadedTest::Failed);
}

TEST_F(StorageTest, TheInternalFlashTestWritesIntoItsFolder)
{
    RCPtr<LThreadedTest> test = LStorageTestInternalFlash::Create();
    const ThreadedTestRun run = RunThreadedTest(*test);
    EXPECT_EQ(run.result, LThreadedTest::Succeeded);
    EXPECT_TRUE(run.Has("Mount point created: /media/productiontest/internalflash"));
    EXPECT_TRUE(run.Has("Failed to read eMMC clock"));
    EXPECT_EQ(Calls("mount"), 0u);
}

TEST_F(StorageTest, AMountPointThatCannotBeMadeFailsBeforeAnyMount)
{
    Stick({"/dev/sdb1"});
    // A file where the mount root's folder belongs.
    WriteSysrootFile("/media/productiontest", "");
    RCPtr<LThreadedTest> made = LStorageTestUSB::Create(String(kByPath));
    const int32_t number = static_cast<LStorageTestUSB*>(made.Get())->GetInstanceNumber();
    const ThreadedTestRun run = RunThreadedTest(*made);
    std::filesystem::remove(SysrootPath("/media/productiontest"));
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    EXPECT_EQ(run.log.back(),
              "Failed to create mount point: /media/productiontest/usb" + std::to_string(number));
    EXPECT_EQ(Calls("mount"), 0u);
}

TEST_F(StorageTest, AReadOnlyMountPointFailsTheWriteAndStillUnmounts)
{
    Stick({"/dev/sdb1"});
    RCPtr<LThreadedTest> made = LStorageTestUSB::Create(String(kByPath));
    const std::string point = "/media/productiontest/usb" +
                              std::to_string(static_cast<LStorageTestUSB*>(made.Get())->GetInstanceNumber());
    std::filesystem::create_directories(SysrootPath(point));
    std::filesystem::permissions(SysrootPath(point), std::filesystem::perms(0555));
    const ThreadedTestRun run = RunThreadedTest(*made);
    std::filesystem::permissions(SysrootPath(point), std::filesystem::perms(0755));
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    EXPECT_TRUE(run.Has("Failed to write test file: " + point + "/test"));
    EXPECT_FALSE(run.Has("Reading test file"));
    EXPECT_EQ(Calls("umount " + SysrootPath(point)), 1u);
}

class OpenStorageTest : public LStorageTestSATA
{
public:
    using LStorageTest::CheckMountPoint;
    using LStorageTest::FindUSBDiskByHubPorts;
    void SetMountPoint(const std::string& point) { mMountPoint = String(point.c_str()); }
};

// The media page runs its USB tests side by side: on a fresh board each one
// makes the missing mount root on the way to its own folder at the same time.
TEST_F(StorageTest, SideBySideTestsMakeTheirMountPointsUnderAMissingRoot)
{
    constexpr int kTests = 6;
    for (int round = 0; round < 20; ++round) {
        std::filesystem::remove_all(SysrootPath("/media"));
        std::vector<RCPtr<OpenStorageTest>> tests;
        for (int i = 0; i < kTests; ++i) {
            tests.emplace_back(new OpenStorageTest);
            tests.back()->SetMountPoint("/media/productiontest/usb" + std::to_string(i + 1));
        }
        std::atomic<int> ready{0};
        std::vector<int32_t> results(kTests, -9);
        std::vector<std::thread> threads;
        for (int i = 0; i < kTests; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < kTests) {
                }
                results[static_cast<size_t>(i)] = tests[static_cast<size_t>(i)]->CheckMountPoint();
            });
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < kTests; ++i) {
            ASSERT_EQ(results[static_cast<size_t>(i)], 0) << "round " << round << ", test " << i;
            ASSERT_TRUE(std::filesystem::is_directory(
                SysrootPath("/media/productiontest/usb" + std::to_string(i + 1))));
        }
    }
    std::filesystem::remove_all(SysrootPath("/media"));
}

TEST_F(StorageTest, HubPortsFromTheBlockDeviceLinks)
{
    struct Case
    {
        const char* target;
        std::vector<int32_t> ports;
        const char* disk; // null: not found
    } cases[] = {
        {"../devices/platform/ff500000.usb/usb3/3-1/3-1.14/3-1.14:1.0/host0/block/sda", {1, 4}, nullptr},
        {"../devices/platform/ff500000.usb/usb2/2-1/2-1.4/2-1.4:1.0/host0/block/sda", {4}, "/dev/sda"},
        {"../devices/platform/ff500000.usb/usb3/3-1/3-1.4/3-1.4:1.0/host0/block/sda", {4}, "/dev/sda"},
        {"../devices/platform/ff500000.usb/usb3/3-1/3-1.x/block/sda", {4}, nullptr},
        {"../devices/virtual/block/sda", {4}, nullptr},
    };
    RCPtr<OpenStorageTest> test(new OpenStorageTest);
    for (const Case& c : cases) {
        std::filesystem::remove_all(SysrootPath("/sys/block"));
        std::filesystem::create_directories(SysrootPath("/sys/block"));
        std::filesystem::create_symlink(c.target, SysrootPath("/sys/block/sda"));
        String disk;
        const int32_t result = test->FindUSBDiskByHubPorts(c.ports, disk);
        EXPECT_EQ(result, c.disk ? 0 : -1) << c.target;
        if (c.disk) {
            EXPECT_EQ(std::string(disk.GetCString()), c.disk) << c.target;
        }
    }
    std::filesystem::remove_all(SysrootPath("/sys/block"));
}

class SDCard : public StorageTest
{
protected:
    void TearDown() override
    {
        StorageTest::TearDown();
        std::filesystem::remove(SysrootPath("/sys/firmware/devicetree/base/compatible"));
        std::filesystem::remove_all(SysrootPath("/sys/block"));
        std::filesystem::remove_all(SysrootPath("/sys/bus/platform/devices/sd-mux"));
        std::filesystem::remove(SysrootPath("/dev/sdc1"));
        std::filesystem::remove(SysrootPath("/dev/mmcblk1p1"));
    }
    static void Model(const char* name)
    {
        WriteSysrootFile("/sys/firmware/devicetree/base/compatible", std::string("kestrel,") + name + '\0');
        WriteSysrootFile("/sys/bus/platform/devices/sd-mux/state", "internal\n");
    }
};

TEST_F(SDCard, OnAQT52TheCardReaderOnHubPort3)
{
    Model("qt52");
    std::filesystem::create_directories(SysrootPath("/sys/block"));
    std::filesystem::create_symlink("../devices/platform/ff500000.usb/usb3/3-1/3-1.3/block/sdc",
                                    SysrootPath("/sys/block/sdc"));
    WriteSysrootFile("/dev/sdc1", "");
    RCPtr<LThreadedTest> test = LStorageTestExternalSD::Create();
    const ThreadedTestRun run = RunThreadedTest(*test);
    EXPECT_EQ(run.result, LThreadedTest::Succeeded);
    EXPECT_TRUE(run.Has("Looking for block device attached to USB hub ports {3}"));
    EXPECT_EQ(run.Find("Switching SD mux"), -1);
    EXPECT_EQ(Calls("mount -t exfat " + SysrootPath("/dev/sdc1") + " " +
                    SysrootPath("/media/productiontest/externalsd")),
              1u);
    EXPECT_EQ(ReadSysrootFile("/sys/bus/platform/devices/sd-mux/state"), "internal\n");
}

TEST_F(SDCard, OnAQV62TheSDHostWithTheMuxSwitchedToExternal)
{
    Model("qv62");
    std::filesystem::create_directories(SysrootPath("/dev/disk/by-path"));
    std::filesystem::create_symlink("../../mmcblk1p1",
                                    SysrootPath("/dev/disk/by-path/platform-ff0c0000.dwmmc-part1"));
    WriteSysrootFile("/dev/mmcblk1p1", "");
    RCPtr<LThreadedTest> test = LStorageTestExternalSD::Create();
    const ThreadedTestRun run = RunThreadedTest(*test);
    EXPECT_EQ(run.result, LThreadedTest::Succeeded);
    EXPECT_TRUE(run.Has("Switching SD mux to external state"));
    EXPECT_TRUE(run.Has("Found partition block device: /dev/mmcblk1p1"));
    EXPECT_EQ(ReadSysrootFile("/sys/bus/platform/devices/sd-mux/state"), "external");
    EXPECT_EQ(Calls("mount -t exfat " + SysrootPath("/dev/mmcblk1p1")), 1u);
}

struct Lines : IThreadedTestCallbacks
{
    std::vector<std::string> log;
    void OnTestStarted() override {}
    void OnTestCompleted() override {}
    void OnTestLog(const String& line) override { log.push_back(line.GetCString()); }
};

TEST_F(SDCard, ASecondInternalSDRunTriesEveryFileSystemTwice)
{
    WriteSysrootFile("/sys/bus/platform/devices/sd-mux/state", "internal\n");
    std::filesystem::create_directories(SysrootPath("/dev/disk/by-path"));
    std::filesystem::create_symlink("../../mmcblk1p1",
                                    SysrootPath("/dev/disk/by-path/platform-ff0c0000.dwmmc-part1"));
    WriteSysrootFile("/dev/mmcblk1p1", "");
    WriteSysrootFile("/fake/mount-accepts", "none\n");
    RCPtr<LThreadedTest> test = LStorageTestInternalSD::Create();
    size_t attempts[2];
    for (size_t& n : attempts) {
        Lines lines;
        test->SetCallbacks(&lines);
        EXPECT_EQ(test->RunTest(), LThreadedTest::Failed);
        test->SetCallbacks(nullptr);
        n = 0;
        for (const std::string& line : lines.log)
            n += line.rfind("Trying to mount device: devNode=/dev/mmcblk1p1", 0) == 0;
        EXPECT_EQ(lines.log.back(), "Failed to mount device");
    }
    EXPECT_EQ(attempts[0], 4u);
    EXPECT_EQ(attempts[1], 8u);
}

} // namespace
