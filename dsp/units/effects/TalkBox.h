#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

// While synced, the LfoRate row shows note values; each instance answers for its own setting.
class TalkBox : public X7Effect
{
public:
    explicit TalkBox(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_row3;
};
