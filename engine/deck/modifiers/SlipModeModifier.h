#pragma once

#include <atomic>

#include "engine/deck/modifiers/LoopRegion.h"
#include "engine/deck/modifiers/PlaybackModifier.h"

// The slip position: where the deck would play had the running performance action (a held
// cue, a scratch, a slip pause, a loop roll, a held slice, a flagged reverse) not happened. It
// moves at the playback speed during the action and follows the deck otherwise; when the
// action ends the deck jumps to it. Loop rolls, slices and flagged reverses are actions even
// with slip mode off, which is how they give the deck back to the track.
class SlipModeModifier : public PlaybackModifier
{
public:
    explicit SlipModeModifier(PositionModifierStack& stack);
    ~SlipModeModifier() override;

    void process(double& position) override;
    bool passesRun(double low, double high) const override;
    void passRun(double last) override;
    void idle() override;
    void reset() override;
    void setPlaying(const bool& on) override;
    void setSuspended(const bool& value) override;
    void updateSpeed() override;
    void directionChanged(const PlaybackEvents::DirectionChange& event) override;

    using PlaybackModifier::onJump;
    // The stack's full jump, landing at `target`.
    void onJump(const double& target, const PositionModifierBase& source);
    // The stack's relative move.
    void onMove(const double& delta, const PositionModifierBase& source);

    double slipPosition() const { return m_slipPosition; }
    bool isSlipOn() const { return m_slipOn.load(std::memory_order_relaxed); }
    bool isInAction() const { return m_inAction; }
    bool keepsRunning() const { return m_keepsRunning; }

    void onActiveChange(const SlipModeEvents::ActiveChangeEvent& event);
    void onLoopRollActive(const LoopRollEvents::ActiveChanged& event);
    void onCueState(const CueEvents::StateChanged& event);
    void onOffset(const SlipModeEvents::OffsetSlipModePosition& event);
    void onDeckLoopChanged(const LoopEvents::LoopChanged& event);
    void onSlicerLoopChanged(const SlicerEvents::LoopChanged& event);
    void onSliceLoopChanged(const SlicerEvents::ActiveSliceLoopChanged& event);
    void onSlicerDeactivate(const SlicerEvents::Deactivate&);
    void onReleaseCue(const CueEvents::ReleaseCue&) { endSlipPause(); }
    void onSlipModeEnd(const SlipModeEvents::SlipModeEnd& event);
    void onSlicerFixed(const SlicerEvents::Fixed& event) { m_slicerFixed = event.value; }

private:
    void updateInAction();
    void publishPause();
    void endSlipPause();
    void updateRegionStates();

    // Set on the audio side; the idle pass reads it for the slip position's pre-buffer.
    std::atomic<bool> m_slipOn{false};
    double m_slipPosition = 0.0;
    // Also read by the idle pass.
    std::atomic<bool> m_inAction{false};
    bool m_publishedInAction = false;
    double m_publishedBeat = 0.0;
    bool m_loopRollActive = false;
    bool m_sliceLoopActive = false;
    bool m_cueHeld = false;
    bool m_reverseAction = false;
    bool m_keepsRunning = false;
    bool m_publishedPause = false;
    veyDj::LoopRegion m_deckLoop;
    veyDj::LoopRegion m_slicerWindow;
    bool m_slicerFixed = true;
};
