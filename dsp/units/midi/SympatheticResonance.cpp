#include "SympatheticResonance.h"

#include "tables/UnitTables.h"

SympatheticResonance::SympatheticResonance(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SympatheticResonance);
}
