#pragma once

#include <atomic>

// The modifiers whose behaviour a later step completes. Each carries its id and the hooks
// through which the stack tells it of jumps, grid changes and new sources, with the state those
// hooks and the track deck read; none of them moves the position yet.

#include "OtherStackListener.h"
#include "PositionModifierBase.h"
#include "deck/events/DeckEvents.h"

#include "refcount/Refcounted.h"

#include <memory>

class BeatGrid;
class ElastiqueFader;
class PlayDirectionObserver;

// While slip mode is not in action the slip position follows the play position.
class SlipModeModifier : public PositionModifierBase
{
public:
    explicit SlipModeModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::SlipMode)
    {
    }
    void process(double& position) override
    {
        if (!m_inAction)
            m_slipPosition = position;
    }
    void reset() override { m_slipPosition = 0.0; }
    // The relative jump of moveBy.
    void onMove(const double& delta, const PositionModifierBase& source);
    // The absolute jump of jumpBy.
    void onJump(const double& target, const PositionModifierBase& source);

    double slipPosition() const { return m_slipPosition; }
    bool isSlipOn() const { return m_slipOn; }
    bool isInAction() const { return m_inAction; }
    // The shadow playback stands still.
    bool shadowStandsStill() const { return true; }

private:
    double m_slipPosition = 0.0;
    bool m_slipOn = false;
    bool m_inAction = false;
};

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

class QuickCueModifier : public PositionModifierBase, public DeferredJumpAspect
{
public:
    explicit QuickCueModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::QuickCue)
    {
    }
    void process(double&) override {}
};

class SlicerModifier : public PositionModifierBase
{
public:
    explicit SlicerModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Slicer) {}
    void process(double&) override {}
};

class LoopRollModifier : public PositionModifierBase
{
public:
    explicit LoopRollModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::LoopRoll)
    {
    }
    void process(double&) override {}
    // The jumpBy hook: a cue or quick-cue jump moves an active roll to start at the target.
    void onStackJump(const double& target, const PositionModifierBase& source);
    const veyDj::LoopRollRegion& region() const { return m_region; }
    bool isActive() const { return m_region.active; }

private:
    veyDj::LoopRollRegion m_region;
};

class LoopModifier : public PositionModifierBase, public DeferredJumpAspect
{
public:
    explicit LoopModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Loop) {}
    void process(double&) override {}
    void onJump(const double& delta, const PositionModifierBase& source);
    // The grid changed: the loop keeps its place in the audio.
    void moveToBeatGrid(const BeatGrid& newGrid, const BeatGrid& oldGrid);
    const veyDj::LoopRegion& deckLoop() const { return m_loop; }

private:
    veyDj::LoopRegion m_loop;
};

class CueModifier : public PositionModifierBase
{
public:
    explicit CueModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Cue) {}
    void process(double&) override {}
};

class SyncModifier : public PositionModifierBase, public OtherStackListener
{
public:
    SyncModifier(PositionModifierStack& stack, int32_t deckCount);
    ~SyncModifier() override = default;
    void process(double&) override {}
    void onJump(const double& delta, const PositionModifierBase& source);
    // The beat position the sync group sees of this deck.
    double deckSyncBeatPosition() const;
};

class ScratchModifier : public PositionModifierBase
{
public:
    explicit ScratchModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Scratch)
    {
    }
    void process(double&) override {}
    void setJumpTarget(const double& target) { m_jumpTarget = target; }
    // One table of platter angle increments per block, consumed one entry per frame.
    void setScratchTable(const double* increments, int count)
    {
        m_tableIndex = 0;
        m_table = increments;
        m_tableCount = count;
    }

private:
    double m_jumpTarget = 0.0;
    const double* m_table = nullptr;
    int m_tableIndex = 0;
    int m_tableCount = 0;
};

class SeekModifier : public PositionModifierBase
{
public:
    explicit SeekModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Seek) {}
    void process(double&) override {}
};

class TimeStretchingModifier : public PositionModifierBase
{
public:
    explicit TimeStretchingModifier(PositionModifierStack& stack);
    ~TimeStretchingModifier() override;
    void process(double&) override {}
    // Reports the stretcher's audio-thread errors, which are only counted there.
    void idle() override;
    // A new source: take the reader's stretcher and start over.
    void setSource(const std::shared_ptr<ElastiqueFader>& fader);
    void onJump(const double& target);
    PlayDirectionObserver& directionObserver() const { return *m_directionObserver; }

private:
    vey::refptr<PlayDirectionObserver> m_directionObserver;
    std::shared_ptr<ElastiqueFader> m_fader;
};

class RampDownModifier : public PositionModifierBase
{
public:
    explicit RampDownModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::RampDown)
    {
    }
    void process(double&) override {}
    void onJump(const double& target, const PositionModifierBase& source);
    bool isInRampDown() const { return m_inRampDown; }

private:
    double m_target = 0.0;
    bool m_inRampDown = false;
};
