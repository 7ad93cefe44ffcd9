#pragma once

#include <cstdint>

namespace QF {
namespace KB90 {

enum MemoryKind : int32_t
{
    kMemoryRAM = 0,
    kMemoryEMMC = 1,
};

// RAM from the page counts (the board's stand-in with a device folder), the
// eMMC from its block device; in bytes.
bool GetMemorySize(int32_t kind, uint64_t& size);

} // namespace KB90
} // namespace QF
