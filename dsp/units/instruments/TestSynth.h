#pragma once

#include <dsp/wzDSP.h>

class TestSynth : public wzDSP
{
public:
    explicit TestSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
