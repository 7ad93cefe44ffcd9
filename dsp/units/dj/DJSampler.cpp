#include "DJSampler.h"

#include "tables/UnitTables.h"

DJSampler::DJSampler(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DJSampler);
}
