#pragma once

#include "units/X7Effect.h"

class MultiChorus : public X7Effect
{
public:
    explicit MultiChorus(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
