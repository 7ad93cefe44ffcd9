#pragma once

#include "units/X7Effect.h"

class VintageTremolo : public X7Effect
{
public:
    explicit VintageTremolo(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
