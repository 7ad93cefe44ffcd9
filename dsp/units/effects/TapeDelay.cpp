#include "TapeDelay.h"

#include "tables/UnitTables.h"

TapeDelay::TapeDelay(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TapeDelay);
}
