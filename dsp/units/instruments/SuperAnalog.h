#pragma once

#include "units/X7Synth.h"

class SuperAnalog : public X7Synth
{
public:
    explicit SuperAnalog(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
