#pragma once

#include "units/X7Effect.h"

class GrainCloud : public X7Effect
{
public:
    explicit GrainCloud(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
