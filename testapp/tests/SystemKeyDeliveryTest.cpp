/*
 * Follows the power key from its translation to a window. The keyboard reports it as a system key
 * and not as a key press, and delivery then starts at the component under the pointer and ends at
 * its top-level window.
 */
#include "QFFramework/DisplayPort/SystemKeyDelivery.h"
#include "QFFramework/Application/SystemKeyHandler.h"
#include "QFFramework/DisplayPort/InputTranslation.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <linux/input-event-codes.h>

#include <sstream>

namespace {

struct PowerWindow : juce::Component, juce::SystemKeyHandler
{
    int presses = 0;
    int systemPowerKeyPressed() override { return ++presses; }
    int systemPowerKeyReleased() override { return 0; }
};

TEST(SystemKeyDelivery, PowerKeyReachesTheTopLevelWindowUnderThePointerAsNoKeyPress)
{
    // JUCE has to be initialised before the first component is made.
    const juce::ScopedJuceInitialiser_GUI juce;
    QF::Input::Keyboard keyboard;
    ASSERT_TRUE(keyboard.IsValid());
    int modifiers = 0;
    const QF::Input::KeyResult key = keyboard.HandleKey(KEY_POWER, true, modifiers);
    ASSERT_TRUE(key.systemKey);
    EXPECT_FALSE(key.keyPress);

    PowerWindow window;
    juce::Component panel, button;
    window.addChildComponent(panel);
    panel.addChildComponent(button);
    std::ostringstream errors;
    // The button sits two levels deep, so the window's count proves the way up.
    EXPECT_TRUE(QF::Port::DeliverPowerKeyPress(&button, errors));
    EXPECT_EQ(window.presses, 1);
    EXPECT_EQ(errors.str(), "");

    // This component is its own top level but no key handler, so delivery fails with a message.
    juce::Component plain;
    EXPECT_FALSE(QF::Port::DeliverPowerKeyPress(&plain, errors));
    EXPECT_EQ(errors.str(), "**** Component failed to handle system key\n");
    EXPECT_FALSE(QF::Port::DeliverPowerKeyPress(nullptr, errors));
}

} // namespace
