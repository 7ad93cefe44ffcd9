#pragma once

#include "units/X7Effect.h"

class FrequencyShifter : public X7Effect
{
public:
    explicit FrequencyShifter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
