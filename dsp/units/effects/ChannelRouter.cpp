#include "ChannelRouter.h"

#include "tables/UnitTables.h"

ChannelRouter::ChannelRouter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::ChannelRouter);
}
