#pragma once

// Where translated input goes: keys, pointer moves and the wheel to the peer
// of the desktop component at the shared mouse position; a touch to the peer
// under the finger at touch-down, for as long as that peer exists.

#include "QFFramework/DisplayPort/InputTranslation.h"

#include <cstdint>
#include <iosfwd>
#include <map>

namespace juce {
class ComponentPeer;
}

namespace QF {
namespace Port {

class InputDelivery
{
public:
    // The shared modifiers as JUCE flags; they become JUCE's current ones.
    void DeliverKey(const Input::KeyResult& key, int mouseX, int mouseY, int modifiers, std::ostream& errors);
    void DeliverPointer(int mouseX, int mouseY, int modifiers, int64_t timeMs);
    void DeliverWheel(int mouseX, int mouseY, const Input::WheelDeltas& deltas, int modifiers,
                      int64_t timeMs);
    // The events the touch tracker made for one touch event of a slot.
    void DeliverTouch(Input::TouchTracker::Kind kind, int slot, const std::vector<Input::TouchEvent>& events,
                      int64_t timeMs);
    int TrackedTouches() const { return static_cast<int>(mTouchPeers.size()); }

private:
    struct TouchTarget
    {
        juce::ComponentPeer* peer;
        uint32_t id; // a new peer at a freed peer's address is not the same window
    };
    std::map<int, TouchTarget> mTouchPeers; // slot → the peer it went down on
};

} // namespace Port
} // namespace QF
