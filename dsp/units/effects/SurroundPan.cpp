#include "SurroundPan.h"

#include "tables/UnitTables.h"

SurroundPan::SurroundPan(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SurroundPan);
}
