#pragma once

#include "units/X7MidiPart.h"

class SustainResonance : public X7MidiPart
{
public:
    explicit SustainResonance(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
