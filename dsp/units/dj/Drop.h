#pragma once

#include "units/X7Effect.h"

class Drop : public X7Effect
{
public:
    explicit Drop(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
