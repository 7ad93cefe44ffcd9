#pragma once

#include "units/X7Effect.h"

class VintagePhaser : public X7Effect
{
public:
    explicit VintagePhaser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
