/*
 * Rounds a beat position to the nearest step of the given resolution.
 */
#include "engine/deck/modifiers/BeatQuantizer.h"

#include <cmath>

double BeatQuantizer::quantize(const double& value, const double& resolution) const
{
    if (resolution == 0.0 || !isEnabled())
        return value;
    // Resolution 4 gives steps of 0.5: 1.3 is 2.6 steps, rounds to 3 and returns 1.5. A tie of
    // -2.5 steps goes to -3.
    const double step = resolution * 0.125;
    const double q = value / step;
    if (!std::isfinite(q))
        return value;
    double rounded;
    if (q > -0.5 && q < 0.5) {
        rounded = 0.0;
    } else if (q > 0) {
        rounded = std::ceil(q);
        if (rounded - q > 0.5)
            rounded -= 1.0;
    } else {
        rounded = std::floor(q);
        if (q - rounded > 0.5)
            rounded += 1.0;
    }
    return step * rounded;
}
