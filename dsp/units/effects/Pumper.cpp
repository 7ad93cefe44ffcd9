#include "Pumper.h"

#include "tables/UnitTables.h"

Pumper::Pumper(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Pumper);
}
