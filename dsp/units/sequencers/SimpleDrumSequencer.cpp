#include "SimpleDrumSequencer.h"

#include "tables/UnitTables.h"

SimpleDrumSequencer::SimpleDrumSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SimpleDrumSequencer);
}
