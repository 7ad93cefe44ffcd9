#pragma once

#include "units/X7Effect.h"

class EconomyReverb : public X7Effect
{
public:
    explicit EconomyReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
