#include "LegatoIntervalControl.h"

#include "tables/UnitTables.h"

LegatoIntervalControl::LegatoIntervalControl(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::LegatoIntervalControl);
}
