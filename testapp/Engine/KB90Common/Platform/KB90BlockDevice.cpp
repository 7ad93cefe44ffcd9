#include "Engine/KB90Common/Platform/KB90BlockDevice.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "core/sysroot/SysRoot.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace QF {
namespace KB90 {

namespace {

const char* const kByPath = "/dev/disk/by-path";

} // namespace

const char* GetBlockDeviceLocationPrefix(int32_t location)
{
    static const char* const kPrefixes[] = {
        "platform-ff0c0000.dwmmc",         "platform-ff0f0000.dwmmc",
        "platform-ff500000.usb-usb-0:1:1", "platform-ff500000.usb-usb-0:1.0",
        "platform-ff500000.usb-usb-0:1.1", "platform-ff500000.usb-usb-0:1.2",
        "platform-ff500000.usb-usb-0:1.3", "platform-ff500000.usb-usb-0:1.4",
        "platform-ff500000.usb-usb-0:1.5", "platform-ff500000.usb-usb-0:1.6",
        "platform-ff500000.usb-usb-0:1.7"};
    return location >= 0 && location <= USBHost0HubPort7 ? kPrefixes[location] : "";
}

const char* GetBlockDeviceLocationName(int32_t location)
{
    static const char* const kNames[] = {"SDController",     "EMMC",
                                         "USBHost0Directly", "USBHost0HubPort0",
                                         "USBHost0HubPort1", "USBHost0HubPort2",
                                         "USBHost0HubPort3", "USBHost0HubPort4",
                                         "USBHost0HubPort5", "USBHost0HubPort6",
                                         "USBHost0HubPort7"};
    if (location >= 0 && location <= USBHost0HubPort7)
        return kNames[location];
    AssertionFailure("Engine/KB90Common/Platform/KB90BlockDevice", 60);
    return "UNKNOWN";
}

bool GetBlockDevicePath(int32_t location, String& path)
{
    path = String();
    const char* prefix = GetBlockDeviceLocationPrefix(location);
    if (!*prefix)
        return false;
    const std::optional<std::string> node = qm25::sysroot::resolveInside(std::string(kByPath) + "/" + prefix);
    struct stat status;
    if (!node || ::stat(node->c_str(), &status) != 0)
        return false;
    path = String(qm25::sysroot::stripRoot(*node).c_str());
    return true;
}

bool GetBlockDevicePartitions(int32_t location, StringArrayT& out)
{
    out.RemoveAll();
    const char* prefix = GetBlockDeviceLocationPrefix(location);
    StringArrayT links;
    if (!*prefix || !ListDirectory(String(kByPath), true, false, String(prefix), links) ||
        links.GetCount() == 0)
        return false;
    for (int32_t i = 0; i < links.GetCount(); ++i) {
        if (!std::strstr(links[i].GetCString(), "part"))
            continue;
        // Links are followed as the board would, inside the board root.
        const std::optional<std::string> node = qm25::sysroot::resolveInside(links[i].GetCString());
        if (node)
            out.Add(String(qm25::sysroot::stripRoot(*node).c_str()));
    }
    return true;
}

bool UnmountDevice(const String& device)
{
    gDebugTracer.TraceLine(-1, "Unmounting device %s", device.GetCString());
    // The device name comes from the file system: one quoted word, never shell text.
    const int status = RunCommand("umount " + ShellQuote(device.GetCString()));
    if (status == 0)
        gDebugTracer.TraceLine(-1, "Device unmounted: %s", device.GetCString());
    else
        gDebugTracer.TraceLine(-1, "Failed to unmount device: %d", status);
    return status == 0;
}

bool UnmountPath(const String& path)
{
    gDebugTracer.TraceLine(-1, "Unmounting path %s", path.GetCString());
    const int status = RunCommand("umount " + ShellQuote(path.GetCString()));
    if (status == 0)
        gDebugTracer.TraceLine(-1, "Path unmounted: %s", path.GetCString());
    else
        gDebugTracer.TraceLine(-1, "Failed to unmount path: %d", status);
    return status == 0;
}

bool MountDevice(const String& device, const String& fileSystemType, const String& mountPoint)
{
    // Device names come from link targets, mount points from callers: each
    // reaches the shell as one quoted word.
    const int status =
        RunCommand("mount -t " + ShellQuote(fileSystemType.GetCString()) + " " +
                   ShellQuote(device.GetCString()) + " " + ShellQuote(mountPoint.GetCString()));
    if (status == 0)
        gDebugTracer.TraceLine(-1, "Device mounted: device=%s, mountPoint=%s, fsType=%s", device.GetCString(),
                               mountPoint.GetCString(), fileSystemType.GetCString());
    else
        gDebugTracer.TraceLine(-1, "Failed to mount device: device=%s, mountPoinrt=%s, fsType=%s, ret=%d",
                               device.GetCString(), mountPoint.GetCString(), fileSystemType.GetCString(),
                               status);
    return status == 0;
}

bool UnmountBlockDevicePartitions(int32_t location)
{
    StringArrayT partitions;
    if (!GetBlockDevicePartitions(location, partitions))
        return false;
    bool all = true;
    for (int32_t i = 0; i < partitions.GetCount(); ++i)
        all = UnmountDevice(partitions[i]) && all;
    return all;
}

const char* const kInternalMountPoint = "/media/kb90-internal/mountpoint";

namespace {

// mkdir -p with mode 0777 inside the board root; an existing folder is fine.
bool MakeMountPoint(const std::string& boardPath)
{
    const std::string path = BoardPath(boardPath);
    if (path.empty())
        return false;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

} // namespace

bool MountFirstPartition(int32_t location, String& mountPoint)
{
    StringArrayT partitions;
    if (!GetBlockDevicePartitions(location, partitions) || partitions.GetCount() == 0) {
        gDebugTracer.TraceLine(-1, "ERROR: No partitions on block device connected to %s",
                               GetBlockDeviceLocationName(location));
        return false;
    }
    const String partition = partitions[0];
    // A partition mounted elsewhere (the desktop's automounter) is released
    // first.
    UnmountDevice(partition);

    struct stat status;
    const std::string mappedPoint = BoardPath(kInternalMountPoint);
    if (::lstat(mappedPoint.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        gDebugTracer.TraceLine(-1, "ERROR: Mount point %s is a file", kInternalMountPoint);
        return false;
    }
    if (!MakeMountPoint(kInternalMountPoint)) {
        gDebugTracer.TraceLine(-1, "ERROR: Failed to create mount point %s", kInternalMountPoint);
        return false;
    }
    gDebugTracer.TraceLine(-1, "Trying to mount first partition \"%s\"", partition.GetCString());
    for (const char* type : {"exfat", "ntfs", "ext4"}) {
        if (MountDevice(partition, String(type), String(kInternalMountPoint))) {
            gDebugTracer.TraceLine(-1, "Partition mounted: mountPoint=\"%s\", fsType=\"%s\"",
                                   kInternalMountPoint, type);
            mountPoint = String(kInternalMountPoint);
            return true;
        }
    }
    gDebugTracer.TraceLine(-1, "ERROR: Failed to mount partition: mountPoint=\"%s\"", kInternalMountPoint);
    return false;
}

} // namespace KB90
} // namespace QF
