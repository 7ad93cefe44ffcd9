#pragma once

#include <dsp/wzDSP.h>

class AnaloguePoly : public wzDSP
{
public:
    explicit AnaloguePoly(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
