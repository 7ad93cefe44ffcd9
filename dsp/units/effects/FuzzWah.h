#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

// The modulation rate shows note values while the LFO modulates and a percentage for the envelope.
class FuzzWah : public X7Effect
{
public:
    explicit FuzzWah(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_modRate;
};
