#include "Engine/KB90Common/Platform/KB90USB.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/Board/BoardDevices.h"
#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/ExternalCommand.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"
#include "core/sysroot/SysRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QF {
namespace KB90 {

namespace {
const char* const kUSBMuxStatePath = "/sys/devices/platform/usb-mux/state";
constexpr uint16_t kHubAddress = 0x2D;
} // namespace

const char* GetUSBMuxStateName(int32_t state)
{
    return state == kUSBMuxInternal ? "internal" : state == kUSBMuxExternal ? "external" : nullptr;
}

bool GetUSBMuxStateName(int32_t state, String& name)
{
    const char* text = GetUSBMuxStateName(state);
    name = String(text ? text : "unknown");
    return text != nullptr;
}

bool GetUSBMuxState(int32_t& state)
{
    String value;
    if (!ReadFileValue(String(kUSBMuxStatePath), value)) {
        state = kUSBMuxInternal;
        return true;
    }
    if (std::strcmp(value.GetCString(), "internal") == 0)
        state = kUSBMuxInternal;
    else if (std::strcmp(value.GetCString(), "external") == 0)
        state = kUSBMuxExternal;
    else {
        state = -1;
        return false;
    }
    return true;
}

bool SetUSBMuxState(int32_t state)
{
    const char* name = GetUSBMuxStateName(state);
    if (!name)
        return false;
    gDebugTracer.TraceLine(-1, "Setting USB mux state to %s", name);
    return RunUSBMuxSwitch(name);
}

bool RunUSBMuxSwitch(const char* name)
{
    gDebugTracer.TraceLine(-1, "Setting USB mux state: %s", name);
    // The name is one of the two constants, so the tool runs as one plain
    // command (no script file is needed for it).
    return RunCommand(std::string("kb90-usbmux-switch ") + name) == 0;
}

HubPortStatus& GetHubPortStatusRecord()
{
    static HubPortStatus record;
    return record;
}

bool QueryHubPortStatus(HubPortStatus& record)
{
    MutexLock lock(record.mutex);
    bool ok = false;
    gDebugTracer.TraceLine(-1, "Loading i2c-dev module");
    if (RunCommand("modprobe i2c-dev") < 0) {
        gDebugTracer.TraceLine(-1, "Failed to load i2c-dev module: errno=%d", errno);
        record.valid = false;
        return false;
    }
    IBoardDevices& devices = GetBoardDevices();
    gDebugTracer.TraceLine(-1, "Opening i2c-1 device");
    const int fd = devices.Open("/dev/i2c-1", O_RDWR);
    if (fd < 0) {
        gDebugTracer.TraceLine(-1, "Failed to open i2c device: errno=%d", errno);
        record.valid = false;
        return false;
    }
    uint8_t getStatus[] = {0x00, 0x00, 0x03, 0x80, 0x00, 0xFF};
    uint8_t extended[] = {0x99, 0x3E, 0x00};
    uint8_t readCommand[] = {0x00, 0x00};
    uint8_t reply[16] = {};
    I2CMessage first[] = {{kHubAddress, false, getStatus, sizeof getStatus}};
    I2CMessage second[] = {{kHubAddress, false, extended, sizeof extended}};
    I2CMessage third[] = {{kHubAddress, false, readCommand, sizeof readCommand},
                          {kHubAddress, true, reply, sizeof reply}};
    gDebugTracer.TraceLine(-1, "Writing \"Get Port Device Status\" command");
    bool transferred = devices.Transfer(fd, first, 1) == 0;
    if (transferred) {
        gDebugTracer.TraceLine(-1, "Executing \"Extended Status\" Commands");
        transferred = devices.Transfer(fd, second, 1) == 0;
    }
    if (transferred) {
        gDebugTracer.TraceLine(-1, "Reading \"Get Port Device Status\" command result");
        transferred = devices.Transfer(fd, third, 2) == 0;
    }
    if (!transferred) {
        gDebugTracer.TraceLine(-1, "I2C_RDWR failed: errno=%d", errno);
    } else {
        for (int i = 0; i < 16; ++i)
            gDebugTracer.TraceLine(-1, "Received byte #%02X: 0x%02x", i, reply[i]);
        for (int port = 0; port < 8; ++port)
            record.status[port] = reply[4 + port];
        // Ports 5-7 have no USB3 lanes.
        for (int port = 5; port < 8; ++port)
            record.status[port] &= static_cast<uint8_t>(~(kHubUSB3Connected | kHubUSB3Suspended));
        ok = true;
    }
    devices.Close(fd);
    record.valid = ok;
    return ok;
}

bool GetHubPortStatus(HubPortStatus& record, int32_t port, uint8_t& status)
{
    MutexLock lock(record.mutex);
    if (!record.valid || port < 0 || port > 7)
        return false;
    status = record.status[port];
    return true;
}

const char* GetHubPortName(int32_t port)
{
    return port == 0 ? "upstream" : port >= 1 && port <= 7 ? "downstream" : "UNKNOWN";
}

String GetHubPortStatusText(uint8_t status)
{
    if (status == 0)
        return String("Disconnected");
    std::string text;
    if (status & kHubUSB3Connected)
        text += "USB3Connected ";
    if (status & kHubUSB2Connected)
        text += "USB2Connected ";
    if (status & kHubUSB3Suspended)
        text += "USB3Suspended ";
    if (status & kHubUSB2Suspended)
        text += "USB2Suspended ";
    return String(text.c_str());
}

StringArrayT ListDeviceFiles(const String& directory)
{
    StringArrayT files;
    StringArrayT entries;
    if (!ListDirectory(directory, true, false, String(""), entries))
        return files;
    for (int32_t i = 0; i < entries.GetCount(); ++i) {
        const std::string path = entries[i].GetCString();
        if (path[path.rfind('/') + 1] != '.')
            files.Add(entries[i]);
    }
    return files;
}

bool FindUSBDeviceVersion(uint16_t vendor, uint16_t product, int32_t format, String& version)
{
    version = String("UNKNOWN");
    for (const char* bus : {"/dev/bus/usb/001", "/dev/bus/usb/002", "/dev/bus/usb/003"}) {
        const StringArrayT files = ListDeviceFiles(String(bus));
        for (int32_t i = 0; i < files.GetCount(); ++i) {
            const int fd = qm25::sysroot::openInside(files[i].GetCString(), O_RDONLY);
            if (fd < 0)
                continue;
            uint8_t descriptor[18];
            ssize_t n;
            do
                n = ::read(fd, descriptor, sizeof descriptor);
            while (n < 0 && errno == EINTR);
            ::close(fd);
            // A short read is no descriptor: nothing in it is compared.
            if (n != static_cast<ssize_t>(sizeof descriptor))
                continue;
            const uint16_t v = static_cast<uint16_t>(descriptor[8] | descriptor[9] << 8);
            const uint16_t p = static_cast<uint16_t>(descriptor[10] | descriptor[11] << 8);
            if (v != vendor || p != product)
                continue;
            const uint16_t bcd = static_cast<uint16_t>(descriptor[12] | descriptor[13] << 8);
            const int d[4] = {bcd >> 12, (bcd >> 8) & 0xf, (bcd >> 4) & 0xf, bcd & 0xf};
            if (format == 0)
                version = String::FormatString("%d%d.%d%d (%04hX)", d[0], d[1], d[2], d[3], bcd);
            else if (format == 1)
                version = String::FormatString("%d.%d.%d.%d (%04hX)", d[0], d[1], d[2], d[3], bcd);
            return true;
        }
    }
    return false;
}

bool GetUSBDeviceVersion(uint16_t vendor, uint16_t product, String& version)
{
    return FindUSBDeviceVersion(vendor, product, 0, version);
}

namespace {

// Board paths inside the script text go through the board root as well.
bool RunProbe(const std::string& script, String& text)
{
    return RunScriptForText(String(qm25::sysroot::mapCommandPaths(script).c_str()), text);
}

// The files a shell pattern of board paths names, expanded here inside the
// board root and handed to the script as quoted words (the pattern itself
// when nothing matches, as the shell would).
std::string BoardFiles(const char* pattern)
{
    const std::string mapped = BoardPath(pattern);
    glob_t found{};
    std::string words;
    if (!mapped.empty() && ::glob(mapped.c_str(), GLOB_NOCHECK, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            words += (words.empty() ? "" : " ") + ShellQuote(found.gl_pathv[i]);
    ::globfree(&found);
    return words.empty() ? ShellQuote(pattern) : words;
}

} // namespace

bool GetSoCVariant(String& text)
{
    return RunProbe("\n\t\t#!/bin/sh\n\t\tcat " + BoardFiles("/sys/devices/platform/*gpu/gpuinfo") +
                        " | sed -n -e '/r0p0/s/.*/not W/p' -e '/r1p0/s/.*/W/p'\n\t\t",
                    text);
}

bool GetWiFiModuleName(String& text)
{
    const std::string device =
        BoardFiles("/sys/devices/platform/ff0d0000.dwmmc/mmc_host/mmc*/mmc*\\:000*/mmc*\\:000*\\:1/device");
    return RunProbe("\n\t\t#!/bin/sh\n"
                    "\t\tid=$(cat " +
                        device +
                        ")\n"
                        "\t\tname=\"\"\n"
                        "\t\tif [ \"$id\" = \"0x4335\" ]; then name=AP6335; fi\n"
                        "\t\tif [ \"$id\" = \"0xa9bf\" ]; then\n"
                        "\t\t\tname=$(dmesg | sed -n -e '/brcmfmac43455/{s/.*/AP6255/p;q}' -e "
                        "'/brcmfmac43456/{s/.*/AP6256/p;q}')\n"
                        "\t\tfi\n"
                        "\t\tif [ -z \"$name\" ]; then name=\"AP6255 or AP6256\"; fi\n"
                        "\t\techo \"$name\"\n\t\t",
                    text);
}

namespace {
bool TouchPanelFile(const char* file, String& text)
{
    return RunProbe(std::string("\n\t\t#!/bin/sh\n\t\tif [ -f /sys/bus/i2c/devices/4-0026/") + file +
                        " ]; then cat /sys/bus/i2c/devices/4-0026/" + file +
                        "; else cat /sys/bus/i2c/devices/4-0041/" + file + "; fi\n\t\t",
                    text);
}
} // namespace

bool GetTouchPanelFirmwareVersion(String& text)
{
    return TouchPanelFile("fw_version", text);
}

bool GetTouchPanelChipName(String& text)
{
    return TouchPanelFile("name", text);
}

bool GetTouchPanelModel(String& text)
{
    String chip;
    if (!GetTouchPanelChipName(chip)) {
        text = String("UNKNOWN");
        return false;
    }
    if (std::strcmp(chip.GetCString(), "ili2116") == 0)
        text = String("#UMO-9135MD-1T");
    else if (std::strcmp(chip.GetCString(), "ili2117") == 0)
        text = String("#UMOH9344MD-T");
    else {
        text = String::FormatString("UNKNOWN (touch panel chip %s)", chip.GetCString());
        return false;
    }
    return true;
}

bool GetBoardHardwareRevision(String& text)
{
    return RunProbe("\n\t\t#!/bin/sh\n\t\tcat /sys/firmware/devicetree/base/kestrel,kb90-pcb-rev\n\t\t",
                    text);
}

bool GetKernelVersion(String& text)
{
    return RunProbe("\n\t\t#!/bin/sh\n\t\tuname -r\n\t\t", text);
}

namespace {

// At most a short line: the file is anyone's to write.
bool ReadSmallFile(const char* path, std::string& text)
{
    const int fd = qm25::sysroot::openInside(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0)
        return false;
    text.assign(buffer, static_cast<size_t>(n));
    text = text.substr(0, text.find_first_of("\r\n"));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return true;
}

} // namespace

bool GetSharedPlatformVersion(String& text)
{
    std::string version, revision;
    if (!ReadSmallFile("/tmp/platform-version", version) &&
        !ReadSmallFile("/var/tmp/platform-version", version)) {
        text = String("UNKNOWN");
        return false;
    }
    if (ReadSmallFile("/tmp/platform-revision", revision) ||
        ReadSmallFile("/var/tmp/platform-revision", revision))
        version += " (VCS " + revision + ")";
    text = String(version.c_str());
    return true;
}

} // namespace KB90
} // namespace QF
