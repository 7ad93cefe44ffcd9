#include "MonoPianoRoll.h"

#include "tables/UnitTables.h"

MonoPianoRoll::MonoPianoRoll(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MonoPianoRoll);
}
