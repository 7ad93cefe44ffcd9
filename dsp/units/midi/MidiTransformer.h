#pragma once

#include "units/X7MidiPart.h"

class MidiTransformer : public X7MidiPart
{
public:
    explicit MidiTransformer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
