/*
 * Passes translated input to JUCE's component peers. Keys, pointer moves and the wheel look up the
 * peer under the mouse on each call, while a touch looks it up at Down and keeps it in mTouchPeers
 * until the finger lifts or the peer is gone. JUCE's current modifiers are set before the peer's
 * handlers run, and positions are made relative to the peer. The calls use JUCE's desktop and run
 * component code, so they belong on the message thread.
 */
#include "QFFramework/DisplayPort/InputDelivery.h"

#include "QFFramework/DisplayPort/SystemKeyDelivery.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace QF {
namespace Port {

namespace {

juce::ComponentPeer* PeerAt(int x, int y)
{
    juce::Component* c = juce::Desktop::getInstance().findComponentAt({x, y});
    return c ? c->getPeer() : nullptr;
}

juce::Point<float> InPeer(juce::ComponentPeer& peer, int x, int y)
{
    // For a peer whose corner is at (300, 200), the desktop point (350, 260) becomes (50, 60).
    const juce::Rectangle<int> b = peer.getBounds();
    return {static_cast<float>(x - b.getX()), static_cast<float>(y - b.getY())};
}

} // namespace

void InputDelivery::DeliverKey(const Input::KeyResult& key, int mouseX, int mouseY, int modifiers,
                               std::ostream& errors)
{
    if (key.systemKey) {
        if (juce::Component* c = juce::Desktop::getInstance().findComponentAt({mouseX, mouseY}))
            DeliverPowerKeyPress(c, errors);
        // A system key ends here even when no component was found, so it never reaches a peer as
        // an ordinary key.
        return;
    }
    juce::ComponentPeer* peer = PeerAt(mouseX, mouseY);
    if (!peer)
        return;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(modifiers);
    if (key.modifiersAfter != key.modifiersBefore)
        peer->handleModifierKeysChange();
    // The handler before this one may have closed the window, so the peer is checked again before
    // each further call.
    if (key.keyDownChange && juce::ComponentPeer::isValidPeer(peer))
        peer->handleKeyUpOrDown(key.keyPress);
    if (key.keyPress && juce::ComponentPeer::isValidPeer(peer))
        peer->handleKeyPress(key.keyCode, static_cast<juce::juce_wchar>(key.character));
}

void InputDelivery::DeliverPointer(int mouseX, int mouseY, int modifiers, int64_t timeMs)
{
    juce::ComponentPeer* peer = PeerAt(mouseX, mouseY);
    if (!peer)
        return;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(modifiers);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, InPeer(*peer, mouseX, mouseY),
                           juce::ModifierKeys(modifiers), juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, timeMs);
}

void InputDelivery::DeliverWheel(int mouseX, int mouseY, const Input::WheelDeltas& deltas, int modifiers,
                                 int64_t timeMs)
{
    juce::ComponentPeer* peer = PeerAt(mouseX, mouseY);
    if (!peer)
        return;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(modifiers);
    juce::MouseWheelDetails wheel;
    wheel.deltaX = deltas.x;
    wheel.deltaY = deltas.y;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, InPeer(*peer, mouseX, mouseY),
                           timeMs, wheel);
}

void InputDelivery::DeliverTouch(Input::TouchTracker::Kind kind, int slot,
                                 const std::vector<Input::TouchEvent>& events, int64_t timeMs)
{
    if (events.empty())
        return;
    juce::ComponentPeer* peer = nullptr;
    if (kind == Input::TouchTracker::Down) {
        const Input::Point& at = events.front().position;
        peer = PeerAt(static_cast<int>(at.x), static_cast<int>(at.y));
        // Without a peer the slot is not recorded, and the later events of this touch are dropped
        // below.
        if (!peer)
            return;
        // The id is stored with the pointer so that later events can tell this peer from another
        // at the same address.
        mTouchPeers[slot] = {peer, peer->getUniqueID()};
    } else {
        auto it = mTouchPeers.find(slot);
        if (it == mTouchPeers.end())
            return;
        peer = it->second.peer;
        // Validity is tested first, since the id can only be read from a peer that still exists.
        if (!juce::ComponentPeer::isValidPeer(peer) || peer->getUniqueID() != it->second.id) {
            // The window went away under the finger.
            mTouchPeers.erase(it);
            return;
        }
    }
    for (const Input::TouchEvent& e : events) {
        // One Down can bring a move and a press, and the move's handler may already have closed
        // the window.
        if (!juce::ComponentPeer::isValidPeer(peer))
            break;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(e.modifiers);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::touch,
                               InPeer(*peer, static_cast<int>(e.position.x), static_cast<int>(e.position.y)),
                               juce::ModifierKeys(e.modifiers), juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, timeMs, {}, e.source);
    }
    // Also reached after the loop breaks off, so an ended touch leaves no entry behind.
    if (kind == Input::TouchTracker::Up || kind == Input::TouchTracker::Cancel)
        mTouchPeers.erase(slot);
}

} // namespace Port
} // namespace QF
