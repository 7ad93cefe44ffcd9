#include "StereoSurroundPan.h"

#include "tables/UnitTables.h"

StereoSurroundPan::StereoSurroundPan(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::StereoSurroundPan);
}
