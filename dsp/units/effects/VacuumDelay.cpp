#include "VacuumDelay.h"

#include "tables/UnitTables.h"

VacuumDelay::VacuumDelay(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VacuumDelay);
}
