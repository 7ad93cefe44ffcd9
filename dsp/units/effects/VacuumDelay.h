#pragma once

#include "units/X7Effect.h"

#include <dsp/wzParameterType.h>

class VacuumDelay : public X7Effect
{
public:
    // What the delay row reads as while synced: loop lengths, the echo interval half of each.
    static const wzParameterTypeString Divisions;

    explicit VacuumDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
