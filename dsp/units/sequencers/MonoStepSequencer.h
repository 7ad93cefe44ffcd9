#pragma once

#include "units/X7MidiPart.h"

class MonoStepSequencer : public X7MidiPartArp
{
public:
    explicit MonoStepSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
