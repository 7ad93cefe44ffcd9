#pragma once

#include "units/X7MidiPart.h"

class LoopAutomator : public X7MidiPartArp
{
public:
    explicit LoopAutomator(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
