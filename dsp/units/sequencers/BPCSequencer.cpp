#include "BPCSequencer.h"

#include "tables/UnitTables.h"

BPCSequencer::BPCSequencer(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::BPCSequencer);
}
