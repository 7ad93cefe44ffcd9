#include "SpringReverb.h"

#include "tables/UnitTables.h"

SpringReverb::SpringReverb(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SpringReverb);
}
