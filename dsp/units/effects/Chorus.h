#pragma once

#include "units/X7Effect.h"

class Chorus : public X7Effect
{
public:
    explicit Chorus(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
