#include "RexPlayer.h"

#include "tables/UnitTables.h"

RexPlayer::RexPlayer(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::RexPlayer);
}
