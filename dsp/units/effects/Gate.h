#pragma once

#include "units/X7Effect.h"

class Gate : public X7Effect
{
public:
    explicit Gate(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
