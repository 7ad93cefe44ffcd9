#pragma once

#include "units/X7Effect.h"

class DeEsser : public X7Effect
{
public:
    explicit DeEsser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
