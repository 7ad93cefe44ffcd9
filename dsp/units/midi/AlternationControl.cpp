#include "AlternationControl.h"

#include "tables/UnitTables.h"

AlternationControl::AlternationControl(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AlternationControl);
}
