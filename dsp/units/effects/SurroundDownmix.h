#pragma once

#include "units/X7Effect.h"

class SurroundDownmix : public X7Effect
{
public:
    explicit SurroundDownmix(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
