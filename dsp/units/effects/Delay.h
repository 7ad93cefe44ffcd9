#pragma once

#include "units/X7Effect.h"

class Delay : public X7Effect
{
public:
    explicit Delay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
