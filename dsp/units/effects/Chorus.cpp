#include "Chorus.h"

#include "tables/UnitTables.h"

Chorus::Chorus(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Chorus);
}
