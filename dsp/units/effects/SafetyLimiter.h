#pragma once

#include "units/X7Effect.h"

class SafetyLimiter : public X7Effect
{
public:
    explicit SafetyLimiter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
