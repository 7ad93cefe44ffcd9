#include "AmpSimulator.h"

#include "tables/UnitTables.h"

AmpSimulator::AmpSimulator(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AmpSimulator);
}
