#pragma once

#include <cmath>

// A cheap warp of a normalised frequency x (cycles per sample) into a one-pole coefficient;
// close to 2 pi x at low frequencies, bent down towards Nyquist.
inline float dspWarpPolynomial(float x)
{
    return x * (6.2831855f + 17.7f * (x * x - x));
}

// A one-pole coefficient whose cutoff rises exponentially with the control x (0..1), steepest
// around the middle.
inline float analogueCutoffCoefficient(float x)
{
    const float y = 2.0f * x - 1.0f;
    return 1.0f - std::exp(-std::exp(5.7564626f * (1.0f - y * std::fabs(y))) / 44100.0f);
}
