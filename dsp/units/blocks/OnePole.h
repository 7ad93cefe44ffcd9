#pragma once

// Coefficient of the one-pole filters of the delays, amplifiers and filters for a frequency w
// given as a fraction of the sample rate: a polynomial fit of 1 - exp(-2 pi w) that stays
// cheap enough to recompute per parameter change.
inline float onePoleCoefficient(float w)
{
    return w * (6.2831855f + 17.7f * (w * w - w));
}
