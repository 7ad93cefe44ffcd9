#pragma once

#include <cstdint>
#include <functional>

namespace QF {
namespace KB90 {

// Free memory in bytes for the RAM test; by default sysinfo's free RAM times
// its unit on the board, and the board's stand-in with a device folder
// (QM25_SYSROOT: a desktop run or a test), so that a RAM test there never
// takes the memory of the machine that runs it. Tests may set a fixed size.
using FreeMemoryProvider = std::function<uint64_t()>;
void SetFreeMemoryProvider(FreeMemoryProvider provider); // empty restores the default
// 0 when it cannot be told.
uint64_t GetFreeMemory();
// A provider's answer for a failed query.
constexpr uint64_t kFreeMemoryUnknown = ~uint64_t(0);
// False when the system could not tell (sysinfo failed); bytes in 64 bits,
// whatever the unit of sysinfo's answer.
bool QueryFreeMemory(uint64_t& bytes);

// With a device folder, the board's memory figures are those of its stand-in
// "/proc/meminfo" there: a "<name>: <count> kB" line, in bytes. False when
// the line is missing or not such a count.
bool UsesMemoryStandIn();
bool ReadMemoryStandIn(const char* name, uint64_t& bytes);

} // namespace KB90
} // namespace QF
