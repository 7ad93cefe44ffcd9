/*
 * Scans the front channels and stops at the first loud sample.
 */
#include "dsp/units/blocks/BufferLevel.h"

#include <cmath>

int bufferIsBelowThreshold(float* const* channels, int count, int first, float threshold)
{
    if (count <= 0 || !channels)
        return 1;
    for (int c = 0; c < 2; ++c) {
        const float* s = channels[c];
        if (!s)
            continue;
        // The negated comparison makes a NaN count as loud.
        for (int i = first; i < first + count; ++i)
            if (!(std::fabs(s[i]) <= threshold))
                return 0;
    }
    return 1;
}
