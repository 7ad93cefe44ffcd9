#pragma once

#include "units/X7MidiPart.h"

class SimpleDrumSequencer : public X7MidiPartArp
{
public:
    explicit SimpleDrumSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
