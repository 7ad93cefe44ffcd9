#include "VocalCords.h"

#include "tables/UnitTables.h"

VocalCords::VocalCords(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VocalCords);
}
