#pragma once

#include "units/X7Effect.h"

class NonLinearReverb : public X7Effect
{
public:
    explicit NonLinearReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
