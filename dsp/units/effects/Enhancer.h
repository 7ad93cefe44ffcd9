#pragma once

#include "units/X7Effect.h"

class Enhancer : public X7Effect
{
public:
    explicit Enhancer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
