#pragma once

#include "units/X7Effect.h"

class Spectral : public X7Effect
{
public:
    explicit Spectral(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
