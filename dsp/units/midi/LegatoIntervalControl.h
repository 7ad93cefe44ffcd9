#pragma once

#include "units/X7MidiPart.h"

class LegatoIntervalControl : public X7MidiPart
{
public:
    explicit LegatoIntervalControl(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
