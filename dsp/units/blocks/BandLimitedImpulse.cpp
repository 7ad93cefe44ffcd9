/*
 * Fills one table of windowed-sinc taps during static initialisation, then mixes scaled,
 * phase-interpolated copies of it into a caller's ring. The table stays constant afterwards, so
 * callers can share it without locking, but another file's static initialiser may still find it
 * all zero.
 */
#include "dsp/units/blocks/BandLimitedImpulse.h"

#include <algorithm>
#include <cmath>

namespace {

struct Kernel
{
    float v[blit::Taps * blit::Phases + 1];
    Kernel()
    {
        // Blackman-windowed sinc a little below Nyquist, centred half a phase before tap 8 so
        // that phase 0 and phase 63 mirror each other.
        constexpr int T = blit::Taps, F = blit::Phases;
        for (int j = 0; j < F; ++j) {
            double taps[T], sum = 0.0;
            for (int t = 0; t < T; ++t) {
                const double x = double(t) - (8.0 - double(j) / F - 1.0 / (2.0 * F));
                const double a = 0.91 * x;
                const double sinc = std::fabs(a) < 1e-9 ? 1.0 : std::sin(M_PI * a) / (M_PI * a);
                const double n = (x + 8.0) / 16.0;
                const double w = 0.42 - 0.5 * std::cos(2.0 * M_PI * n) + 0.08 * std::cos(4.0 * M_PI * n);
                taps[t] = sinc * std::max(0.0, w);
                sum += taps[t];
            }
            // Dividing by this phase's own sum gives each phase the same total, so an impulse's
            // weight does not depend on where it falls between samples.
            for (int t = 0; t < T; ++t)
                v[t * F + j] = float(taps[t] * 0.9751 / sum);
        }
        // Interpolating the last tap at phase 63 reads index 15 * 64 + 63 + 1 = 1024, this extra
        // entry.
        v[T * F] = 0.0f;
    }
};

const Kernel kKernel;

} // namespace

const float* blit::kernel()
{
    return kKernel.v;
}

void addBandLimitedImpulse(float* ring, int start, float f, float height)
{
    // The upper clamp keeps i at 63 or below, so i + 1 stays inside the table.
    const float p = std::clamp(f, 0.0f, 0.99999f) * float(blit::Phases);
    const int i = int(p);
    const float w = p - float(i);
    const float* k = kKernel.v;
    for (int t = 0; t < blit::Taps; ++t) {
        const float a = k[t * blit::Phases + i], b = k[t * blit::Phases + i + 1];
        // The mask wraps the ring: with start 10, tap 8 lands in slot 2.
        ring[(start + t) & (blit::Taps - 1)] += height * (a + w * (b - a));
    }
}
