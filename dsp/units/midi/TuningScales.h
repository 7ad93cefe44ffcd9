#pragma once

#include "units/X7MidiPart.h"

class TuningScales : public X7MidiPart
{
public:
    explicit TuningScales(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
