#pragma once

#include <dsp/framework/wzDSP.h>

// The plain part of a patch: a node without sound or parameters that groups child parts. The
// block passes through in place; a sounding input marks the output as sounding.
class X7Part : public wzDSP
{
public:
    explicit X7Part(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
};
