#include "Engine/KB90Common/InternalSDContentTest.h"

#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/Platform/KB90BlockDevice.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/statvfs.h>

namespace QF {
namespace KB90 {

LInternalSDContentTest::LInternalSDContentTest(const StringArrayT& requiredFolders, uint32_t expectedUsedLow,
                                               uint32_t expectedUsedHigh)
    : mRequiredFolders(requiredFolders),
      mExpectedUsedBytes(static_cast<uint64_t>(expectedUsedHigh) << 32 | expectedUsedLow)
{
}

RCPtr<LThreadedTest> LInternalSDContentTest::Create(const StringArrayT& requiredFolders,
                                                    uint32_t expectedUsedLow, uint32_t expectedUsedHigh)
{
    return RCPtr<LThreadedTest>(
        new LInternalSDContentTest(requiredFolders, expectedUsedLow, expectedUsedHigh));
}

bool LInternalSDContentTest::MountPartition(const String& device, const String& fileSystemType,
                                            const String& mountPoint)
{
    Log(String::FormatString("Trying to mount device: devNode=%s, mountPoint=%s, fs=%s", device.GetCString(),
                             mountPoint.GetCString(), fileSystemType.GetCString()));
    // The device comes from a link target: every value is one quoted word.
    const std::string command = "mount -t " + ShellQuote(fileSystemType.GetCString()) + " " +
                                ShellQuote(device.GetCString()) + " " + ShellQuote(mountPoint.GetCString());
    Log(String::FormatString("Executing command: %s", command.c_str()));
    const int status = RunCommand(command);
    if (status == 0)
        Log(String::FormatString("Mount succeeded: ret=%d", status));
    else
        Log(String::FormatString("Mount failed: ret=%d errno=%d", status, errno));
    return status == 0;
}

int LInternalSDContentTest::QueryFileSystem(const String& path, FileSystemStats& stats)
{
    struct statvfs values;
    const int result = ::statvfs(BoardPath(path.GetCString()).c_str(), &values);
    if (result == 0)
        stats = {values.f_bsize, values.f_blocks, values.f_bfree, values.f_bavail};
    return result;
}

int32_t LInternalSDContentTest::RunTest()
{
    Log(String("Looking for partitions on internal SD card"));
    StringArrayT partitions;
    if (!GetBlockDevicePartitions(SDController, partitions) || partitions.GetCount() == 0)
        return Failed;

    Log(String::FormatString("Creating mount point: %s", kMountPoint));
    const int created = RunCommand("mkdir -p " + ShellQuote(BoardPath(kMountPoint)));
    Log(String::FormatString("Creating mount point exit code: %d", created));
    if (created != 0)
        return Failed;

    bool mounted = false;
    for (const char* type : {"vfat", "exfat", "ext4"})
        if ((mounted = MountPartition(partitions[0], String(type), String(kMountPoint))))
            break;
    if (!mounted)
        return Failed;

    Log(String("Reading the top-level directory"));
    StringArrayT entries;
    ListDirectory(String(kMountPoint), false, true, String(""), entries);

    Log(String("Checking the required directory entries"));
    bool allFound = true;
    bool haveStats = false;
    FileSystemStats stats;
    for (int32_t i = 0; i < mRequiredFolders.GetCount(); ++i) {
        const std::string wanted = std::string(kMountPoint) + "/" + mRequiredFolders[i].GetCString();
        bool found = false;
        for (int32_t e = 0; e < entries.GetCount() && !found; ++e)
            found = wanted == entries[e].GetCString();
        if (!found) {
            Log(String::FormatString("Required entry \"%s\" not found", mRequiredFolders[i].GetCString()));
            allFound = false;
            continue;
        }
        Log(String::FormatString("Required entry \"%s\" found", mRequiredFolders[i].GetCString()));
        if (!haveStats) {
            const int result = QueryFileSystem(String(wanted.c_str()), stats);
            Log(String::FormatString("Requested statvfs: %d", result));
            haveStats = result == 0;
        }
    }
    if (!allFound)
        return Failed;
    if (!haveStats) {
        Log(String("Failed to get FS stat"));
        return Failed;
    }
    Log(String::FormatString("f_bsize  = %lu", stats.blockSize));
    Log(String::FormatString("f_blocks = %llu", stats.blocks));
    Log(String::FormatString("f_bfree  = %llu", stats.freeBlocks));
    Log(String::FormatString("f_bavail = %llu", stats.availableBlocks));
    const uint64_t used = (static_cast<uint64_t>(stats.blocks) - stats.availableBlocks) * stats.blockSize;
    const double gib = 1024.0 * 1024.0 * 1024.0;
    Log(String::FormatString("Actual used FS bytes: %llu (%.1fGB)", static_cast<unsigned long long>(used),
                             static_cast<double>(used) / gib));
    Log(String::FormatString("Expected used FS bytes: %llu (%.1fGB)",
                             static_cast<unsigned long long>(mExpectedUsedBytes),
                             static_cast<double>(mExpectedUsedBytes) / gib));
    return used >= mExpectedUsedBytes ? Succeeded : Failed;
}

} // namespace KB90
} // namespace QF
