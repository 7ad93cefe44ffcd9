#include "DeEsser.h"

#include "tables/UnitTables.h"

const wzParameterTypeExp DeEsser::AttackTime("s", nullptr, 0.00001f, 0.1f);
const wzParameterTypeExp DeEsser::ReleaseTime("s", nullptr, 0.001f, 1.0f);

DeEsser::DeEsser(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DeEsser);
}
