#include "Delay.h"

#include "tables/UnitTables.h"

Delay::Delay(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Delay);
}
