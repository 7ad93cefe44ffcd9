/*
 * Declares two modifiers that work through events: their handlers ask the stack to move or record
 * a beat jump, and their per-frame step does nothing.
 */
#pragma once

#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/modifiers/PositionModifierBase.h"

// Absolute jumps, and beat jumps that add up until the track deck finds the destination
// pre-buffered and makes the jump.
class JumpModifier : public PositionModifierBase
{
public:
    explicit JumpModifier(PositionModifierStack& stack);
    ~JumpModifier() override;

    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
    bool stepsFrames() const override { return false; }
    void reset() override;

    // Kept apart from the sum, because a sum of 0 can still be a request waiting to be cleared.
    bool beatJumpPending() const { return m_beatJumpPending; }
    double beatsToJump() const { return m_beatsToJump; }
    // For whoever makes the jump: flag and sum are cleared together, or the old beats would be
    // added to the next request.
    void clearBeatJump()
    {
        m_beatJumpPending = false;
        m_beatsToJump = 0.0;
    }
    // Holds the value of the last TransportRunningChanged event, or false after reset().
    bool transportRunning() const { return m_transportRunning; }

    void onJump(const JumpEvents::Jump& event);
    void onJumpByBeats(const JumpEvents::JumpByBeats& event);
    void onTransportRunning(const SyncEvents::TransportRunningChanged& event)
    {
        m_transportRunning = event.value;
    }

private:
    bool m_transportRunning = false;
    bool m_beatJumpPending = false;
    double m_beatsToJump = 0.0;
};

// The jump to a position taken from another deck.
class InstantDoubleModifier : public PositionModifierBase
{
public:
    explicit InstantDoubleModifier(PositionModifierStack& stack);
    ~InstantDoubleModifier() override;

    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
    bool stepsFrames() const override { return false; }
    void onJump(const InstantDoubleEvents::Jump& event);
};
