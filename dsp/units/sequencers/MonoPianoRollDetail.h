#pragma once

// The piano roll's helpers that more than one of its files use.

#include "dsp/units/sequencers/MonoPianoRoll.h"

#include <dsp/framework/wzParameterType.h>

#include <cstring>

namespace {

const MonoPianoRoll::Note kDefaultNote = {0.0f, 0.25f, 60, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};

inline void emptyPhrase(MonoPianoRoll::Phrase& p, float loopEnd)
{
    std::memset(&p, 0, sizeof p);
    p.loopEnd = loopEnd;
}

inline int clampIndex(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

inline int pitchClass(int p)
{
    return ((p % 12) + 12) % 12;
}

} // namespace
