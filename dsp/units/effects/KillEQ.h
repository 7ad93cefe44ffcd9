#pragma once

#include "units/X7Effect.h"

class KillEQ : public X7Effect
{
public:
    explicit KillEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
