#pragma once

#include "units/X7Effect.h"

class FilterTapDelay : public X7Effect
{
public:
    explicit FilterTapDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
