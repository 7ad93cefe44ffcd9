/*
 * Supplies the texts for version labels by pairing a label name with a function that fetches the
 * text. The factory fills its list with nine default rows when it is first used, and AddBindings
 * can append more. The functions of the default rows run a shell command through
 * GetCommandVersion, look up a USB device through GetUsbReleaseVersion or return a fixed text. The
 * USB rows read the shared vendor ID when they are called, so SetVersionUsbVendorId must come
 * before such a read but may come after the factory is created.
 */
#include "Engine/TestAppCommon/VersionInfoBinding.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/Platform/KB90USB.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QF {

namespace {
// A version is a line or two; anything longer is not one, and a runaway
// command must not fill the message thread's memory.
constexpr size_t kMaxCommandOutput = 64 * 1024;
std::atomic<uint16_t> gVendorId{0};

// Prints "not W" for a line containing r0p0 and "W" for one containing r1p0. Other lines print
// nothing, so with neither revision the text is empty.
const char* const kSocVariantScript =
    "\n\t\t#!/bin/sh\n"
    "\t\tcat /sys/devices/platform/*gpu/gpuinfo | sed -n -e '/r0p0/s/.*/not W/p' "
    "-e '/r1p0/s/.*/W/p'\n";
// The ID 0x4335 settles the name directly, but 0xa9bf stands for two modules, so the kernel log
// has to tell them apart by chip name. If the log no longer holds that line, or the ID is another
// one, the answer is "AP6255 or AP6256".
const char* const kWifiBluetoothScript =
    "\n\t\t#!/bin/sh\n"
    "\t\tid=$(cat /sys/devices/platform/ff0d0000.dwmmc/mmc_host/mmc*/mmc*\\:000*/mmc*\\:000*\\:1/device "
    "2>/dev/null)\n"
    "\t\tname=\n"
    "\t\tif [ \"$id\" = \"0x4335\" ]; then name=AP6335; fi\n"
    "\t\tif [ \"$id\" = \"0xa9bf\" ]; then\n"
    "\t\t\tchip=$(dmesg 2>/dev/null | grep -o -m 1 'brcmfmac4345[56]')\n"
    "\t\t\tif [ \"$chip\" = \"brcmfmac43455\" ]; then name=AP6255; fi\n"
    "\t\t\tif [ \"$chip\" = \"brcmfmac43456\" ]; then name=AP6256; fi\n"
    "\t\tfi\n"
    "\t\tif [ -z \"$name\" ]; then name='AP6255 or AP6256'; fi\n"
    "\t\techo \"$name\"\n";
// The controller is looked for at address 0026 on bus 4 first, and read at 0041 if that has no
// version file.
const char* const kTouchPanelScript = "\n\t\t#!/bin/sh\n"
                                      "\t\tif [ -e /sys/bus/i2c/devices/4-0026/fw_version ]; then\n"
                                      "\t\t\tcat /sys/bus/i2c/devices/4-0026/fw_version\n"
                                      "\t\telse\n"
                                      "\t\t\tcat /sys/bus/i2c/devices/4-0041/fw_version\n"
                                      "\t\tfi\n";
const char* const kKernelScript = "\n\t\t#!/bin/sh\n\t\tuname -r\n";
// A device tree string carries its terminating NUL byte, which GetCommandVersion removes from the
// output.
const char* const kBoardRevisionScript =
    "\n\t\t#!/bin/sh\n\t\tcat /sys/firmware/devicetree/base/kestrel,kb90-pcb-rev\n";
const char* const kMainProgramCommand = "LD_LIBRARY_PATH=/usr/qt/lib /usr/Halcyon/QM25 -v";

// Text of blanks alone gives an empty string. For "  4.4 \n" the first and last kept positions are
// 2 and 4, so 3 characters are taken.
std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
} // namespace

void SetVersionUsbVendorId(uint16_t vendorId)
{
    gVendorId = vendorId;
}

