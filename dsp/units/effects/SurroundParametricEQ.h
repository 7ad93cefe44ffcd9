#pragma once

#include "units/X7Effect.h"

class SurroundParametricEQ : public X7Effect
{
public:
    explicit SurroundParametricEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
