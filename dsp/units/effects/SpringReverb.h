#pragma once

#include "units/X7Effect.h"

class SpringReverb : public X7Effect
{
public:
    explicit SpringReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
