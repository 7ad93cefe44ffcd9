#pragma once

#include "dsp/units/effects/reverb/ReverbDiffuserNetwork.h"

// The late network of the stereo reverb: four allpass chains in a feedback loop through a
// sum-and-difference mix and a three-band decay.
class StereoReverbDiffuser : public reverb::ReverbDiffuserNetwork<4>
{
public:
    StereoReverbDiffuser();

    // Audio side: the feeds become the late outputs; then the filter flush and the switch.
    void process(float* fL, float* fR, int n);
};
