#pragma once

#include "units/X7Effect.h"

class TapeDelay : public X7Effect
{
public:
    explicit TapeDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
