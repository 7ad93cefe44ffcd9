#include "MultiChorus.h"

#include "tables/UnitTables.h"

MultiChorus::MultiChorus(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MultiChorus);
}
