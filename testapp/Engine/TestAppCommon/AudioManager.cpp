#include "TestAppCommon/AudioManager.h"

#include "Debug/DebugTracer.h"

#include <regex>

namespace QF {

String LAudioManager::FindDeviceName(const LAudioDevice::AudioDeviceID& device)
{
    gDebugTracer.TraceLine(-1, "Looking for audio device name matching \"%s\"", device.mName.GetCString());
    Array<LAudioDevice::AudioDeviceID> devices;
    LAudioDevice::ListDevices(devices);
    std::regex pattern;
    try {
        pattern.assign(device.mName.GetCString(), std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        // A bad pattern finds nothing instead of throwing through a test's start.
        gDebugTracer.TraceLine(-1, "  Invalid audio device name pattern: %s", e.what());
        return String();
    }
    for (int32_t i = 0; i < devices.GetCount(); ++i) {
        const char* name = devices[i].mName.GetCString();
        gDebugTracer.TraceLine(-1, "  Cheking audio device #%d: \"%s\"", i, name);
        if (std::regex_search(name, pattern)) {
            gDebugTracer.TraceLine(-1, "    name matched");
            return devices[i].mName;
        }
    }
    return String();
}

} // namespace QF
