#include "MultiTapSurround.h"

#include "tables/UnitTables.h"

MultiTapSurround::MultiTapSurround(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MultiTapSurround);
}
