#pragma once

#include "dsp/units/effects/reverb/ReverbTapNetwork.h"

// Pre-delay and early reflections of the surround reverb: one tap line per channel, in the
// order L, R, C, Ls, Rs, with reflection presets of its own.
class SurroundReverbCore : public reverb::ReverbTapNetwork<5>
{
public:
    static constexpr int Types = 16; // "Off" and fifteen presets

    SurroundReverbCore();

    // A preset's tap times (seconds) and applied gains for one line (0 L, 1 R, 2 C, 3 Ls,
    // 4 Rs); false for "Off" and any value outside the presets.
    static bool preset(int type, int line, float times[8], float gains[8]);
};
