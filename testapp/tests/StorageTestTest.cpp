// The storage tests against the sysroot's device links and the fake mount
// and umount, which record the calls and never mount anything.

#include "KB90Common/Platform/StorageTest.h"
#include "FakeBoard.h"
#include "ThreadedTestRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

} // namespace
