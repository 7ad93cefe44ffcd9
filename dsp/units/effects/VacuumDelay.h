#pragma once

#include "units/X7Effect.h"

class VacuumDelay : public X7Effect
{
public:
    explicit VacuumDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
