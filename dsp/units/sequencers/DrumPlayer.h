#pragma once

#include "units/X7MidiPart.h"

class DrumPlayer : public X7MidiPartArp
{
public:
    explicit DrumPlayer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
