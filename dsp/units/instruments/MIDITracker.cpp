#include "MIDITracker.h"

#include "tables/UnitTables.h"

MIDITracker::MIDITracker(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MIDITracker);
}
