#include "dsp/units/blocks/X7Random.h"

#include <atomic>
#include <cmath>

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

float x7GaussianRandom(float scale)
{
    float x, y, s;
    do {
        x = x7RandomBipolar();
        y = x7RandomBipolar();
        s = x * x + y * y;
    } while (s >= 1.0f || s == 0.0f);
    const float g = std::fabs(y * std::sqrt(-2.0f * std::log(s) / s) * scale);
    return g > 1.0f ? x7RandomUnit() : g;
}

void x7RandomSeed(uint32_t seed)
{
    s_state.store(seed, std::memory_order_relaxed);
}
