#pragma once

#include "units/X7Effect.h"

class TubeDrive : public X7Effect
{
public:
    explicit TubeDrive(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
