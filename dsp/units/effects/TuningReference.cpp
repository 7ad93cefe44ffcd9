#include "TuningReference.h"

#include "tables/UnitTables.h"

TuningReference::TuningReference(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TuningReference);
}
