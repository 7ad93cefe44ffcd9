#include "TuningScales.h"

#include "tables/UnitTables.h"

TuningScales::TuningScales(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TuningScales);
}
