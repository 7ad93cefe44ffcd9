#include "SurroundReverb.h"

#include "tables/UnitTables.h"

SurroundReverb::SurroundReverb(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SurroundReverb);
}
