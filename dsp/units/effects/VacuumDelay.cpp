#include "VacuumDelay.h"

#include "tables/UnitTables.h"

const wzParameterTypeString
    VacuumDelay::Divisions("32|16T|32D|16|8T|16D|8|4T|8D|1|2T|4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4");

VacuumDelay::VacuumDelay(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VacuumDelay);
}
