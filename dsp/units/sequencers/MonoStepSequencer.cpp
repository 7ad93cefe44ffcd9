#include "MonoStepSequencer.h"

#include "tables/UnitTables.h"

MonoStepSequencer::MonoStepSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MonoStepSequencer);
}
