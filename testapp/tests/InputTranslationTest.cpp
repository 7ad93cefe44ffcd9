/*
 * Feeds key codes, touches and wheel axes into the input translation and checks the events that
 * come out. Keyboard and TouchTracker carry state from one call to the next, and both update the
 * caller's modifiers in place, so the steps inside a test depend on their order. Keys pass through
 * Press for a full stroke, or through HandleKey directly when one has to stay down.
 */
#include "QFFramework/DisplayPort/InputTranslation.h"

#include <gtest/gtest.h>

namespace {

using namespace QF::Input;

// evdev key codes as libinput reports them
constexpr uint32_t kTab = 15, kLeftShift = 42, kF5 = 63, kNumLock = 69, kKp1 = 79, kKpEnter = 96, kLeft = 105,
                   kRight = 106, kPower = 116, kA = 30;

// Sends the key down and up again, so no key stays held for the next call. The result is that of
// the down event alone: its key code, or -1 if it produced no key press.
int Press(Keyboard& keyboard, uint32_t key, int& modifiers, KeyResult* out = nullptr)
{
    const KeyResult r = keyboard.HandleKey(key, true, modifiers);
    keyboard.HandleKey(key, false, modifiers);
    if (out)
        *out = r;
    return r.keyPress ? r.keyCode : -1;
}

TEST(InputTranslation, KeysThroughARealKeymap)
{
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.IsValid());
    int modifiers = 0;
    EXPECT_EQ(Press(keyboard, kLeft, modifiers), 0x10000051);
    EXPECT_EQ(Press(keyboard, kRight, modifiers), 0x10000053);
    EXPECT_EQ(Press(keyboard, kF5, modifiers), 0x100000C2);
    EXPECT_EQ(Press(keyboard, kKpEnter, modifiers), 13);
    EXPECT_EQ(Press(keyboard, kA, modifiers), 'a');

    // Shift has to stay down while Tab is struck, which Press cannot do. Tab must still give 9,
    // though keymaps commonly assign another symbol to Shift+Tab.
    keyboard.HandleKey(kLeftShift, true, modifiers);
    EXPECT_EQ(modifiers, kShift);
    KeyResult tab;
    EXPECT_EQ(Press(keyboard, kTab, modifiers, &tab), 9) << "Shift+Tab";
    keyboard.HandleKey(kLeftShift, false, modifiers);
    EXPECT_EQ(modifiers, 0);

    // Num Lock stays on after its release, so this stroke changes how the keypad key below is
    // translated.
    Press(keyboard, kNumLock, modifiers); // keypad digits from here
    EXPECT_EQ(Press(keyboard, kKp1, modifiers), '1');

    KeyResult power;
    EXPECT_EQ(Press(keyboard, kPower, modifiers, &power), -1) << "no key press";
    EXPECT_TRUE(power.systemKey);

    keyboard.HandleKey(kF5, true, modifiers);
    // The query takes the translated code, not the evdev number 63 that was sent.
    EXPECT_TRUE(keyboard.IsKeyCurrentlyDown(0x100000C2));
    keyboard.HandleKey(kF5, false, modifiers);
    EXPECT_FALSE(keyboard.IsKeyCurrentlyDown(0x100000C2));
}

TEST(InputTranslation, TouchRotationAndButtons)
{
    const Point topLeft = RotateTouch(1, 0.0f, 0.0f, 800, 1280);
    EXPECT_EQ(topLeft.x, 0.0f);
    // Touch coordinates are fractions of the screen: a full 1.0 gives 1280 and is limited to 1279,
    // the last row.
    EXPECT_EQ(topLeft.y, 1279.0f) << "limited to h - 1";
    const Point corner = RotateTouch(0, 1.0f, 1.0f, 800, 1280);
    EXPECT_EQ(corner.x, 799.0f);

    TouchTracker touches;
    int modifiers = kShift;
    EXPECT_TRUE(touches.Handle(TouchTracker::Down, 0, {10, 10}, false, modifiers).empty())
        << "before the first frame";
    // One touch makes two events, a move and then the press. Event positions are cut to whole
    // pixels, 10.7 to 10, while GetMousePosition keeps the fraction.
    auto down = touches.Handle(TouchTracker::Down, 0, {10.7f, 20.2f}, true, modifiers);
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[0].modifiers, kShift) << "the move carries no button";
    EXPECT_EQ(down[1].modifiers, kShift | kLeftButton);
    EXPECT_EQ(down[1].position.x, 10.0f);
    touches.Handle(TouchTracker::Down, 1, {300, 300}, true, modifiers);
    EXPECT_EQ(touches.GetMousePosition().x, 10.7f) << "slot 1 does not move the mouse";
    // A release brings no position, so the tracker has to supply the one stored for the slot.
    auto up0 = touches.Handle(TouchTracker::Up, 0, {}, true, modifiers);
    ASSERT_EQ(up0.size(), 1u);
    EXPECT_EQ(up0[0].position.x, 10.0f) << "the slot's last position";
    EXPECT_TRUE(modifiers & kLeftButton) << "a finger is still down";
    touches.Handle(TouchTracker::Up, 1, {}, true, modifiers);
    EXPECT_EQ(modifiers, kShift);
}

TEST(PointerInput, WheelAxesAndAbsolutePosition)
{
    struct Case
    {
        bool hasH;
        double h;
        bool hasV;
        double v;
        float x, y;
    };
    for (const Case& c : {Case{true, 15, true, 15, 15, -15}, Case{false, 15, true, -7.5, 0, 7.5},
                          Case{true, -2, false, 9, -2, 0}, Case{false, 1, false, 1, 0, 0}}) {
        // The vertical axis changes sign, 15 to -15, and an axis marked absent counts as 0
        // whatever value comes with it.
        const WheelDeltas d = WheelFromAxes(c.hasH, c.h, c.hasV, c.v);
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.y, c.y);
    }
    const Point p = AbsolutePointerPosition(799.9, 12.2);
    // Cut, not rounded: 800 would lie outside a screen 800 pixels wide.
    EXPECT_EQ(p.x, 799);
    EXPECT_EQ(p.y, 12);
}

} // namespace
