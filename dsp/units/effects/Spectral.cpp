#include "Spectral.h"

#include "tables/UnitTables.h"

Spectral::Spectral(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Spectral);
}
