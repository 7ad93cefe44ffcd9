#include "ParametricEQ.h"

#include "tables/UnitTables.h"

ParametricEQ::ParametricEQ(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::ParametricEQ);
}
