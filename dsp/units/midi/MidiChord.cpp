#include "MidiChord.h"

#include "tables/UnitTables.h"

MidiChord::MidiChord(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MidiChord);
}
