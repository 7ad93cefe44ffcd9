#pragma once

#include "units/X7Effect.h"

class Dyn3Compressor : public X7Effect
{
public:
    explicit Dyn3Compressor(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
