#include "DoraroDiraviVadira.h"

#include "tables/UnitTables.h"

DoraroDiraviVadira::DoraroDiraviVadira(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Part(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DoraroDiraviVadira);
}
