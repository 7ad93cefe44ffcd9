#pragma once

#include <dsp/wzDSP.h>

class PhysicalModel : public wzDSP
{
public:
    explicit PhysicalModel(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
