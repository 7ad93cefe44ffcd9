#pragma once

#include "units/X7Effect.h"

class VintageFilter : public X7Effect
{
public:
    explicit VintageFilter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
