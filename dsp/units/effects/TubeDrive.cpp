#include "TubeDrive.h"

#include "tables/UnitTables.h"

TubeDrive::TubeDrive(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TubeDrive);
}
