#pragma once

#include "units/effects/VintageTremolo.h"

#include <dsp/wzDSP.h>

// The electric piano; its tremolo is an embedded VintageTremolo with that unit's own table.
class ElectricPianoModel : public wzDSP
{
public:
    explicit ElectricPianoModel(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    VintageTremolo& tremolo() { return m_tremolo; }

private:
    VintageTremolo m_tremolo;
};
