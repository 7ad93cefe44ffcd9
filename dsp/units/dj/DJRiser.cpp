#include "DJRiser.h"

#include "tables/UnitTables.h"

DJRiser::DJRiser(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DJRiser);
}
