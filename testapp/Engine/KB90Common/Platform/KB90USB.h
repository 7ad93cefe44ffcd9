#pragma once

// The board's USB multiplexer: the USB-B socket goes to the internal host
// or out to an external one.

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

// Switches with the board tool "kb90-usbmux-switch <name>"; false for a
// state without a name or when the tool fails.
bool SetUSBMuxState(int32_t state);

} // namespace KB90
} // namespace QF
