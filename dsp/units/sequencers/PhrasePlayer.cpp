#include "PhrasePlayer.h"

#include "tables/UnitTables.h"

PhrasePlayer::PhrasePlayer(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::PhrasePlayer);
}
