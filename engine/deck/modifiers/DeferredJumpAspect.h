#pragma once

#include <atomic>

class PositionModifierBase;

// The phase-keeping jump of the quick-cue and loop modifiers.
class DeferredJumpAspect
{
public:
    // Every jump through the stack: a loop wrap moves the pending jump with it; any other
    // source cancels it.
    void onStackJump(const double& delta, const PositionModifierBase& source);
    bool isPending() const { return m_pending; }
    // Quantize grid of deferred jumps in beats, written by the deck control on the main thread.
    double divisor() const { return m_divisor.load(std::memory_order_relaxed); }
    void setDivisor(double divisor) { m_divisor.store(divisor, std::memory_order_relaxed); }

private:
    std::atomic<double> m_divisor{2.0};
    double m_jumpAt = 0.0;
    bool m_pending = false;
};
