#include "SafetyLimiter.h"

#include "tables/UnitTables.h"

SafetyLimiter::SafetyLimiter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SafetyLimiter);
}
