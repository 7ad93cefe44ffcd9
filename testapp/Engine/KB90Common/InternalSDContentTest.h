#pragma once

// Checks the internal SD card: a partition that mounts, the folders it must
// carry, and at least the expected number of bytes in use.

#include "Engine/TestAppCommon/ThreadedTest.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {
namespace KB90 {

class LInternalSDContentTest : public LThreadedTest
{
public:
    static constexpr const char* kMountPoint = "/media/kb90-internal-sd";

    LInternalSDContentTest(const StringArrayT& requiredFolders, uint32_t expectedUsedLow,
                           uint32_t expectedUsedHigh);
    static RCPtr<LThreadedTest> Create(const StringArrayT& requiredFolders, uint32_t expectedUsedLow,
                                       uint32_t expectedUsedHigh);

    // 0 passed, -1 failed.
    int32_t RunTest() override;
    bool MountPartition(const String& device, const String& fileSystemType, const String& mountPoint);

    struct FileSystemStats
    {
        unsigned long blockSize = 0;
        unsigned long long blocks = 0, freeBlocks = 0, availableBlocks = 0;
    };

protected:
    // statvfs of the board path; the file system's figures are the board's
    // own, so tests give their own.
    virtual int QueryFileSystem(const String& path, FileSystemStats& stats);

private:
    StringArrayT mRequiredFolders;
    uint64_t mExpectedUsedBytes;
};

} // namespace KB90
} // namespace QF
