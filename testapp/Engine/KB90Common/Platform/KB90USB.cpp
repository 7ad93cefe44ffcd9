#include "KB90Common/Platform/KB90USB.h"

#include "Debug/DebugTracer.h"
#include "KB90Common/CommandRunner.h"

#include <string>

namespace QF {
namespace KB90 {

const char* GetUSBMuxStateName(int32_t state)
{
    return state == kUSBMuxInternal ? "internal" : state == kUSBMuxExternal ? "external" : nullptr;
}

bool SetUSBMuxState(int32_t state)
{
    const char* name = GetUSBMuxStateName(state);
    if (!name)
        return false;
    gDebugTracer.TraceLine(-1, "Setting USB mux state to %s", name);
    gDebugTracer.TraceLine(-1, "Setting USB mux state: %s", name);
    return RunCommand(std::string("kb90-usbmux-switch ") + name) == 0;
}

} // namespace KB90
} // namespace QF
