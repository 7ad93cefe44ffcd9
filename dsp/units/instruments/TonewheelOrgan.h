#pragma once

#include <dsp/wzDSP.h>

class TonewheelOrgan : public wzDSP
{
public:
    explicit TonewheelOrgan(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
