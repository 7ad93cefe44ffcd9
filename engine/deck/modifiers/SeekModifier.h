#pragma once

#include "PositionModifierBase.h"

class SeekModifier : public PositionModifierBase
{
public:
    explicit SeekModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Seek) {}
    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
};
