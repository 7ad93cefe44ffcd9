#include "Drop.h"

#include "tables/UnitTables.h"

Drop::Drop(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Drop);
}
