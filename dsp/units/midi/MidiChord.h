#pragma once

#include "units/X7MidiPart.h"

class MidiChord : public X7MidiPart
{
public:
    explicit MidiChord(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
