#pragma once

#include "units/UnitRow.h"

#include <dsp/wzDSP.h>

// The sweep's start and end frequencies show notes while "Sweep Freqs Notes" is on.
class RiserSynth : public wzDSP
{
public:
    static constexpr int SweepFreqBeginRow = 13;
    static constexpr int SweepFreqCloseRow = 14;
    static constexpr int SweepFreqNotesRow = 101;

    explicit RiserSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_sweepBegin;
    UnitRow m_sweepClose;
};
