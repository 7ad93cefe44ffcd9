#pragma once

#include "units/X7Effect.h"

class VintageChorus : public X7Effect
{
public:
    explicit VintageChorus(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
