#include "StereoPanTrim.h"

#include "tables/UnitTables.h"

StereoPanTrim::StereoPanTrim(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::StereoPanTrim);
}
