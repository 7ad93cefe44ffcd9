#include "ThreeBandEQ.h"

#include "tables/UnitTables.h"

ThreeBandEQ::ThreeBandEQ(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::ThreeBandEQ);
}
