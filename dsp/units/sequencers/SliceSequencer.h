#pragma once

#include "units/X7MidiPart.h"

class SliceSequencer : public X7MidiPartArp
{
public:
    explicit SliceSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
