#pragma once

#include "units/X7Effect.h"

#include <dsp/wzParameterType.h>

class DeEsser : public X7Effect
{
public:
    // The detector's fixed time constants, read when the unit takes the stream's rate; they
    // are not parameters.
    static const wzParameterTypeExp AttackTime;  // 0.00001..0.1 s
    static const wzParameterTypeExp ReleaseTime; // 0.001..1 s

    explicit DeEsser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
