#pragma once

#include "units/X7Effect.h"

class Maximizer : public X7Effect
{
public:
    explicit Maximizer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
