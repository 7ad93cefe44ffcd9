#pragma once

#include "units/X7Effect.h"

class MultiTapDelay : public X7Effect
{
public:
    explicit MultiTapDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
