#pragma once

#include "units/X7Effect.h"

class RotarySpeaker : public X7Effect
{
public:
    explicit RotarySpeaker(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
