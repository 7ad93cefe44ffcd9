#pragma once

#include "units/X7Effect.h"

class Distortion : public X7Effect
{
public:
    explicit Distortion(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
