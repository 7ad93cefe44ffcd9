#include "StereoWidth.h"

#include "tables/UnitTables.h"

StereoWidth::StereoWidth(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::StereoWidth);
}
