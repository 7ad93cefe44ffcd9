#pragma once

#include "units/X7Effect.h"

class ChannelRouter : public X7Effect
{
public:
    explicit ChannelRouter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
