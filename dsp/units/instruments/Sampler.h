#pragma once

#include "units/X7Synth.h"

class Sampler : public X7Synth
{
public:
    explicit Sampler(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
