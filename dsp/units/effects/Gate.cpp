#include "Gate.h"

#include "tables/UnitTables.h"

Gate::Gate(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Gate);
}
