#include "SlicePlayer.h"

#include "tables/UnitTables.h"

SlicePlayer::SlicePlayer(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SlicePlayer);
}
