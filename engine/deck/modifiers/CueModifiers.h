#pragma once

#include "DeferredJumpAspect.h"
#include "PositionModifierBase.h"

class QuickCueModifier : public PositionModifierBase, public DeferredJumpAspect
{
public:
    explicit QuickCueModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::QuickCue)
    {
    }
    void process(double&) override {}
};

class CueModifier : public PositionModifierBase
{
public:
    explicit CueModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Cue) {}
    void process(double&) override {}
};
