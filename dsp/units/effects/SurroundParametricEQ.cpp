#include "SurroundParametricEQ.h"

#include <types/UnitParameterTypes.h>

namespace {
// The wider ranges of a band in "Bell" form.
wzParameterTypeCutBoost bellGain(18.0f);
wzParameterTypeExp bellQ(nullptr, "%.2f", 0.4f, 10.0f);
constexpr int LowType = 6;   // "Shelf|Bell"
constexpr int HighType = 19; // "Shelf|Bell"
} // namespace

SurroundParametricEQ::SurroundParametricEQ(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_lowGain(UnitTables::SurroundParametricEQ, 4, &bellGain),
      m_lowQ(UnitTables::SurroundParametricEQ, 5, &bellQ),
      m_highGain(UnitTables::SurroundParametricEQ, 17, &bellGain),
      m_highQ(UnitTables::SurroundParametricEQ, 18, &bellQ)
{
    installUnitTable(*this, UnitTables::SurroundParametricEQ);
}

const wzParameterDescription* SurroundParametricEQ::parameterInfo(int index)
{
    switch (index) {
    case 4:
        return m_lowGain.show(value(LowType) >= 0.5f);
    case 5:
        return m_lowQ.show(value(LowType) >= 0.5f);
    case 17:
        return m_highGain.show(value(HighType) >= 0.5f);
    case 18:
        return m_highQ.show(value(HighType) >= 0.5f);
    default:
        return X7Effect::parameterInfo(index);
    }
}
