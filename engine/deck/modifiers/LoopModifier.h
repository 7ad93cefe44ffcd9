#pragma once

#include "engine/deck/modifiers/DeferredJumpAspect.h"
#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/events/DeckEvents.h"

#include "core/refcount/Refcounted.h"

class BeatGrid;
class PlayDirectionObserver;

// The deck loop: made, resized, moved and switched by loop requests from the control side, and
// enforced once per output frame by wrapping the position that runs past the loop's far edge
// back by exactly the loop's length. Each request gets the resulting loop written back, so the
// control side always shows what plays. Audio thread only; nothing here allocates or throws.
class LoopModifier : public PositionModifierBase, public DeferredJumpAspect
{
public:
    explicit LoopModifier(PositionModifierStack& stack);
    ~LoopModifier() override;

    void process(double& position) override;
    bool passesRun(double low, double high) const override;
    void reset() override;

    // DeferredJumpAspect
    void onStackJump(const double& delta, const PositionModifierBase& source) override;
    bool mayJumpNow(const Event&) override { return true; }
    void onDeferredJumpCancelled() override;

    // The grid changed under the loop: it keeps its place in the audio.
    void onBeatGridChanged(const BeatGrid& newGrid, const BeatGrid& oldGrid);

    const veyDj::LoopRegion& deckLoop() const { return m_loop; }
    bool isEnabled() const { return m_enabled; }
    bool isGridAnalysed() const { return m_gridAnalysed; }

    void onCreateAutoLoop(const LoopEvents::CreateAutoLoop& event);
    void onChangeAutoLoopLength(const LoopEvents::ChangeAutoLoopLength& event);
    void onCreateLoopAt(const LoopEvents::CreateLoopAt& event);
    void onChangeAutoLoop(const LoopEvents::ChangeAutoLoop& event);
    void onEnable(const LoopEvents::Enable& event);
    void onEnableClosest(const LoopEvents::EnableClosest& event);
    void onDisable(const LoopEvents::Disable& event);
    void onDelete(const LoopEvents::Delete& event);
    void onDeleteLoopOut(const LoopEvents::DeleteLoopOut& event);
    void onSetLoopIn(const LoopEvents::SetLoopIn& event);
    void onSetLoopOut(const LoopEvents::SetLoopOut& event);
    void onHalveLoop(const LoopEvents::HalveLoop& event);
    void onDoubleLoop(const LoopEvents::DoubleLoop& event);
    void onHalveAutoLoop(const LoopEvents::HalveAutoLoop& event);
    void onDoubleAutoLoop(const LoopEvents::DoubleAutoLoop& event);
    void onShiftLeft(const LoopEvents::ShiftLeft& event);
    void onShiftRight(const LoopEvents::ShiftRight& event);
    void onReloop(const LoopEvents::Reloop& event);
    void onLoopDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event) { m_playing = event.value; }
    void onLoopRollActive(const LoopRollEvents::ActiveChanged& event) { m_loopRollActive = event.value; }
    void onSeekStart(const SeekEvents::SeekStart&) { m_seeking = true; }
    void onSeekStop(const SeekEvents::SeekStop&) { m_seeking = false; }
    void onSlicerActivate(const SlicerEvents::Activate&);
    void onSlicerDeactivate(const SlicerEvents::Deactivate&);
    void onAnalyzed(const BeatGridEvents::Analyzed&) { m_gridAnalysed = true; }

private:
    int direction() const;
    int effectiveDirection() const;
    double position() const;
    void moveTo(double target);
    void moveBy(double delta);
    // Boundaries that the region accepts without throwing.
    bool setLoop(double start, double end);
    void updateActive();
    void publishLoop(const LoopEvents::LoopAspect& request);
    void sendLoopChanged();
    void enableRegion(double start, double end, const LoopEvents::LoopAspect& request);
    enum class JumpMode
    {
        None,
        AtOnce,
        Deferred,
    };
    // Makes the region the loop and, by the mode, jumps into it when the position lies outside.
    void createAt(veyDj::LoopRegion& region, const Event* request, JumpMode mode);
    void halveOrDouble(double target, bool halve, bool autoTolerance, const Acceptable& request,
                       const LoopEvents::LoopAspect& aspect);
    void shortenTo(double length);
    void lengthenTo(double length);
    void shift(bool right, const Acceptable& request, const LoopEvents::LoopAspect& aspect);
    void shiftBy(double distance);
    bool isWithinTrack(double beat) const;
    double firstBeat() const;
    double lastBeat() const;

    veyDj::LoopRegion m_loop;
    vey::refptr<PlayDirectionObserver> m_directionObserver;
    bool m_playing = false;
    bool m_loopRollActive = false;
    bool m_seeking = false;
    bool m_slicerActive = false;
    bool m_enabled = false;
    bool m_gridAnalysed = false;
};
