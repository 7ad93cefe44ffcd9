#pragma once

#include "units/X7Effect.h"

class Decimator : public X7Effect
{
public:
    explicit Decimator(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
