#pragma once

#include <dsp/wzDSP.h>

class DJStretcher : public wzDSP
{
public:
    explicit DJStretcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
