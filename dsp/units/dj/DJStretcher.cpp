#include "DJStretcher.h"

#include "tables/UnitTables.h"

DJStretcher::DJStretcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DJStretcher);
}
