#include "AudioInputSynth.h"

#include "tables/UnitTables.h"

AudioInputSynth::AudioInputSynth(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AudioInputSynth);
}
