#include "TranceGate.h"

#include "tables/UnitTables.h"

TranceGate::TranceGate(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TranceGate);
}
