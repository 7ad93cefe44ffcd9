#pragma once

#include "units/X7Effect.h"

class Vinyl : public X7Effect
{
public:
    explicit Vinyl(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
