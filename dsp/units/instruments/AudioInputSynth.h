#pragma once

#include <dsp/wzDSP.h>

class AudioInputSynth : public wzDSP
{
public:
    explicit AudioInputSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
