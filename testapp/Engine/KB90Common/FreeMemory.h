#pragma once

#include <cstdint>
#include <functional>

namespace QF {
namespace KB90 {

// Free memory in bytes for the RAM test; by default sysinfo's free RAM times
// its unit. Tests set a fixed size so that a RAM test cannot starve the machine.
using FreeMemoryProvider = std::function<uint64_t()>;
void SetFreeMemoryProvider(FreeMemoryProvider provider); // empty restores the default
uint64_t GetFreeMemory();

} // namespace KB90
} // namespace QF
