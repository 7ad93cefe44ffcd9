#pragma once

#include <dsp/wzDSP.h>

class FMSynth : public wzDSP
{
public:
    explicit FMSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
