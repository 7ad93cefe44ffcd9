#pragma once

#include "units/X7Effect.h"

class ParametricEQ : public X7Effect
{
public:
    explicit ParametricEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
