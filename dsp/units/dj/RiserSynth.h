#pragma once

#include <dsp/wzDSP.h>

class RiserSynth : public wzDSP
{
public:
    explicit RiserSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
