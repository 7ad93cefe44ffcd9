#include "FilterGroup.h"

#include "tables/UnitTables.h"

FilterGroup::FilterGroup(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::FilterGroup);
}
