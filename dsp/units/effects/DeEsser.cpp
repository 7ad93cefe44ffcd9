#include "DeEsser.h"

#include "tables/UnitTables.h"

DeEsser::DeEsser(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DeEsser);
}
