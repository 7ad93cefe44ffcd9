#pragma once

#include "dsp/units/effects/reverb/ReverbDiffuserNetwork.h"

// The late network of the surround reverb: five allpass chains, one per channel in the order
// L, R, C, Ls, Rs. The first four feed back through the stereo network's orthogonal mix; the
// fifth takes the front pair's sum and is not fed back, so the loop keeps its gain below one.
class SurroundReverbDiffuser : public reverb::ReverbDiffuserNetwork<5>
{
public:
    SurroundReverbDiffuser();

    // Audio side: the feeds become the late outputs; then the filter flush and the switch.
    void process(float* const feeds[Chains], int n);
};
