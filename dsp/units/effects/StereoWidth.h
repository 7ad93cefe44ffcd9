#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

// In "Phase" mode the band rows show the crossover and all-pass frequencies instead of widths.
class StereoWidth : public X7Effect
{
public:
    explicit StereoWidth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_low;
    UnitRow m_mid;
    UnitRow m_high;
};
