#include "FilterTapDelay.h"

#include "tables/UnitTables.h"

FilterTapDelay::FilterTapDelay(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::FilterTapDelay);
}
