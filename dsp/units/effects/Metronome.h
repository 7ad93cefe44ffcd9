#pragma once

#include "units/X7Effect.h"

class Metronome : public X7Effect
{
public:
    explicit Metronome(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
