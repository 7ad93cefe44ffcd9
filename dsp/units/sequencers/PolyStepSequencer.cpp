#include "PolyStepSequencer.h"

#include "tables/UnitTables.h"

PolyStepSequencer::PolyStepSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::PolyStepSequencer);
}
