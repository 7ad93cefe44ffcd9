#include "GrainCloud.h"

#include "tables/UnitTables.h"

GrainCloud::GrainCloud(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::GrainCloud);
}
