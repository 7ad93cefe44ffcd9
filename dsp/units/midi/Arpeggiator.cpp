#include "Arpeggiator.h"

#include "tables/UnitTables.h"

Arpeggiator::Arpeggiator(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Arpeggiator);
}
