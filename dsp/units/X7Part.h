#pragma once

#include <dsp/wzDSP.h>

// The plain part of a patch: a node without sound or parameters that groups child parts.
class X7Part : public wzDSP
{
public:
    explicit X7Part(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
