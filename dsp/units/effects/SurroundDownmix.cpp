#include "SurroundDownmix.h"

#include "tables/UnitTables.h"

SurroundDownmix::SurroundDownmix(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SurroundDownmix);
}
