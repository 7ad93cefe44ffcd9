#pragma once

#include "units/X7Effect.h"

class SurroundReverb : public X7Effect
{
public:
    explicit SurroundReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
