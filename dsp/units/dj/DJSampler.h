#pragma once

#include "units/X7MidiPart.h"

class DJSampler : public X7MidiPart
{
public:
    explicit DJSampler(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
