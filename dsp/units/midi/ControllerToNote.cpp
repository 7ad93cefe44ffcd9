#include "ControllerToNote.h"

#include "tables/UnitTables.h"

ControllerToNote::ControllerToNote(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::ControllerToNote);
}
