#include "SurroundParametricEQ.h"

#include "tables/UnitTables.h"

SurroundParametricEQ::SurroundParametricEQ(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SurroundParametricEQ);
}