uint16_t GetVersionUsbVendorId()
{
    return gVendorId;
}

bool GetCommandVersion(const std::string& command, String& out)
{
    std::string output;
    const int status = KB90::GetCommandRunner().Run(command, [&](const char* data, size_t size) {
        // With 65000 bytes held and 1000 arriving, 536 are kept. Later chunks are accepted and
        // dropped, so the command can run to its end.
        if (output.size() < kMaxCommandOutput)
            output.append(data, std::min(size, kMaxCommandOutput - output.size()));
    });
    // A wait status holds the exit code in its second byte, so 127 appears as 0x7f00. Other
    // non-zero exit codes still count as read, with whatever was printed, even if that is nothing.
    if (status < 0 || status == 0x7f00) {
        out = String("UNKNOWN");
        return false;
    }
    // Binary output would end a C string early or garble the label.
    output.erase(std::remove(output.begin(), output.end(), '\0'), output.end());
    gDebugTracer.TraceLine(2, "%s", output.c_str());
    out = String(Trim(output).c_str());
    return true;
}

bool GetUsbReleaseVersion(uint16_t vendorId, uint16_t productId, int format, String& out)
{
    return KB90::FindUSBDeviceVersion(vendorId, productId, format, out);
}

bool LVersionInfoBinding<BindToFunction>::GetVersion(String& out) const
{
    // Calling an empty std::function would throw, so a row without a function is answered here.
    if (!versionFunction) {
        AssertionFailure("Engine/TestAppCommon/VersionInfoBinding", 346);
        out = String("ERROR");
        return false;
    }
    return versionFunction(out);
}

VersionInfoBindingFactory& VersionInfoBindingFactory::GetInstance()
{
    static VersionInfoBindingFactory factory;
    return factory;
}

VersionInfoBindingFactory::VersionInfoBindingFactory()
{
    AddDefaultBindings();
}

RCPtrArray<LIVersionInfoBinding, 1u, 0u> VersionInfoBindingFactory::GetBindings()
{
    return mBindings;
}

// Copies each record into a binding of its own, so the table need not outlive the call. A null
// table adds nothing, and repeated label names are not merged.
void VersionInfoBindingFactory::AddBindings(const BindToFunction* table, uint32_t count)
{
    for (uint32_t i = 0; table && i < count; ++i)
        mBindings.Add(RCPtr<LIVersionInfoBinding>(new LVersionInfoBinding<BindToFunction>(table[i])));
}

void VersionInfoBindingFactory::AddDefaultBindings()
{
    // The returned function keeps the bare pointer, so the text must live as long as the binding;
    // the string constants above do.
    auto script = [](const char* text) {
        return [text](String& out) { return GetCommandVersion(text, out); };
    };
    auto usb = [](uint16_t product) {
        return
            [product](String& out) { return GetUsbReleaseVersion(GetVersionUsbVendorId(), product, 0, out); };
    };
    static const BindToFunction table[9] = {
        {String("socVariantLabel"), script(kSocVariantScript)},
        {String("wifiBluetoothModuleLabel"), script(kWifiBluetoothScript)},
        {String("touchPanelFirmwareVersionLabel"), script(kTouchPanelScript)},
        {String("linuxKernelVersionLabel"), script(kKernelScript)},
        {String("kb90BoardHardwareRevisionLabel"), script(kBoardRevisionScript)},
        {String("midiControllerFirmwareVersionLabel"), usb(0x800D)},
        {String("wheelDisplayFirmwareVersionLabel"), usb(0x900D)},
        {String("deviceSoftwareVersionLabel"), script(kMainProgramCommand)},
        // Kept false as the panels expect: this row is never marked as read.
        {String("testAppVersionLabel"),
         [](String& out) {
             out = String("1.0.8");
             return false;
         }},
    };
    // The count must match the rows of the table. An array size larger than the list would add
    // rows without a function, which end in the assertion of GetVersion.
    AddBindings(table, 9);
}

} // namespace QF
