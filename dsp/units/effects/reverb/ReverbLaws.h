#pragma once

#include <cmath>

// The coefficient rules the algorithmic reverbs share.
namespace reverb {

// Equal-power-like mix law: M(0) = 1, M(0.5) = 0.70625 (-3 dB), M(1) = 0 (within 3e-8).
inline float mixLaw(float x)
{
    return std::fmaf(0.35f * x * x, x, std::fmaf(-1.35f * x, x, 1.0f));
}

// First-order filter pair (k, q) for a frequency in Hz: low-pass y = k y1 + q (x + x1),
// high-pass y = k y1 + q (x - x1).
struct FirstOrder
{
    float k;
    float q;
};

inline float firstOrderPole(float hz, float rate)
{
    const float c = 2.0f * hz / rate;
    if (c < 0.0004f)
        return 0.9987442f;
    if (c > 0.999f)
        return -0.9968634f;
    const float theta = c * 1.5707964f;
    const float co = std::cos(theta);
    const float s = std::sin(theta);
    return (co - s) / (co + s);
}

inline FirstOrder lowPass(float hz, float rate)
{
    const float k = firstOrderPole(hz, rate);
    return {k, (1.0f - k) * 0.5f};
}

inline FirstOrder highPass(float hz, float rate)
{
    const float k = firstOrderPole(hz, rate);
    return {k, (1.0f + k) * 0.5f};
}

// Gains of the three decay bands from the normalised main, low and high decay values.
struct Decay
{
    float main;
    float low;
    float high;
};

inline Decay decaySplit(float m, float lo, float hi)
{
    auto offset = [m](float v) {
        const float d = (v - 0.5f) * 2.0f;
        return 0.7f * d * (v > 0.5f ? 1.0f - m : m);
    };
    return {0.7f * m, offset(lo), offset(hi)};
}

// Width matrix (e, d, d, e) of a normalised width, 0.5 shown as 0 %.
struct Width
{
    float e;
    float d;
};

inline Width widthMatrix(float x)
{
    const float w = x - 0.49558f * (x - x * x * x);
    const float c = (0.539888f + 1.460112f * w) * 0.5f;
    const float s = 1.0f - 0.40440202f * w;
    const float mc = mixLaw(c);
    const float m1c = mixLaw(1.0f - c);
    return {(1.0f - mc + m1c) * s, (mc - m1c) * s};
}

// Offset of a reflection tap at t seconds for the section rate and the spread factor
// 0.99 * spread + 0.01, truncated in that order as the presets were tuned.
inline int reflectionOffset(float rate, float seconds, float spread)
{
    const float p = 0.99f * spread + 0.01f;
    const float rt = rate * seconds;
    return static_cast<int>(rt * p);
}

// The rate the reverbs compute at: below 32 kHz their lengths would be too short.
inline float sectionRate(float rate)
{
    return rate < 32000.0f ? 32000.0f : rate;
}

} // namespace reverb
