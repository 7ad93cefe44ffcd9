#include "TranceGate.h"

#include <dsp/wzParameterType.h>

namespace {
wzParameterTypeString factoryPatterns(
    "Straight|Pulse|Pumper|Marching|Fader|Offbeats|Off+Pan|L/R Pan|LL/RR Pan|Slow Pan|Rand "
    "Pan|Shorter|Longer|"
    "Reverse|Random|Keyed 1|Keyed 2|Half Time|12-Step|Ducked|Trance 1|Trance 2|Trance 3|Trance 4|Trance 5|"
    "Trance 6|Tech 1|Tech 2|Tech 3|Tech 4|Tech 5|Tech 6");
} // namespace

TranceGate::TranceGate(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_pattern(UnitTables::TranceGate, 0, &factoryPatterns)
{
    installUnitTable(*this, UnitTables::TranceGate);
}

const wzParameterDescription* TranceGate::parameterInfo(int index)
{
    if (index == 0)
        return m_pattern.show(m_factoryNames.load(std::memory_order_relaxed));
    return X7Effect::parameterInfo(index);
}
