#pragma once

// Coefficient of the one-pole filters of the delays, amplifiers and filters for a frequency w
// given as a fraction of the sample rate: a polynomial fit of 1 - exp(-2 pi w) that stays
// cheap enough to recompute per parameter change.
inline float onePoleCoefficient(float w)
{
    return w * (6.2831855f + 17.7f * (w * w - w));
}

#include <cmath>

// Coefficient of the state-variable filters for w = frequency / sample rate and damping d:
// exact for the tuned frequency whatever the damping, so a resonant sweep stays in tune.
inline float svfCoefficient(float w, float d)
{
    const float c = std::cos(6.2831855f * w);
    const float e = (1.0f - c) * d * 0.5f;
    return std::sqrt(e * e + 2.0f * (1.0f - c)) - e;
}
