#pragma once

#include "core/statetree/StateNode.h"

#include <QMutex>

#include <vector>

class ChannelDspTypeWatcher;
class ITrackData;
class LoopRoll;
class TrackDeck;
namespace LoopRollEvents {
struct DividerChange;
}

// The deck's eight roll pads, "QuickLoop1" to "QuickLoop8" under ".../Track/Loop/": while a pad
// is held the deck rolls a loop of its length; the most recently pressed held pad decides the
// length and releasing the last one ends the roll.
class LoopRollControl : public RefcountedStateNode
{
public:
    static constexpr int PadCount = 8;
    // Where the deck pre-buffers the start of a new roll.
    static constexpr int PreBufferPurpose = 46;

    LoopRollControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                    const vey::refptr<TrackDeck>& trackDeck);
    ~LoopRollControl() override;

    void stateChanged(Property*) override {}
    // The pads can be used only while a track is loaded.
    void setTrackLoaded(bool loaded);
    void trackLoaded(ITrackData*) { setTrackLoaded(true); }
    void unloadTrack() { setTrackLoaded(false); }
    void refreshForGrid() {}
    // Asks the deck to roll 4 / divider beats; 0 ends the roll.
    void setDivider(int divider);

    static int dividerOf(int pad);
    static const char* captionOf(int pad);
    Property* pad(int index) const;
    std::vector<int> heldDividers() const;

    // A pad of a roll node went down or up.
    void padChanged(int divider, bool down);
    void onDividerChange(const LoopRollEvents::DividerChange& event);

private:
    int m_deckIndex;
    vey::refptr<ChannelDspTypeWatcher> m_dspType;
    vey::refptr<TrackDeck> m_trackDeck;
    mutable QMutex m_mutex;
    std::vector<int> m_held;
    std::vector<vey::refptr<LoopRoll>> m_rolls;
    bool m_subscribed = false;
};
