#include "VintagePhaser.h"

#include <types/UnitParameterTypes.h>

namespace {
wzParameterTypeExp rateOffset("%", "%.0f", 25.0f, 400.0f);
constexpr int RateOffset = 1; // "Phase|Rate"
} // namespace

VintagePhaser::VintagePhaser(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_offset(UnitTables::VintagePhaser, 3, &rateOffset)
{
    installUnitTable(*this, UnitTables::VintagePhaser);
}

const wzParameterDescription* VintagePhaser::parameterInfo(int index)
{
    if (index == 3) {
        const wzParameterType* offsetType = UnitTables::VintagePhaser.rows[4].type;
        const bool rate = offsetType && offsetType->toIndex(value(4)) == RateOffset;
        return m_offset.show(rate);
    }
    return X7Effect::parameterInfo(index);
}
