#include "AlternationControl.h"

#include <dsp/wzParameterType.h>

namespace {
wzParameterTypeString noteValues("64|32T|64D|32|16T|32D|16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4");
} // namespace

AlternationControl::AlternationControl(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo), m_minTime(UnitTables::AlternationControl, 0, &noteValues),
      m_maxTime(UnitTables::AlternationControl, 1, &noteValues)
{
    installUnitTable(*this, UnitTables::AlternationControl);
}

const wzParameterDescription* AlternationControl::parameterInfo(int index)
{
    if (index == 0)
        return m_minTime.show(value(8) >= 0.5f);
    if (index == 1)
        return m_maxTime.show(value(9) >= 0.5f);
    return X7MidiPart::parameterInfo(index);
}
