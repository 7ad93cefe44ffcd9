#include "TonewheelOrgan.h"

#include "tables/UnitTables.h"

TonewheelOrgan::TonewheelOrgan(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TonewheelOrgan);
}
