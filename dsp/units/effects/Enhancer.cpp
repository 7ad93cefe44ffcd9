#include "Enhancer.h"

#include "tables/UnitTables.h"

Enhancer::Enhancer(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Enhancer);
}
