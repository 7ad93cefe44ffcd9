#pragma once

#include "units/X7Effect.h"

class TalkBox : public X7Effect
{
public:
    explicit TalkBox(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
