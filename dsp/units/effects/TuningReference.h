#pragma once

#include "units/X7Effect.h"

class TuningReference : public X7Effect
{
public:
    explicit TuningReference(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
