#include "FMSynth.h"

#include "tables/UnitTables.h"

FMSynth::FMSynth(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::FMSynth);
}
