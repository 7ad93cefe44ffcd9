/*
 * Computes the low-pass and high-pass sections for 19 low crossovers and their tenfold high ones,
 * and keeps them in four maps keyed by frequency in Hz. The maps are a function-local static that
 * a namespace-scope constant forces into being at start-up; after that, callers only get const
 * references.
 */
#include "engine/cores/CrossoverMaps.h"

#include <array>
#include <cmath>

namespace {

constexpr uint32_t LowCrossovers[19] = {100, 110, 130, 140, 160, 180, 200, 220, 250, 280,
                                        320, 360, 400, 450, 500, 560, 630, 710, 800};

CrossoverSection section(uint32_t hz, bool highPass)
{
    const double pi = 3.14159265358979323846;
    const double w0 = 2.0 * pi * hz / 44100.0;
    // Q = 0.5, so sin(w0) / (2 Q) = sin(w0).
    const double alpha = std::sin(w0);
    const double cosw = std::cos(w0);
    const double a0 = 1.0 + alpha;
    CrossoverSection s;
    if (highPass) {
        s.b0 = static_cast<float>((1.0 + cosw) / 2.0 / a0);
        s.b1 = static_cast<float>(-(1.0 + cosw) / a0);
    } else {
        s.b0 = static_cast<float>((1.0 - cosw) / 2.0 / a0);
        s.b1 = static_cast<float>((1.0 - cosw) / a0);
    }
    // The outer numerator terms are equal in both kinds; only b1 differs, at plus or minus twice
    // b0.
    s.b2 = s.b0;
    s.a1 = static_cast<float>(2.0 * cosw / a0);
    s.a2 = static_cast<float>(-(1.0 - alpha) / a0);
    return s;
}

const std::array<CrossoverMap, 4>& maps()
{
    static const std::array<CrossoverMap, 4> built = [] {
        std::array<CrossoverMap, 4> m;
        for (uint32_t hz : LowCrossovers) {
            m[0][hz] = section(hz, false);
            m[1][hz] = section(hz, true);
            // The low crossover 250 is thus stored here under the key 2500.
            m[2][hz * 10] = section(hz * 10, false);
            m[3][hz * 10] = section(hz * 10, true);
        }
        return m;
    }();
    return built;
}

// Build them before main so that no audio-side caller pays for the first use.
const bool g_built = (maps(), true);

} // namespace

const CrossoverMap& crossoverMap(int index)
{
    // The mask keeps every index in range by wrapping: 5 gives map 1.
    return maps()[static_cast<size_t>(index & 3)];
}
