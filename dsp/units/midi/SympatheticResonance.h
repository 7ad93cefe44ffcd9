#pragma once

#include "units/X7MidiPart.h"

class SympatheticResonance : public X7MidiPart
{
public:
    explicit SympatheticResonance(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
