#pragma once

#include "DeferredJumpAspect.h"
#include "PositionModifierBase.h"

class QuickCueModifier : public PositionModifierBase, public DeferredJumpAspect
{
public:
    explicit QuickCueModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::QuickCue), DeferredJumpAspect(stack)
    {
    }
    void process(double&) override {}
    bool mayJumpNow(const Event&) override { return true; }
};

class CueModifier : public PositionModifierBase
{
public:
    explicit CueModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Cue) {}
    void process(double&) override {}
};
