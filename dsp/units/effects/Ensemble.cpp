#include "Ensemble.h"

#include "tables/UnitTables.h"

Ensemble::Ensemble(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Ensemble);
}
