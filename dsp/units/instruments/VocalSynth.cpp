#include "VocalSynth.h"

#include "tables/UnitTables.h"

VocalSynth::VocalSynth(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VocalSynth);
}
