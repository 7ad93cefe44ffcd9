#include "Maximizer.h"

#include "tables/UnitTables.h"

Maximizer::Maximizer(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Maximizer);
}
