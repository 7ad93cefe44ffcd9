#include "Flanger.h"

#include "tables/UnitTables.h"

Flanger::Flanger(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Flanger);
}
