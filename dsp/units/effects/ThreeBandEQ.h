#pragma once

#include "units/X7Effect.h"

class ThreeBandEQ : public X7Effect
{
public:
    explicit ThreeBandEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
