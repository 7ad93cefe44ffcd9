#include "BeatCutter.h"

#include "tables/UnitTables.h"

BeatCutter::BeatCutter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::BeatCutter);
}
