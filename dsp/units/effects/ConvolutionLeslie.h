#pragma once

#include "units/X7Effect.h"

class ConvolutionLeslie : public X7Effect
{
public:
    explicit ConvolutionLeslie(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
