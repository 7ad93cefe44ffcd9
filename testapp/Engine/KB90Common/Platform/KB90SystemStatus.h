#pragma once

// Board state the kernel shows as files: the radio kill switches.

#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {
namespace KB90 {

// The folders under "/sys/class/rfkill" named "rfkill...".
bool ListRfkillDevices(StringArrayT& out);
// Writes the value to "<device>/soft": 1 blocks the radio, 0 frees it.
bool SetRfkillSoftState(const String& device, int32_t value);
// Every switch; false when listing or any write failed (all are tried).
bool SetAllRfkillSoftStates(int32_t value);

} // namespace KB90
} // namespace QF
