#pragma once

#include "units/X7MidiPart.h"

class PhrasePlayer : public X7MidiPartArp
{
public:
    explicit PhrasePlayer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
