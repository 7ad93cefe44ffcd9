#pragma once

#include "units/X7MidiPart.h"

class BPCSequencer : public X7MidiPartArp
{
public:
    explicit BPCSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
