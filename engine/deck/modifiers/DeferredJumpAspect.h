#pragma once

#include "deck/events/DeckEvents.h"

#include <atomic>
#include <cstdint>

class PositionModifierBase;
class PositionModifierStack;

// The phase-keeping jump of the quick-cue and loop modifiers: a requested jump either waits
// until the play position reaches the destination's phase within the quantize grid, or is
// shifted so that it lands in phase at once. The owner fires an armed jump from its per-frame
// step, with the slip position as the clock. Audio thread only, except the divisor.
class DeferredJumpAspect
{
public:
    explicit DeferredJumpAspect(PositionModifierStack& stack);
    DeferredJumpAspect(const DeferredJumpAspect&) = delete;
    DeferredJumpAspect& operator=(const DeferredJumpAspect&) = delete;

    // Every jump through the stack: a loop wrap moves the pending jump with it; any other
    // causer cancels it.
    virtual void onStackJump(const double& delta, const PositionModifierBase& source);
    // Whether a stopped deck may jump at once instead of waiting.
    virtual bool mayJumpNow(const Event& request) = 0;
    // A pending jump was dropped (not fired).
    virtual void onDeferredJumpCancelled() {}

    // True: a jump to `destination` is armed and the owner must not jump now.
    bool scheduleJump(const Event& request, double destination);
    void cancelDeferredJump();

    bool isPending() const { return m_pending; }
    double jumpAt() const { return m_jumpAt; }
    double jumpTo() const { return m_jumpTo; }
    // The largest wait is the grid step divided by it. Written by the deck control on the main
    // thread.
    double divisor() const { return m_divisor.load(std::memory_order_relaxed); }
    void setDivisor(double divisor) { m_divisor.store(divisor, std::memory_order_relaxed); }

    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onSlipModePause(const SlipModeEvents::SlipModePause& event);
    void onPlay(const PlaybackEvents::Play&);
    void onStop(const PlaybackEvents::Stop&);
    void onStopImmediately(const PlaybackEvents::StopImmediately&);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    // A new track: nothing armed survives it.
    void onStackStart(const StackEvents::Start&);

protected:
    ~DeferredJumpAspect();
    // Drops a pending jump, telling the owner.
    void dropPending();

    PositionModifierStack& m_jumpStack;
    int32_t m_direction = 0;
    double m_jumpAt = 0.0;
    double m_jumpTo = 0.0;
    bool m_pending = false;
    bool m_scratching = false;
    bool m_slipPaused = false;
    bool m_jumpPlaying = false;

private:
    std::atomic<double> m_divisor{2.0};
};
