#pragma once

#include "units/X7MidiPart.h"

class AlternationControl : public X7MidiPart
{
public:
    explicit AlternationControl(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
