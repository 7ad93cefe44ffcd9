#include "X7Random.h"

#include <atomic>

namespace {

std::atomic<uint32_t> s_state{1u};

// 31 bits, as rand() gives on the platform.
uint32_t next()
{
    uint32_t x = s_state.load(std::memory_order_relaxed);
    x = x * 1103515245u + 12345u;
    s_state.store(x, std::memory_order_relaxed);
    return (x >> 1) & 0x7fffffffu;
}

} // namespace

float x7RandomUnit()
{
    // The top 24 bits, so that the float never rounds up to 1.
    return static_cast<float>(next() >> 7) * (1.0f / 16777216.0f);
}

float x7RandomBipolar()
{
    return static_cast<float>(next() >> 7) * (1.0f / 8388608.0f) - 1.0f;
}

void x7RandomSeed(uint32_t seed)
{
    s_state.store(seed, std::memory_order_relaxed);
}
