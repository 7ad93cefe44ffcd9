#pragma once

#include "units/X7Effect.h"

class VintageFlanger : public X7Effect
{
public:
    explicit VintageFlanger(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
