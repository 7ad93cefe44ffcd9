#include "FrequencyShifter.h"

#include "tables/UnitTables.h"

FrequencyShifter::FrequencyShifter(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::FrequencyShifter);
}
