#pragma once

#include "units/X7MidiPart.h"

class FilterGroup : public X7MidiPart
{
public:
    explicit FilterGroup(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
