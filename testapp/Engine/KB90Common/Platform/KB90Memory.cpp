#include "Engine/KB90Common/Platform/KB90Memory.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/Board/BoardDevices.h"
#include "Engine/KB90Common/FreeMemory.h"
#include "Engine/KB90Common/Platform/KB90BlockDevice.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace QF {
namespace KB90 {

bool GetMemorySize(int32_t kind, uint64_t& size)
{
    if (kind == kMemoryRAM) {
        if (UsesMemoryStandIn())
            return ReadMemoryStandIn("MemTotal", size);
        size =
            static_cast<uint64_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        return true;
    }
    if (kind != kMemoryEMMC) {
        AssertionFailure("Engine/KB90Common/Platform/KB90Memory", 40);
        return false;
    }
    String node;
    if (!GetBlockDevicePath(EMMC, node))
        return false;
    IBoardDevices& devices = GetBoardDevices();
    const int fd = devices.Open(node.GetCString(), O_RDONLY);
    if (fd < 0) {
        gDebugTracer.TraceLine(-1, "Failed to open EMMC block device %s", node.GetCString());
        return false;
    }
    uint64_t bytes = 0;
    const bool ok = devices.GetBlockDeviceSize(fd, bytes) == 0;
    if (!ok)
        gDebugTracer.TraceLine(-1, "Failed to do BLKGETSIZE64 ioctl on EMMC block device: errno=%d", errno);
    devices.Close(fd);
    if (ok)
        size = bytes;
    return ok;
}

} // namespace KB90
} // namespace QF
