#pragma once

#include "units/X7Effect.h"

class AmpSimulator : public X7Effect
{
public:
    explicit AmpSimulator(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
