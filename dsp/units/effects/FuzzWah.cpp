#include "FuzzWah.h"

#include "tables/UnitTables.h"

FuzzWah::FuzzWah(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::FuzzWah);
}
