#pragma once

#include "units/X7MidiPart.h"

class Arpeggiator : public X7MidiPart
{
public:
    explicit Arpeggiator(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
