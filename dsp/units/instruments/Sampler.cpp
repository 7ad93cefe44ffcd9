#include "Sampler.h"

#include "tables/UnitTables.h"

Sampler::Sampler(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Synth(parent, streamInfo, UnitTables::Sampler)
{
}
