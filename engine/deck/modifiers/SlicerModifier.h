#pragma once

#include "engine/deck/modifiers/LoopRegion.h"
#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/events/DeckEvents.h"

#include "core/refcount/Refcounted.h"

#include <atomic>

class PlayDirectionObserver;

// The slicer: an 8-beat window over the track cut into eight one-beat slices that the pads
// trigger; a held slice loops while the slip-mode modifier keeps the track's place, so the
// release gives the deck back to it. In moving mode the window moves on by 8 beats when
// playback passes its end; in fixed mode playback loops inside it.
class SlicerModifier : public PositionModifierBase
{
public:
    explicit SlicerModifier(PositionModifierStack& stack);
    ~SlicerModifier() override;

    void process(double& position) override;
    bool passesRun(double low, double high) const override;
    void idle() override;
    void reset() override;

    bool isOn() const { return m_slicerOn; }
    bool isSlicing() const { return m_slicing; }
    bool isFixed() const { return m_fixed; }
    const veyDj::LoopRegion& window() const { return m_window; }
    const veyDj::LoopRegion& sliceLoop() const { return m_sliceLoop; }
    double sliceLength() const { return m_sliceLength; }
    double requestedSliceLength() const { return m_requestedSliceLength; }

    void onActivate(const SlicerEvents::Activate& event);
    void onDeactivate(const SlicerEvents::Deactivate&);
    void onPlaySlice(const SlicerEvents::PlaySlice& event);
    void onStopSlicing(const SlicerEvents::StopSlicing&) { m_slicing = false; }
    void onHalve(const SlicerEvents::Halve&);
    void onDouble(const SlicerEvents::Double&);
    void onFixed(const SlicerEvents::Fixed& event);
    void onPlay(const PlaybackEvents::Play&) { m_playing.store(true, std::memory_order_relaxed); }
    void onStop(const PlaybackEvents::Stop&) { m_playing.store(false, std::memory_order_relaxed); }
    void onStopImmediately(const PlaybackEvents::StopImmediately&)
    {
        m_playing.store(false, std::memory_order_relaxed);
    }

private:
    int effectiveDirection() const;
    int playDirection() const;
    bool fits(double start) const;
    void publishWindow(const veyDj::LoopRegion& window);
    void preBufferWindow();
    void checkForceToFixed();
    bool advanceWindow(veyDj::LoopRegion& window);
    void sendSliceLoop();

    vey::refptr<PlayDirectionObserver> m_directionObserver;
    veyDj::LoopRegion m_sliceLoop;
    veyDj::LoopRegion m_slipWindow;
    veyDj::LoopRegion m_window;
    veyDj::LoopRegion m_publishedWindow;
    unsigned m_currentSlice = 0;
    unsigned m_requestedSlice = 0;
    bool m_slicing = false;
    double m_sliceLength = 1.0;
    double m_requestedSliceLength = 1.0;
    bool m_slicerOn = false;
    bool m_fixed = false;
    // Also read by the idle pass.
    std::atomic<bool> m_playing{false};
    unsigned m_publishedSlice = 0;
};
