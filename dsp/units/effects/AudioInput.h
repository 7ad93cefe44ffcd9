#pragma once

#include "units/X7Effect.h"

class AudioInput : public X7Effect
{
public:
    explicit AudioInput(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
