#pragma once

#include "DeferredJumpAspect.h"
#include "PositionModifierBase.h"
#include "deck/events/DeckEvents.h"

class BeatGrid;

class LoopModifier : public PositionModifierBase, public DeferredJumpAspect
{
public:
    explicit LoopModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::Loop), DeferredJumpAspect(stack)
    {
    }
    void process(double&) override {}
    void onJump(const double& delta, const PositionModifierBase& source);
    // The grid changed: the loop keeps its place in the audio.
    void moveToBeatGrid(const BeatGrid& newGrid, const BeatGrid& oldGrid);
    const veyDj::LoopRegion& deckLoop() const { return m_loop; }

private:
    veyDj::LoopRegion m_loop;
};
