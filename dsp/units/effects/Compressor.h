#pragma once

#include "units/X7Effect.h"

class Compressor : public X7Effect
{
public:
    explicit Compressor(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
