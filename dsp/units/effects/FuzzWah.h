#pragma once

#include "units/X7Effect.h"

class FuzzWah : public X7Effect
{
public:
    explicit FuzzWah(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
