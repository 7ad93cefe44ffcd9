#pragma once

#include "units/X7Effect.h"

class MultiTapSurround : public X7Effect
{
public:
    explicit MultiTapSurround(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
