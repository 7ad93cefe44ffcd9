#pragma once

#include "dsp/units/voices/VoiceEnvelope.h"

// The fixed shape the sample players give their filter and amp envelopes: full attack and
// hold levels, and the decay and release times the parameters then scale.
inline void setPlayerEnvelopeShape(EnvelopeParams& e)
{
    e.changeCount = 1;
    e.stages[EnvelopeParams::Attack].curve = 0.5f;
    e.stages[EnvelopeParams::Attack].level = 1.0f;
    e.stages[EnvelopeParams::Hold].level = 1.0f;
    e.stages[EnvelopeParams::Decay].time = 0.5f;
    e.stages[EnvelopeParams::Release].time = 0.1f;
    e.stages[EnvelopeParams::FastRelease].time = 0.05f;
}

// A new stream rate for a player's two envelopes (ticks a second).
inline void setPlayerEnvelopeRate(EnvelopeParams& filter, EnvelopeParams& amp, float tickRate)
{
    filter.tickRate = tickRate;
    filter.velocityCurve = EnvelopeParams::Normal;
    amp.tickRate = tickRate;
    amp.velocityCurve = EnvelopeParams::Squared;
    amp.stages[EnvelopeParams::FastRelease].time = 0.05f;
    ++filter.changeCount;
    ++amp.changeCount;
}
