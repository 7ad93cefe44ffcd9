#include "AnaloguePoly.h"

#include "tables/UnitTables.h"

AnaloguePoly::AnaloguePoly(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AnaloguePoly);
}
