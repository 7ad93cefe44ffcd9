#pragma once

#include <dsp/wzDSP.h>

class Stretcher : public wzDSP
{
public:
    explicit Stretcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
