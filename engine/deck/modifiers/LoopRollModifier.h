#pragma once

#include "PositionModifierBase.h"
#include "deck/events/DeckEvents.h"

class LoopRollModifier : public PositionModifierBase
{
public:
    explicit LoopRollModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::LoopRoll)
    {
    }
    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
    // The jumpBy hook: a cue or quick-cue jump moves an active roll to start at the target.
    void onStackJump(const double& target, const PositionModifierBase& source);
    const veyDj::LoopRollRegion& region() const { return m_region; }
    bool isActive() const { return m_region.active; }

private:
    veyDj::LoopRollRegion m_region;
};
