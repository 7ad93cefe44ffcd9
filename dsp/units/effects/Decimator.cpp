#include "Decimator.h"

#include "tables/UnitTables.h"

Decimator::Decimator(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Decimator);
}
