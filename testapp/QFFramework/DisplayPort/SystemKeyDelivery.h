#pragma once

// Power keys go to the top-level window under the pointer, never to the
// focused component as a key press.

#include <iosfwd>

namespace juce {
class Component;
}

namespace QF {
namespace Port {

// Walks from the component under the pointer to its top-level window and
// hands it the power-key press; a window without a system-key handler gets
// a line on the error stream. False when no handler took it.
bool DeliverPowerKeyPress(juce::Component* underPointer, std::ostream& errors);

} // namespace Port
} // namespace QF
