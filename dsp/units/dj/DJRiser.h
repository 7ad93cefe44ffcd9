#pragma once

#include "units/X7MidiPart.h"

class DJRiser : public X7MidiPart
{
public:
    explicit DJRiser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
