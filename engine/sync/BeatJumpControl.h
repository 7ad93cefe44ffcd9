#pragma once

#include "statetree/StateNode.h"
#include "statetree/StateValue.h"

class TrackDeck;
class TrackDeckControl;

// The deck's "BeatJump" node with its two jump triggers. The node observes them itself; the
// jumps are the beat-jump control's behaviour.
class BeatJumpControl : public RefcountedStateNode
{
public:
    BeatJumpControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, TrackDeckControl* control,
                    const vey::refptr<TrackDeck>& trackDeck)
        : RefcountedStateNode(parent, "BeatJump", stateMap), m_control(control), m_trackDeck(trackDeck)
    {
        // The plain state-node create: the deck's filter does not apply here.
        StateNode::createProperty("JumpBack", StateValue::makeActionTriggerValue("", ""), Observe);
        StateNode::createProperty("JumpForward", StateValue::makeActionTriggerValue("", ""), Observe);
    }

    TrackDeckControl* trackDeckControl() const { return m_control; }
    const vey::refptr<TrackDeck>& trackDeck() const { return m_trackDeck; }

private:
    TrackDeckControl* m_control;
    vey::refptr<TrackDeck> m_trackDeck;
};
