#pragma once

#include "units/X7MidiPart.h"

class ControllerToNote : public X7MidiPart
{
public:
    explicit ControllerToNote(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
