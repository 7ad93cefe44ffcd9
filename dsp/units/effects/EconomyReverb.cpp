#include "EconomyReverb.h"

#include "tables/UnitTables.h"

EconomyReverb::EconomyReverb(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::EconomyReverb);
}
