#include "AudioRecorder.h"

#include "tables/UnitTables.h"

AudioRecorder::AudioRecorder(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AudioRecorder);
}
