#include "MultiTapDelay.h"

#include "tables/UnitTables.h"

MultiTapDelay::MultiTapDelay(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MultiTapDelay);
}
