#include "Vinyl.h"

#include "tables/UnitTables.h"

Vinyl::Vinyl(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Vinyl);
}
