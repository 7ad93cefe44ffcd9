#pragma once

#include "units/X7MidiPart.h"

class PolyStepSequencer : public X7MidiPartArp
{
public:
    explicit PolyStepSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
