#pragma once

#include "units/X7Effect.h"

class DynamicDelay : public X7Effect
{
public:
    explicit DynamicDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
