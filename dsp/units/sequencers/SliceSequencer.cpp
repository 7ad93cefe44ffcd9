#include "SliceSequencer.h"

#include "tables/UnitTables.h"

SliceSequencer::SliceSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SliceSequencer);
}
