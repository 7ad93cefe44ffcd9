#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

// While synced, the Rate row shows note values; each instance answers for its own setting.
class VintageTremolo : public X7Effect
{
public:
    static constexpr int SyncRow = 1;
    static constexpr int RateRow = 2;

    explicit VintageTremolo(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_row2;
};
