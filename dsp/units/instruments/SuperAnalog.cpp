#include "SuperAnalog.h"

#include "tables/UnitTables.h"

SuperAnalog::SuperAnalog(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Synth(parent, streamInfo, UnitTables::SuperAnalog)
{
}
