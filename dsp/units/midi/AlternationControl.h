#pragma once

#include "units/UnitRow.h"
#include "units/X7MidiPart.h"

// The minimum and maximum times show note values while synced to the tempo.
class AlternationControl : public X7MidiPart
{
public:
    explicit AlternationControl(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_minTime;
    UnitRow m_maxTime;
};
