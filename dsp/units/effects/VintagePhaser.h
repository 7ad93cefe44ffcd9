#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

// The offset shows a rate percentage while the offset type is "Rate", else degrees.
class VintagePhaser : public X7Effect
{
public:
    explicit VintagePhaser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    UnitRow m_offset;
};
