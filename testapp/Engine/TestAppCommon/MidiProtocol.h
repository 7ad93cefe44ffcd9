#pragma once

#include "Utilities/Storage/StringT.h"

#include <cstddef>

namespace QF {

// Upper-case hex, two digits per byte, no separators: "007FF0".
String MidiBytesToHex(const void* bytes, size_t count);

} // namespace QF
