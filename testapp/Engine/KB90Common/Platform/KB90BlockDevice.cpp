#include "KB90Common/Platform/KB90BlockDevice.h"

#include "Debug/DebugTracer.h"
#include "KB90Common/CommandRunner.h"
#include "KB90Common/Platform/KB90Platform.h"
#include "sysroot/SysRoot.h"

#include <cstring>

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

} // namespace KB90
} // namespace QF
