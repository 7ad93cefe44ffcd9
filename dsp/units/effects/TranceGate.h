#pragma once

#include "units/X7Effect.h"

class TranceGate : public X7Effect
{
public:
    explicit TranceGate(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
