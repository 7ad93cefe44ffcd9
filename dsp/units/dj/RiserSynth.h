#pragma once

#include "units/UnitRow.h"

#include <dsp/wzDSP.h>
#include <dsp/wzParameterType.h>

// The sweep's start and end frequencies show notes while "Sweep Freqs Notes" is on.
class RiserSynth : public wzDSP
{
public:
    static constexpr int SweepFreqBeginRow = 13;
    static constexpr int SweepFreqCloseRow = 14;
    static constexpr int SweepFreqNotesRow = 101;

    // What the sound code maps the sweep, filter and LFO frequencies and the noise tune with.
    static const wzParameterTypeExp SweepFrequency;  // 25..10000 Hz
    static const wzParameterTypeExp FilterFrequency; // 15..20000 Hz
    static const wzParameterTypeExp LfoRate;         // 0.1..30 Hz
    static const wzParameterTypeFloat NoiseTune;     // -24..12 semitones

    explicit RiserSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_sweepBegin;
    UnitRow m_sweepClose;
};
