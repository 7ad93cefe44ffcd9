#include "AnaloguePoly.h"

#include <types/UnitParameterTypes.h>

namespace {
wzParameterTypeFloat wideFine("%.2f", "semi", -70.0f, 70.0f);
wzParameterTypeSquared lowFrequency("%.2f", "Hz", 0.01f, 20.0f);
wzParameterTypeString noteValues(
    "8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|1/16|1/32D|1/16T|1/32");
constexpr int WideOrLowRange = 0; // "Wide|32'|..." and "Lo|32'|..."

bool syncMode(float mode)
{
    return mode > 0.2f && mode < 0.8f; // "Free|Sync|Drift"
}
} // namespace

AnaloguePoly::AnaloguePoly(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_osc1Fine(UnitTables::AnaloguePoly, 13, &wideFine),
      m_osc2Fine(UnitTables::AnaloguePoly, 19, &lowFrequency),
      m_lfo1Rate(UnitTables::AnaloguePoly, 58, &noteValues),
      m_lfo2Rate(UnitTables::AnaloguePoly, 60, &noteValues)
{
    installUnitTable(*this, UnitTables::AnaloguePoly);
}

const wzParameterDescription* AnaloguePoly::parameterInfo(int index)
{
    auto range = [this](int row) {
        const wzParameterType* type = UnitTables::AnaloguePoly.rows[row].type;
        return type ? type->toIndex(value(row)) : 1;
    };
    switch (index) {
    case 13:
        return m_osc1Fine.show(range(12) == WideOrLowRange);
    case 19:
        return m_osc2Fine.show(range(18) == WideOrLowRange);
    case 58:
        return m_lfo1Rate.show(syncMode(value(59)));
    case 60:
        return m_lfo2Rate.show(syncMode(value(61)));
    default:
        return wzDSP::parameterInfo(index);
    }
}
