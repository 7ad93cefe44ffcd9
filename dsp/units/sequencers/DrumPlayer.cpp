#include "DrumPlayer.h"

#include "tables/UnitTables.h"

DrumPlayer::DrumPlayer(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DrumPlayer);
}
