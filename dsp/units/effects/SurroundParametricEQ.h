#pragma once

#include "dsp/units/effects/ParametricEQ.h"

// The six-band equaliser on channels 0..4 (left, right, the surround pair, centre) with one
// set of settings; channel 5 and above are neither read nor written.
class SurroundParametricEQ : public ParametricEQ
{
public:
    explicit SurroundParametricEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
