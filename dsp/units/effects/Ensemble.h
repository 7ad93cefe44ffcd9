#pragma once

#include "units/X7Effect.h"

class Ensemble : public X7Effect
{
public:
    explicit Ensemble(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
