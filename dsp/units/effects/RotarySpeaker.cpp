#include "RotarySpeaker.h"

#include "tables/UnitTables.h"

RotarySpeaker::RotarySpeaker(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::RotarySpeaker);
}
