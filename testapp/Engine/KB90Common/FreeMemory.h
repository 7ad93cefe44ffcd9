#pragma once

#include <cstdint>
#include <functional>

namespace QF {
namespace KB90 {

// Free memory in bytes for the RAM test; by default sysinfo's free RAM times
// its unit. Tests set a fixed size so that a RAM test cannot starve the machine.
using FreeMemoryProvider = std::function<uint64_t()>;
void SetFreeMemoryProvider(FreeMemoryProvider provider); // empty restores the default
// 0 when it cannot be told.
uint64_t GetFreeMemory();
// A provider's answer for a failed query.
constexpr uint64_t kFreeMemoryUnknown = ~uint64_t(0);
// False when the system could not tell (sysinfo failed); bytes in 64 bits,
// whatever the unit of sysinfo's answer.
bool QueryFreeMemory(uint64_t& bytes);

} // namespace KB90
} // namespace QF
