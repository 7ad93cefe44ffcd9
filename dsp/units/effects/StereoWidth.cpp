#include "StereoWidth.h"

#include <types/UnitParameterTypes.h>

namespace {
wzParameterTypeExp crossover("Hz", nullptr, 63.0f, 16000.0f);
wzParameterTypeWidthAllpass allpass("Hz", 63.0f, 16000.0f);
constexpr int PhaseMode = 2; // "Adjust|Comb|Phase"
} // namespace

StereoWidth::StereoWidth(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_low(UnitTables::StereoWidth, 2, &crossover),
      m_mid(UnitTables::StereoWidth, 3, &allpass), m_high(UnitTables::StereoWidth, 4, &allpass)
{
    installUnitTable(*this, UnitTables::StereoWidth);
}

const wzParameterDescription* StereoWidth::parameterInfo(int index)
{
    if (index >= 2 && index <= 4) {
        const wzParameterType* modeType = UnitTables::StereoWidth.rows[0].type;
        const bool phase = modeType && modeType->toIndex(value(0)) == PhaseMode;
        return (index == 2 ? m_low : index == 3 ? m_mid : m_high).show(phase);
    }
    return X7Effect::parameterInfo(index);
}
