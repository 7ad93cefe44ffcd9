#pragma once

#include "engine/deck/modifiers/LoopRegion.h"
#include "core/statetree/StateNode.h"

#include <QString>

#include <array>
#include <atomic>
#include <vector>

class ITrackData;
class SimpleFilter;
class Slice;
class TrackDeck;
namespace SlicerEvents {
struct Activate;
struct ActiveSliceChanged;
struct ForceToFixed;
struct LoopChanged;
} // namespace SlicerEvents
namespace JumpEvents {
struct Jump;
struct JumpByBeats;
} // namespace JumpEvents

// The deck's slicer node ".../Track/Slicer": switches the slicer on and off, plays the held
// slice pads through the deck's slicer modifier, and shows the slicer's window and playing
// slice. While it runs, slip mode, reverse and bleep are off and locked, as the slicer keeps
// the track's place itself.
class SlicerControl : public RefcountedStateNode
{
public:
    static constexpr int SliceCount = 8;

    SlicerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                  const vey::refptr<TrackDeck>& trackDeck);
    ~SlicerControl() override;

    void stateChanged(Property* property) override;

    void setActive(bool on);
    void setTrackLoaded(bool loaded);
    void trackLoaded(ITrackData*) { setTrackLoaded(true); }
    void unloadTrack() { setTrackLoaded(false); }
    void refreshForGrid() {}
    void updateSliceExternalControl();

    // A slice pad went down or up.
    void sliceChanged(unsigned index, bool down);
    const std::vector<unsigned>& heldSlices() const { return m_held; }
    const veyDj::LoopRegion& slicerLoop() const { return m_loop; }
    Property* slicePad(int index) const;

    void onActiveSliceChanged(const SlicerEvents::ActiveSliceChanged& event);
    void onLoopChanged(const SlicerEvents::LoopChanged& event);
    void onJumpByBeats(const JumpEvents::JumpByBeats&);
    void onJump(const JumpEvents::Jump&);
    // The deck refuses a slicer whose window does not fit into the track there.
    void onActivate(const SlicerEvents::Activate& event);
    // Audio side: the moving window has reached the last one that fits.
    void onForceToFixed(const SlicerEvents::ForceToFixed&) { m_forceToFixed.store(true); }

private:
    void stopFromOutside();
    // The slicer goes on in fixed mode where its window can move no further; the switch shows it.
    void applyForceToFixed();

    int m_deckIndex;
    vey::refptr<TrackDeck> m_trackDeck;
    vey::refptr<SimpleFilter> m_sliceFilter;
    std::vector<vey::refptr<Slice>> m_slices;
    vey::refptr<Slice> m_currentSlice;
    std::vector<unsigned> m_held;
    veyDj::LoopRegion m_loop;
    bool m_trackLoaded = false;
    bool m_subscribed = false;
    std::atomic<bool> m_forceToFixed{false};
    vey::refptr<Property> m_active, m_halve, m_double, m_fixed;
    vey::refptr<Property> m_currentSliceActive, m_currentSliceLoopIn, m_currentSliceLoopOut,
        m_currentSliceIndex;
    vey::refptr<Property> m_padsView, m_viewStart, m_viewLength, m_viewActive;
    vey::refptr<Property> m_slipMode, m_direction, m_bleep;
    QString m_editBpmPath;
};
