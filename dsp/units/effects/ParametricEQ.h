#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

// The low and high bands show the wider gain and Q ranges of their "Bell" form.
class ParametricEQ : public X7Effect
{
public:
    explicit ParametricEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_lowGain;
    UnitRow m_lowQ;
    UnitRow m_highGain;
    UnitRow m_highQ;
};
