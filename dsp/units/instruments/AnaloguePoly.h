#pragma once

#include "units/UnitRow.h"

#include <dsp/wzDSP.h>

// The fine tunes follow their oscillator's range (semitones, a wide range, or Hz for the low
// oscillator), and the LFO rates show note values while their mode is "Sync".
class AnaloguePoly : public wzDSP
{
public:
    explicit AnaloguePoly(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_osc1Fine;
    UnitRow m_osc2Fine;
    UnitRow m_lfo1Rate;
    UnitRow m_lfo2Rate;
};
