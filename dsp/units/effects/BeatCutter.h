#pragma once

#include "units/X7Effect.h"

class BeatCutter : public X7Effect
{
public:
    explicit BeatCutter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
