#include "Stretcher.h"

#include "tables/UnitTables.h"

Stretcher::Stretcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Stretcher);
}
