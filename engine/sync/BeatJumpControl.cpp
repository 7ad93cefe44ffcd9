/*
 * Turns a press of either jump trigger into a beat jump as long as the auto loop's selected
 * length. The state change picks the sign; the jump routine then sends a pre-buffer request for
 * the destination on the deck's bus before it posts the jump itself.
 */
#include "engine/sync/BeatJumpControl.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/AutoLoopControl.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"

#include <cmath>

using namespace deckprops;

BeatJumpControl::BeatJumpControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                 TrackDeckControl* control, const vey::refptr<TrackDeck>& trackDeck)
    : RefcountedStateNode(parent, "BeatJump", stateMap), m_control(control), m_trackDeck(trackDeck)
{
    // The plain state-node create: the deck's filter does not apply here.
    m_back = StateNode::createProperty("JumpBack", StateValue::makeActionTriggerValue("", ""), Observe);
    m_forward = StateNode::createProperty("JumpForward", StateValue::makeActionTriggerValue("", ""), Observe);
}

void BeatJumpControl::stateChanged(Property* property)
{
    // Switching the trigger off below changes the same property again; the on test ends that
    // change here, so one press cannot jump twice.
    if (!property || isBookkeepingChange(property) || !isOn(property) || !m_control)
        return;
    const bool back = property == m_back.get();
    if (!back && property != m_forward.get())
        return;
    const double length = m_control->loopControl().autoLoop().selectedLoopLength();
    jumpByBeats(back ? -length : length);
    // Triggers fire on every press, so each goes back off once its jump is asked for.
    setOn(property, false);
}

void BeatJumpControl::jumpByBeats(double beats)
{
    if (!m_trackDeck || !std::isfinite(beats) || beats == 0.0)
        return;
    TimeStretchingEvents::CreatePreBufferAt request;
    // From position 32.5 a length of -4 asks for pre-buffering at 28.5: a whole number of beats
    // leaves the fraction as it was.
    request.beatPosition = m_trackDeck->stack().sharedPosition() + beats;
    request.purpose = PreBufferPurpose;
    m_trackDeck->events().send(request);
    m_trackDeck->events().post(new JumpEvents::JumpByBeats(beats));
}
