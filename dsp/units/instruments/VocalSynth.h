#pragma once

#include "units/X7MidiPart.h"

class VocalSynth : public X7MidiPart
{
public:
    explicit VocalSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
