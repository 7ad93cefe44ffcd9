#include "StereoReverb.h"

#include "tables/UnitTables.h"

StereoReverb::StereoReverb(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::StereoReverb);
}
