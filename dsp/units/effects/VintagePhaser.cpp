#include "VintagePhaser.h"

#include "tables/UnitTables.h"

VintagePhaser::VintagePhaser(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VintagePhaser);
}
