#include "VintageFilter.h"

#include "tables/UnitTables.h"

VintageFilter::VintageFilter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VintageFilter);
}
