/*
 * Maps a list index to the parameter value that selects it, and renders a stereo buffer through a
 * unit, each block overwriting its input.
 */
#include "dsp/tests/EffectDriver.h"

#include <dsp/framework/wzParameterType.h>

#include <algorithm>

namespace effects {

float entry(wzDSP& unit, const char* parameter, int index)
{
    const wzParameterDescription* row = unit.parameterInfo(unit.findParameter(parameter, 0));
    const int steps = row && row->type ? row->type->steps() : 0;
    // Index 3 of 4 steps gives 0.75.
    return steps > 0 ? static_cast<float>(index) / static_cast<float>(steps) : 0.0f;
}

void Render::run(wzDSP& unit, int block, int first, int frames, int extraFlags)
{
    if (frames < 0)
        frames = static_cast<int>(left.size()) - first;
    float* channels[2] = {left.data(), right.data()};
    for (int done = 0; done < frames;) {
        const int n = std::min(block, frames - done);
        // Other bits carry over from the previous block; only the silent-input bit is renewed.
        flags = (flags & ~wzDSP::InputSilent) | extraFlags;
        unit.process(channels, channels, n, &flags, first + done);
        done += n;
    }
}

} // namespace effects
