#pragma once

#include "engine/deck/events/DeckEvents.h"

#include <atomic>

class PositionModifierBase;
class PositionModifierStack;

// The phase-keeping jump of the quick-cue and loop modifiers: a requested jump either waits
// until the play position reaches the destination's phase on the quantize grid, or lands
// shifted by the phase difference. The owner fires an armed jump from its per-frame step.
// Audio thread only, apart from the divisor.
class DeferredJumpAspect
{
public:
    explicit DeferredJumpAspect(PositionModifierStack& stack);
    DeferredJumpAspect(const DeferredJumpAspect&) = delete;
    DeferredJumpAspect& operator=(const DeferredJumpAspect&) = delete;

    // Every jump through the stack: a loop wrap moves the pending jump with it; any other
    // source cancels it.
    virtual void onStackJump(const double& delta, const PositionModifierBase& source);
    // Asked on a stopped deck: true lets the owner jump at once.
    virtual bool mayJumpNow(const Event& event);
    virtual void onDeferredJumpCancelled() {}

    // True when a jump to `destination` is armed and the owner must not jump now.
    bool scheduleJump(const Event& event, double destination);
    void cancelDeferredJump();

    bool isPending() const { return m_pending; }
    double jumpAt() const { return m_jumpAt; }
    double jumpTo() const { return m_jumpTo; }
    // The largest wait is the grid step divided by this; written by the deck control on the
    // main thread.
    double divisor() const { return m_divisor.load(std::memory_order_relaxed); }
    void setDivisor(double divisor) { m_divisor.store(divisor, std::memory_order_relaxed); }

    void onDeckScratchStart(const ScratchEvents::Start&);
    void onDeckScratchStop(const ScratchEvents::Stop&) { m_scratching = false; }
    void onDeckSlipModePause(const SlipModeEvents::SlipModePause& event);
    void onDeckPlay(const PlaybackEvents::Play&) { m_deckPlaying = true; }
    void onDeckStop(const PlaybackEvents::Stop&) { stopped(); }
    void onDeckStopImmediately(const PlaybackEvents::StopImmediately&) { stopped(); }
    void onDeckDirectionChange(const PlaybackEvents::DirectionChange& event);

protected:
    // Owners destroy the aspect with themselves; it is never deleted through this type.
    ~DeferredJumpAspect();
    // What a new track starts with; the divisor stays.
    void resetAspect();
    // Clears the armed jump without telling the owner, for the owner's own firing.
    void clearPending() { m_pending = false; }
    int32_t aspectDirection() const { return m_deckDirection; }

private:
    void stopped();

    PositionModifierStack& m_aspectStack;
    int32_t m_deckDirection = 0;
    double m_jumpAt = 0.0;
    double m_jumpTo = 0.0;
    bool m_pending = false;
    bool m_scratching = false;
    bool m_slipPaused = false;
    bool m_deckPlaying = false;
    std::atomic<double> m_divisor{2.0};
};
