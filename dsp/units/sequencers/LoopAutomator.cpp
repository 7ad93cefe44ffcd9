#include "LoopAutomator.h"

#include "tables/UnitTables.h"

LoopAutomator::LoopAutomator(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::LoopAutomator);
}
