#include "TestSynth.h"

#include "tables/UnitTables.h"

TestSynth::TestSynth(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TestSynth);
}
