#pragma once

#include "units/X7Effect.h"

class GraphicEQ : public X7Effect
{
public:
    explicit GraphicEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
