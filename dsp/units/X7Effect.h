#pragma once

#include <dsp/wzDSP.h>

// Second base of every effect; surround-aware effects are reached through it.
class X7Surround
{
public:
    virtual ~X7Surround() = default;
};

// The common base of the patch engine's effect units. Its constructor runs before the unit
// installs its table.
class X7Effect : public wzDSP, public X7Surround
{
public:
    X7Effect(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo) {}
};
