#pragma once

#include <dsp/wzDSP.h>

class SlicePlayer : public wzDSP
{
public:
    explicit SlicePlayer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
