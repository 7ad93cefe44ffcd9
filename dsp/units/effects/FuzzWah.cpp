#include "FuzzWah.h"

#include <dsp/wzParameterType.h>

namespace {
wzParameterTypePercent percent;
} // namespace

FuzzWah::FuzzWah(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_modRate(UnitTables::FuzzWah, 16, &percent)
{
    installUnitTable(*this, UnitTables::FuzzWah);
}

const wzParameterDescription* FuzzWah::parameterInfo(int index)
{
    if (index == 16) // note values while the modulation is the LFO, a percentage for the envelope
        return m_modRate.show(value(15) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
