/*
 * Finds the top-level window of a component and offers it the press through a dynamic_cast to
 * juce::SystemKeyHandler. A null component gives false silently; a window without that interface
 * gives false and an error line.
 */
#include "QFFramework/DisplayPort/SystemKeyDelivery.h"

#include "QFFramework/Application/SystemKeyHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace QF {
namespace Port {

bool DeliverPowerKeyPress(juce::Component* underPointer, std::ostream& errors)
{
    if (underPointer == nullptr)
        return false;
    juce::Component* top = underPointer->getTopLevelComponent();
    if (auto* handler = dynamic_cast<juce::SystemKeyHandler*>(top)) {
        handler->systemPowerKeyPressed();
        return true;
    }
    errors << "**** Component failed to handle system key\n";
    return false;
}

} // namespace Port
} // namespace QF
