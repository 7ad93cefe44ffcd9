#include "RiserSynth.h"

#include "tables/UnitTables.h"

RiserSynth::RiserSynth(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::RiserSynth);
}
