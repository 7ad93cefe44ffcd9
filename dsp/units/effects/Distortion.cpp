#include "Distortion.h"

#include "tables/UnitTables.h"

Distortion::Distortion(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Distortion);
}
