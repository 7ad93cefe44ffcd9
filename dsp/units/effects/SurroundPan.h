#pragma once

#include "units/X7Effect.h"

class SurroundPan : public X7Effect
{
public:
    explicit SurroundPan(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
