#include "VintageTremolo.h"

#include "tables/UnitTables.h"

VintageTremolo::VintageTremolo(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VintageTremolo);
}
