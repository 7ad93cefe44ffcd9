#include "DynamicDelay.h"

#include "tables/UnitTables.h"

DynamicDelay::DynamicDelay(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DynamicDelay);
}
