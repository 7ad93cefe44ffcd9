#include "MidiTransformer.h"

#include "tables/UnitTables.h"

MidiTransformer::MidiTransformer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MidiTransformer);
}
