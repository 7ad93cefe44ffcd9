#pragma once

// The slice sequencer's helpers that more than one of its files use.

#include "dsp/units/sequencers/SliceSequencer.h"

#include "dsp/units/blocks/Groove.h"
#include "dsp/units/voices/NoteEvent.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kChangedView = 8; // 'vwpt' and 'rand': the edit variation's events

inline bool finite(float v)
{
    return std::isfinite(v);
}

inline void emptyVariation(SliceSequencer::Variation& v)
{
    std::memset(&v, 0, sizeof v);
    v.end = 4.0f;
}

} // namespace
