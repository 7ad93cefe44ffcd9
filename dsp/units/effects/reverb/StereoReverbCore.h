#pragma once

#include "dsp/units/effects/reverb/ReverbTapNetwork.h"

// Pre-delay and early reflections of the stereo reverb: one tap line per channel.
class StereoReverbCore : public reverb::ReverbTapNetwork<2>
{
public:
    static constexpr int Types = 16; // "Off" and fifteen presets

    StereoReverbCore();

    // Audio side: the feeds become the main-tap outputs, the reflection sums go to eL and eR
    // (left unwritten while the taps are off); then the switch.
    void process(float* fL, float* fR, float* eL, float* eR, int n);

    const X7ReverbTapLine& left() const { return line(0); }
    const X7ReverbTapLine& right() const { return line(1); }

    // A preset's tap times (seconds) and gains as applied, for one line (0 left, 1 right);
    // false for "Off" and any value outside the presets.
    static bool preset(int type, int line, float times[8], float gains[8]);
};
