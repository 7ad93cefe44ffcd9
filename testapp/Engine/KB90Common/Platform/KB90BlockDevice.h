#pragma once

// The board's storage locations as "/dev/disk/by-path" names them, their
// partitions, and unmounting them.

#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {
namespace KB90 {

enum BlockDeviceLocation : int32_t
{
    SDController = 0,
    EMMC,
    USBHost0Directly,
    USBHost0HubPort0,
    USBHost0HubPort1,
    USBHost0HubPort2,
    USBHost0HubPort3,
    USBHost0HubPort4,
    USBHost0HubPort5,
    USBHost0HubPort6,
    USBHost0HubPort7,
};

// The by-path prefix of a location; empty for another value.
const char* GetBlockDeviceLocationPrefix(int32_t location);
// "SDController" ...; "UNKNOWN" (and an assertion) for another value.
const char* GetBlockDeviceLocationName(int32_t location);

// The whole device's node, its by-path link resolved.
bool GetBlockDevicePath(int32_t location, String& path);

// The device nodes of the location's partitions (by-path names holding
// "part", resolved); false when nothing of the location is listed.
bool GetBlockDevicePartitions(int32_t location, StringArrayT& out);

// "umount <device>" through the command runner; true on status 0.
bool UnmountDevice(const String& device);
bool UnmountPath(const String& path);
// "mount -t <type> <device> <mount point>"; true on status 0.
bool MountDevice(const String& device, const String& fileSystemType, const String& mountPoint);

// Unmounts every partition of the location; false when listing or any
// unmount failed (all are tried).
bool UnmountBlockDevicePartitions(int32_t location);

extern const char* const kInternalMountPoint;
// Unmounts the location's first partition, then mounts it on the internal
// mount point as exfat, ntfs or ext4, the first that works.
bool MountFirstPartition(int32_t location, String& mountPoint);

} // namespace KB90
} // namespace QF
