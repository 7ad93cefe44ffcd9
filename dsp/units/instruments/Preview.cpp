#include "Preview.h"

#include "tables/UnitTables.h"

Preview::Preview(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Preview);
}
