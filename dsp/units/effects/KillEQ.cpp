#include "KillEQ.h"

#include "tables/UnitTables.h"

KillEQ::KillEQ(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::KillEQ);
}
