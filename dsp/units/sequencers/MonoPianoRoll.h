#pragma once

#include "units/X7MidiPart.h"

class MonoPianoRoll : public X7MidiPartArp
{
public:
    explicit MonoPianoRoll(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
