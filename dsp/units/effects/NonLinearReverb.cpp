#include "NonLinearReverb.h"

#include "tables/UnitTables.h"

NonLinearReverb::NonLinearReverb(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::NonLinearReverb);
}
