#include "PhysicalModel.h"

#include "tables/UnitTables.h"

PhysicalModel::PhysicalModel(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::PhysicalModel);
}
