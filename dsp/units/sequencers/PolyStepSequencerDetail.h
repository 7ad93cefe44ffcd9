/*
 * Supplies the triplet grid's step length, a range clamp, and the reset that leaves a pattern with
 * default steps and inactive straight lanes.
 */
#pragma once

// The step sequencer's helpers that more than one of its files use.

#include "dsp/units/sequencers/PolyStepSequencer.h"

#include <dsp/framework/wzParameterType.h>

namespace {

constexpr float kTripletStep = 1.0f / 6.0f;

inline int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// length and loopEnd aren't checked against each other; 64 steps of 0.125 match a length of 8.
inline void emptyPattern(PolyStepSequencer::PolyPattern& p, float length, int loopEnd)
{
    p.length = length;
    p.spare = 0;
    for (float& r : p.rating)
        r = 0.0f;
    for (auto& lane : p.lanes) {
        lane.stepLength = 0.125f;
        lane.loopSteps = loopEnd;
        lane.loopStart = 0;
        lane.loopEnd = loopEnd;
        lane.active = 0;
        lane.fineSteps = 0;
        for (auto& s : lane.steps)
            s = PolyStepSequencer::DefaultStep;
    }
}

} // namespace
