#pragma once

// The board's USB multiplexer (the USB-B socket goes to the internal host or
// out to an external one), the USB hub's port status over I2C, and the
// versions only the system can tell.

#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cstdint>

namespace QF {
namespace KB90 {

enum USBMuxState : int32_t
{
    kUSBMuxInternal = 0,
    kUSBMuxExternal = 1,
};

// "internal" or "external"; null for another state.
const char* GetUSBMuxStateName(int32_t state);
// The same as text; "unknown" and false for another state.
bool GetUSBMuxStateName(int32_t state, String& name);
// A board without the state file is internal.
bool GetUSBMuxState(int32_t& state);
bool SetUSBMuxState(int32_t state);
bool RunUSBMuxSwitch(const char* name);

// Bits of a hub port's status byte.
enum : uint8_t
{
    kHubUSB3Connected = 0x01,
    kHubUSB2Connected = 0x02,
    kHubUSB3Suspended = 0x10,
    kHubUSB2Suspended = 0x20,
};

struct HubPortStatus
{
    Mutex mutex;
    bool valid = false;
    uint8_t status[8] = {};
};

HubPortStatus& GetHubPortStatusRecord();
// Asks the hub controller (I2C bus 1, address 0x2D) for every port's status.
bool QueryHubPortStatus(HubPortStatus& record);
// False before a successful query, after a failed one, and for ports not 0-7.
bool GetHubPortStatus(HubPortStatus& record, int32_t port, uint8_t& status);
const char* GetHubPortName(int32_t port);
String GetHubPortStatusText(uint8_t status);

StringArrayT ListDeviceFiles(const String& directory);
// The first USB device of the IDs, its release number as "12.03 (1203)"
// (format 0) or "1.2.0.3 (1203)" (format 1); "UNKNOWN" and false else.
bool FindUSBDeviceVersion(uint16_t vendor, uint16_t product, int32_t format, String& version);
bool GetUSBDeviceVersion(uint16_t vendor, uint16_t product, String& version);

// Version probes: board scripts whose trimmed output is the version;
// "UNKNOWN" and false when the script could not run.
bool GetSoCVariant(String& text);
bool GetWiFiModuleName(String& text);
bool GetTouchPanelFirmwareVersion(String& text);
bool GetTouchPanelChipName(String& text);
bool GetTouchPanelModel(String& text);
bool GetBoardHardwareRevision(String& text);
bool GetKernelVersion(String& text);
// Read as data (the folders are world-writable), never put into a command.
bool GetSharedPlatformVersion(String& text);

} // namespace KB90
} // namespace QF
