#pragma once

#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"

class TrackDeck;
class TrackDeckControl;

// The deck's "BeatJump" node with its two jump triggers: each jumps the deck by the selected
// auto-loop length, back or forward, keeping the beat phase.
class BeatJumpControl : public RefcountedStateNode
{
public:
    // Where the deck pre-buffers a beat jump's destination.
    static constexpr int PreBufferPurpose = 2;

    BeatJumpControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, TrackDeckControl* control,
                    const vey::refptr<TrackDeck>& trackDeck);

    void stateChanged(Property* property) override;
    // Asks the deck to jump by `beats` (negative: back).
    void jumpByBeats(double beats);

    TrackDeckControl* trackDeckControl() const { return m_control; }
    const vey::refptr<TrackDeck>& trackDeck() const { return m_trackDeck; }

private:
    TrackDeckControl* m_control;
    vey::refptr<TrackDeck> m_trackDeck;
    vey::refptr<Property> m_back;
    vey::refptr<Property> m_forward;
};
