#pragma once

#include <dsp/wzDSP.h>

class Preview : public wzDSP
{
public:
    explicit Preview(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
