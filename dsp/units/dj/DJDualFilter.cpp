#include "DJDualFilter.h"

#include "tables/UnitTables.h"

DJDualFilter::DJDualFilter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DJDualFilter);
}
