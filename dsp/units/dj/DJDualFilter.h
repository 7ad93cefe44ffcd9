#pragma once

#include "units/X7Effect.h"

class DJDualFilter : public X7Effect
{
public:
    explicit DJDualFilter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
