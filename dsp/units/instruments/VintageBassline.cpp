#include "VintageBassline.h"

#include "tables/UnitTables.h"

VintageBassline::VintageBassline(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VintageBassline);
}
