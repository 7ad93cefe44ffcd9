/*
 * Tests the USB-B socket by switching the USB multiplexer to external, reading the hub's port
 * status and comparing it with the list of requirements given at construction. RunTest wraps
 * CheckPorts, which may return early at any step, so that the multiplexer is set to its final
 * state and the hub drives are released on each path. The result comes from CheckPorts alone.
 */
#include "Engine/KB90Common/USBBTest.h"

#include "Engine/KB90Common/Board/BoardDevices.h"
#include "Engine/KB90Common/Platform/KB90BlockDevice.h"
#include "Engine/KB90Common/Platform/KB90Device.h"
#include "Engine/KB90Common/Platform/KB90USB.h"
#include "QFFramework/ObjectBase/Assert.h"

namespace QF {
namespace KB90 {

// NotConnected needs a status with no bit set at all, while the USB 2 and USB 3 cases test only
// their own bit: a port with both bits set meets either one.
bool LUSBBTestImpl::IsRequirementMet(int32_t requirement, uint8_t status)
{
    switch (requirement) {
    case NotConnected:
        return status == 0;
    case USB2Connection:
        return (status & kHubUSB2Connected) != 0;
    case USB3Connection:
        return (status & kHubUSB3Connected) != 0;
    case USB2orUSB3Connection:
        return (status & (kHubUSB2Connected | kHubUSB3Connected)) != 0;
    case DontCare:
        return true;
    default:
        AssertionFailure("Engine/KB90Common/USBBTestImpl", 40);
        return false;
    }
}

const char* LUSBBTestImpl::GetRequirementName(int32_t requirement)
{
    static const char* const kNames[] = {"NotConnected", "USB2Connection", "USB3Connection",
                                         "USB2orUSB3Connection", "DontCare"};
    // The names are indexed by the enum value, so the table must keep the enum's order; the range
    // check keeps other values out of it.
    if (requirement >= NotConnected && requirement <= DontCare)
        return kNames[requirement];
    AssertionFailure("Engine/KB90Common/USBBTestImpl", 55);
    return "None";
}

void LUSBBTestImpl::ReleaseHubDrives()
{
    const DeviceType type = GetDeviceType();
    if (type != QT51 && type != QT52)
        return;
    for (int32_t location = USBHost0HubPort1; location <= USBHost0HubPort4; ++location)
        UnmountBlockDevicePartitions(location);
}

int32_t LUSBBTestImpl::CheckPorts()
{
    HubPortStatus& hub = GetHubPortStatusRecord();
    Log(String("Setting USB mux to external"));
    if (!SetUSBMuxState(kUSBMuxExternal)) {
        Log(String("Failed to switch USB mux to external state"));
        return Failed;
    }
    Log(String::FormatString("Waiting %d ms for SATA bridge to reset", 2000));
    // The bridge gets its reset time before the state is read back and the hub is queried; a query
    // made earlier could miss its port.
    BoardSleep(2000);
    Log(String("Reading USB mux state"));
    int32_t state = -1;
    if (!GetUSBMuxState(state)) {
        Log(String("Failed to read USB mux state"));
        return Failed;
    }
    if (state != kUSBMuxExternal) {
        Log(String("USB mux state is not external"));
        return Failed;
    }
    BoardSleep(100);
    Log(String("Querying hub ports status"));
    if (!QueryHubPortStatus(hub)) {
        Log(String("Failed to read ports status"));
        return Failed;
    }
    for (int32_t port = 0; port < 8; ++port) {
        uint8_t status = 0;
        // The result is ignored here because this loop only logs; a port that cannot be read shows
        // as status 0.
        GetHubPortStatus(hub, port, status);
        Log(String::FormatString("Port #%d (%s) status: %s", port, GetHubPortName(port),
                                 GetHubPortStatusText(status).GetCString()));
    }
    bool all = true;
    for (int32_t i = 0; i < mRequirements.GetCount(); ++i) {
        const PortStatusRequirement& requirement = mRequirements[i];
        uint8_t status = 0;
        if (!GetHubPortStatus(hub, requirement.mPort, status)) {
            AssertionFailure("Engine/KB90Common/USBBTestImpl", 120);
            // An unreadable port counts as having no connection, so a USB 2 or USB 3 requirement
            // on it fails.
            status = 0;
        }
        const bool met = IsRequirementMet(requirement.mConnection, status);
        Log(String::FormatString("Connection requirement for port #%d (%s): %s (%s)", requirement.mPort,
                                 GetHubPortName(requirement.mPort),
                                 GetRequirementName(requirement.mConnection), met ? "PASSED" : "FAILED"));
        // The loop goes on after a failure so that the log covers each requirement. With an empty
        // list the result stays true and the test passes.
        all = all && met;
    }
    return all ? Succeeded : Failed;
}

int32_t LUSBBTestImpl::RunTest()
{
    ReleaseHubDrives();
    const int32_t result = CheckPorts();
    // Whatever happened above, the socket goes back where it belongs.
    const int32_t wanted = mFinalMuxState != 0 ? kUSBMuxExternal : kUSBMuxInternal;
    int32_t state = -1;
    // A state that cannot be read is treated like a wrong one and set again. A failed switch here
    // skips the wait but does not change the result.
    if (!GetUSBMuxState(state) || state != wanted) {
        Log(String::FormatString("Setting USB mux state to %s", GetUSBMuxStateName(wanted)));
        if (SetUSBMuxState(wanted)) {
            Log(String("Waiting 1 second for devices to enumerate"));
            BoardSleep(1000);
        }
    }
    // Repeated because drives may have enumerated since the first release, during the test or
    // after the switch back.
    ReleaseHubDrives();
    return result;
}

} // namespace KB90
} // namespace QF
