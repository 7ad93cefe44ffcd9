#pragma once

#include "units/X7Effect.h"

class Pumper : public X7Effect
{
public:
    explicit Pumper(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
