#pragma once

#include "units/X7Effect.h"

class Vocoder : public X7Effect
{
public:
    explicit Vocoder(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
