#pragma once

#include "dsp/units/effects/MultiTapDelay.h"

// The five-tap delay laid out for surround: each tap's Rear amount moves it from the front
// pair to the rear pair. It reads and writes L, R, Ls, Rs, C and always hands on a
// five-channel block.
class MultiTapSurround : public MultiTapDelay
{
public:
    explicit MultiTapSurround(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
