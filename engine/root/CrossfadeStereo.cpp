/*
 * Mixes two channels in place under a linear gain ramp.
 */
#include "engine/root/CrossfadeStereo.h"

void crossfadeStereo(float** into, float** from, unsigned frames, bool fadeOut)
{
    // With 3 frames the step is 0.25, so fading in weights `from` by 0, 0.25 and 0.5.
    const float step = 1.0f / static_cast<float>(frames + 1);
    for (int c = 0; c < 2; ++c) {
        float* dst = into[c];
        const float* src = from[c];
        float g = fadeOut ? 1.0f : 0.0f;
        const float delta = fadeOut ? -step : step;
        for (unsigned i = 0; i < frames; ++i) {
            dst[i] = dst[i] + (src[i] - dst[i]) * g;
            g += delta;
        }
    }
}
