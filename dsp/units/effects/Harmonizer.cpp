#include "Harmonizer.h"

#include "tables/UnitTables.h"

Harmonizer::Harmonizer(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Harmonizer);
}
