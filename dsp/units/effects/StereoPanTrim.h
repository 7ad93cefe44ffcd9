#pragma once

#include "units/X7Effect.h"

class StereoPanTrim : public X7Effect
{
public:
    explicit StereoPanTrim(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
