#pragma once

#include "units/UnitRow.h"
#include "units/effects/VintageTremolo.h"

#include <dsp/wzDSP.h>

// The electric piano; its tremolo is an embedded VintageTremolo with that unit's own table.
// The piano's tremolo rate row shows what the tremolo's own rate row shows.
class ElectricPianoModel : public wzDSP
{
public:
    static constexpr int TremoloRateRow = 30;

    explicit ElectricPianoModel(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

    VintageTremolo& tremolo() { return m_tremolo; }

private:
    VintageTremolo m_tremolo;
    UnitRow m_tremoloRate;
};
