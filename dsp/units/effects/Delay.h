#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

// While synced, the Time row shows note values; each instance answers for its own setting.
class Delay : public X7Effect
{
public:
    explicit Delay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_row2;
};
