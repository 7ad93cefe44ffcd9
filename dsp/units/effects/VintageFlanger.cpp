#include "VintageFlanger.h"

#include "tables/UnitTables.h"

VintageFlanger::VintageFlanger(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VintageFlanger);
}
