#include "SustainResonance.h"

#include "tables/UnitTables.h"

SustainResonance::SustainResonance(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SustainResonance);
}
