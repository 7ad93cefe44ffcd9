#pragma once

#include "PositionModifierBase.h"

class SlicerModifier : public PositionModifierBase
{
public:
    explicit SlicerModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Slicer) {}
    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
};
