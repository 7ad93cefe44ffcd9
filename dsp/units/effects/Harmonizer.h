#pragma once

#include "units/X7Effect.h"

class Harmonizer : public X7Effect
{
public:
    explicit Harmonizer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
