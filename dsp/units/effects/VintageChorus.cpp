#include "VintageChorus.h"

#include "tables/UnitTables.h"

VintageChorus::VintageChorus(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VintageChorus);
}
