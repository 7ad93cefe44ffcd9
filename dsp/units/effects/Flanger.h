#pragma once

#include "units/X7Effect.h"

class Flanger : public X7Effect
{
public:
    explicit Flanger(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
