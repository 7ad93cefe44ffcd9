// Board files and the storage locations over the test sysroot; mounting
// runs the fake mount tools, whose call log shows the sequence.

#include "tests/support/FakeBoard.h"
#include "Engine/KB90Common/Platform/KB90BlockDevice.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QF;
using namespace QF::KB90;
using qm25ta::FakeToolCalls;
using qm25ta::SysrootPath;
using qm25ta::WriteSysrootFile;

// Turns the list into a type that gtest can compare and print as a whole.
std::vector<std::string> ToVector(const StringArrayT& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(list[i].GetCString());
    return out;
}

TEST(BoardFileValues, FirstWordUpToNul)
{
    struct Case
    {
        const char* name;
        // A std::string and not a char pointer, because one case holds NUL bytes. Its length is
        // given as 26, two strings of 12 characters with a NUL after each; without it the text
        // would end at the first NUL.
        std::string content;
        bool ok;
        // Where the read fails, this is the preset text: a failed read must leave the caller's
        // value alone.
        const char* value;
    } cases[] = {
        {"line end dropped", "up\n", true, "up"},
        {"first word", "a b", true, "a"},
        {"leading blanks", "  \t45500\n", true, "45500"},
        {"NUL-separated strings", std::string("kestrel,qv65\0kestrel,kb90\0", 26), true, "kestrel,qv65"},
        {"empty file", "", false, "kept"},
        {"blanks only", " \n\n", false, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSysrootFile("/sys/test/value", c.content);
        // Set anew for each case, so that a value read by the case before cannot pass for a kept
        // one.
        String value("kept");
        EXPECT_EQ(ReadFileValue(String("/sys/test/value"), value), c.ok);
        EXPECT_STREQ(value.GetCString(), c.value);
    }
    String value("kept");
    EXPECT_FALSE(ReadFileValue(String("/sys/test/missing"), value));
    EXPECT_STREQ(value.GetCString(), "kept");
    EXPECT_FALSE(IsFileAccessible(String("/sys/test/missing")));
    EXPECT_TRUE(IsFileAccessible(String("/sys/test/value")));
    fs::remove_all(SysrootPath("/sys/test"));
}

TEST(BoardFileValues, ListingTakesFilesOrFoldersByPrefix)
{
    // One file and one folder side by side, so that each of the two flags picks exactly one entry.
    WriteSysrootFile("/sys/list/file", "x");
    fs::create_directories(SysrootPath("/sys/list/folder"));
    StringArrayT out;
    ASSERT_TRUE(ListDirectory(String("/sys/list"), true, false, String(""), out));
    // Entries come back as full board paths without the sysroot in front, so they can be passed
    // straight to the other board functions.
    EXPECT_EQ(ToVector(out), std::vector<std::string>{"/sys/list/file"});
    // The same list is used again on purpose: the file found before must be gone, so a listing
    // replaces the old content. The failed listing below empties it too.
    ASSERT_TRUE(ListDirectory(String("/sys/list"), false, true, String("fo"), out));
    EXPECT_EQ(ToVector(out), std::vector<std::string>{"/sys/list/folder"});
    EXPECT_FALSE(ListDirectory(String("/sys/none"), true, true, String(""), out));
    EXPECT_EQ(out.GetCount(), 0);
    fs::remove_all(SysrootPath("/sys/list"));
}

TEST(BoardScripts, RunFromTheirFirstLineAndGiveTheirStatus)
{
    qm25ta::ResetFakeTools();
    // The blanks in front of the script must be dropped, because the system recognises an
    // interpreter line only when #! are the very first bytes of a file.
    EXPECT_EQ(detail::ExecuteScript(String("\n\t\t#!/bin/sh\n\t\tkb90-usbmux-switch external\n\t\t")), 0);
    EXPECT_EQ(FakeToolCalls(), std::vector<std::string>{"kb90-usbmux-switch external"});
    // The result is a wait status and not the plain exit code: exit code 3 sits in the second
    // byte, 3 << 8 = 768. The last command decides it, and the script runs without an interpreter
    // line.
    EXPECT_EQ(detail::ExecuteScript(String("true\nsh -c 'exit 3'\n")), 3 << 8);
    // A text of blanks alone counts as success.
    EXPECT_EQ(detail::ExecuteScript(String(" \n\t")), 0);
    // The script files are removed after their run.
    for (const auto& entry : fs::directory_iterator(SysrootPath("/tmp")))
        EXPECT_EQ(entry.path().filename().string().rfind("testapp-script-", 0), std::string::npos)
            << entry.path();
}

// Lays out device nodes and by-path links as plain files for each test. The SD controller has a
// whole-device link, two good partitions and a dangling one; the USB port has a whole device only.
struct Storage : testing::Test
{
    Storage()
    {
        qm25ta::ResetFakeTools();
        // A storage layout left by an earlier test of the process goes first.
        fs::remove_all(qm25ta::SysrootPath("/dev/disk"));
        // The links are created straight into this folder, and creating one fails if its name is
        // already taken, hence the removal before it.
        fs::create_directories(SysrootPath("/dev/disk/by-path"));
        // Empty files are enough, since the links only need something to resolve to. The node sda1
        // gets no link, so it must not show up as a partition.
        for (const char* node : {"mmcblk1", "mmcblk1p1", "mmcblk1p2", "sda", "sda1"})
            WriteSysrootFile(std::string("/dev/") + node, "");
        // Relative targets start at the link's own folder, so two steps up from /dev/disk/by-path
        // is /dev.
        Link("platform-ff0c0000.dwmmc", "../../mmcblk1");
        Link("platform-ff0c0000.dwmmc-part1", "../../mmcblk1p1");
        // An absolute target means a path on the board and has to be resolved inside the sysroot,
        // not on the machine running the test.
        Link("platform-ff0c0000.dwmmc-part2", "/dev/mmcblk1p2");
        Link("platform-ff0c0000.dwmmc-part3", "../../gone"); // dangling
        Link("platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0", "../../sda");
    }
    ~Storage() override
    {
        fs::remove_all(SysrootPath("/dev/disk"));
        // One test leaves a plain file where the mount point belongs, which would stop the mounts
        // of a later test.
        fs::remove_all(SysrootPath("/media/kb90-internal"));
        qm25ta::ResetFakeTools();
    }
    // One partition, so that "first" does not hang on the directory order.
    static void KeepOnlyFirstPartition()
    {
        // The link for part3 stays but resolves to nothing, so part1 is the only partition left to
        // find.
        fs::remove(SysrootPath("/dev/disk/by-path/platform-ff0c0000.dwmmc-part2"));
    }
    // The target is stored as written and need not exist, which is what allows the dangling link.
    static void Link(const std::string& name, const std::string& target)
    {
        fs::create_symlink(target, SysrootPath("/dev/disk/by-path/" + name));
    }
};

TEST_F(Storage, PartitionsAreTheResolvedPartLinks)
{
    StringArrayT partitions;
    ASSERT_TRUE(GetBlockDevicePartitions(SDController, partitions));
    std::vector<std::string> nodes = ToVector(partitions);
    std::sort(nodes.begin(), nodes.end()); // listed in directory order
    EXPECT_EQ(nodes, (std::vector<std::string>{"/dev/mmcblk1p1", "/dev/mmcblk1p2"}))
        << "the dangling link is skipped";
    // Only the whole device listed: true, but no partition.
    ASSERT_TRUE(GetBlockDevicePartitions(USBHost0HubPort1, partitions));
    EXPECT_EQ(partitions.GetCount(), 0);
    // No link exists for this location at all, and that is a failure, unlike a device that is
    // present without partitions.
    EXPECT_FALSE(GetBlockDevicePartitions(EMMC, partitions));

    String node;
    EXPECT_TRUE(GetBlockDevicePath(SDController, node));
    EXPECT_STREQ(node.GetCString(), "/dev/mmcblk1");
    EXPECT_FALSE(GetBlockDevicePath(EMMC, node));
    // A failed lookup empties the path, in contrast to ReadFileValue and MountFirstPartition,
    // which keep the caller's text.
    EXPECT_STREQ(node.GetCString(), "");
    EXPECT_STREQ(GetBlockDeviceLocationName(USBHost0Directly), "USBHost0Directly");
}

TEST_F(Storage, MountFirstPartitionUnmountsThenTriesEachType)
{
    KeepOnlyFirstPartition();
    // Names the file system types the fake mount takes; other types make it fail.
    WriteSysrootFile("/fake/mount-accepts", "ext4\n");
    String mountPoint;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(MountFirstPartition(SDController, mountPoint));
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(mountPoint.GetCString(), "/media/kb90-internal/mountpoint");
    EXPECT_TRUE(fs::is_directory(SysrootPath("/media/kb90-internal/mountpoint")));
    // The partition is released first, then the types are tried in a fixed order until one
    // succeeds. With only ext4 accepted, both failures before it are in the log as well.
    EXPECT_EQ(FakeToolCalls(), (std::vector<std::string>{
                                   "umount /dev/mmcblk1p1",
                                   "mount -t exfat /dev/mmcblk1p1 /media/kb90-internal/mountpoint",
                                   "mount -t ntfs /dev/mmcblk1p1 /media/kb90-internal/mountpoint",
                                   "mount -t ext4 /dev/mmcblk1p1 /media/kb90-internal/mountpoint",
                               }));
    EXPECT_NE(
        traced.find("Partition mounted: mountPoint=\"/media/kb90-internal/mountpoint\", fsType=\"ext4\""),
        std::string::npos)
        << traced;
}

TEST_F(Storage, MountFirstPartitionFailures)
{
    KeepOnlyFirstPartition();
    String mountPoint("kept");
    // No type accepted: all three tried, then the error.
    WriteSysrootFile("/fake/mount-accepts", "vfat\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(MountFirstPartition(SDController, mountPoint));
    std::string traced = testing::internal::GetCapturedStderr();
    // One umount and three mounts.
    EXPECT_EQ(FakeToolCalls().size(), 4u);
    EXPECT_NE(traced.find("ERROR: Failed to mount partition"), std::string::npos) << traced;

    // Whole device only: no command at all.
    qm25ta::ResetFakeTools();
    // Standard error is captured afresh for each attempt, so a message of the previous attempt
    // cannot satisfy the next check.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(MountFirstPartition(USBHost0HubPort1, mountPoint));
    traced = testing::internal::GetCapturedStderr();
    EXPECT_NE(traced.find("ERROR: No partitions on block device connected to USBHost0HubPort1"),
              std::string::npos)
        << traced;
    EXPECT_TRUE(FakeToolCalls().empty());

    // A mount point that is a file stops before any mount.
    fs::remove_all(SysrootPath("/media/kb90-internal"));
    // The folder was removed first because an earlier mount may have left a directory of this
    // name, which could not be written as a file.
    WriteSysrootFile("/media/kb90-internal/mountpoint", "file");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(MountFirstPartition(SDController, mountPoint));
    traced = testing::internal::GetCapturedStderr();
    EXPECT_NE(traced.find("ERROR: Mount point /media/kb90-internal/mountpoint is a file"), std::string::npos);
    // The log was last cleared before the USB attempt, which ran nothing, so this umount belongs
    // to the present call: releasing the partition comes before the check of the mount point.
    EXPECT_EQ(FakeToolCalls(), std::vector<std::string>{"umount /dev/mmcblk1p1"});
    // Holds after all three failures: the output is written only by a successful mount.
    EXPECT_STREQ(mountPoint.GetCString(), "kept");
}

TEST_F(Storage, HostileDeviceNamesStayOneWord)
{
    // A link target naming a node with shell text in it.
    WriteSysrootFile("/dev/sdb1;poweroff", "");
    Link("platform-ff500000.usb-usb-0:1.2:1.0-scsi-0:0:0:0-part1", "../../sdb1;poweroff");
    ASSERT_TRUE(UnmountBlockDevicePartitions(USBHost0HubPort2));
    // Had the name reached a shell unquoted, the semicolon would have ended the command and the
    // log would show only umount /dev/sdb1.
    EXPECT_EQ(FakeToolCalls(), std::vector<std::string>{"umount /dev/sdb1;poweroff"});
    EXPECT_TRUE(MountDevice(String("/dev/x $(reboot)"), String("ext4"), String("/media/a b")));
    // The dollar expression appears literally, so no shell replaced it by the output of a command.
    EXPECT_EQ(FakeToolCalls().back(), "mount -t ext4 /dev/x $(reboot) /media/a b");
    EXPECT_EQ(FakeToolCalls().size(), 2u);
}

} // namespace
