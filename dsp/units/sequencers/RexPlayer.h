#pragma once

#include "units/X7MidiPart.h"

class RexPlayer : public X7MidiPartArp
{
public:
    explicit RexPlayer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
