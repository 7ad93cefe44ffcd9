#include "AudioInput.h"

#include "tables/UnitTables.h"

AudioInput::AudioInput(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AudioInput);
}
