// The basic controls under a root window without a native window: button
// looks, radio groups and timing on a fake clock, label tool tips, the file
// dropper, knob gestures, the level meter and the list box rows.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/RecordingRenderer.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/FileDropper.h"
#include "QFFramework/Controls/Knob.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/LevelMeter.h"
#include "QFFramework/Controls/ListBoxItem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace QF;
using qm25ta::LayoutValues;
using qm25ta::Trace;

// The key number 0x0D, Return on Windows, sits from bit 16 up, the same layout as 38 << 16 in the
// knob test; modifiers such as kKeyShift are or-ed in.
constexpr int32_t kReturn = 0x200D0000;

// Gives each test a fresh root window whose root control is a 400 by 400 `top`, a clock that
// stands still until the test writes `now`, and a recorder that adds lines such as "a:
// NID_VALUE_CHANGE" to `trace`. Tests send mouse and key input through the window, let time pass
// with Idle, and compare look indices, values and trace lines. The knob and meter fixtures build
// on this one.
struct StandardControls : testing::Test
{
    StandardControls()
    {
        // The lambda captures this and reads `now` at every call, so assigning `now` is enough to
        // move time. The destructor has to take the provider out again before the fixture is gone.
        SetAppTickCountProvider([this] { return now; });
        window = LRootWindow::Create();
        top = qm25ta::MakeControl(nullptr, "top", {0, 0, true, 0, 0, 400, 400});
        window->SetRootControl(top);
        recorder = new qm25ta::NotificationRecorder(trace);
    }
    ~StandardControls() override
    {
        // Subscriptions go first, so nothing posted while the tree is taken down reaches the
        // trace. The clock goes last, so code that runs while the root control is detached still
        // reads the fake time.
        recorder->UnsubscribeAll();
        window->SetRootControl(nullptr);
        SetAppTickCountProvider(nullptr);
    }

    // A control of class T with `looks` looks (distinct fills) and create parameters.
    template <class T>
    RCPtr<T> Make(const RCPtr<LControl>& parent, const char* name, LayoutValues values, int looks = 14,
                  const LStringTable::Map& params = {})
    {
        // The 14 default looks cover indices 0 to 13, the highest that the button and list row
        // tests expect. A control of another class than T would come back as a null pointer from
        // the cast below.
        RCPtr<LControlDescriptor> d = Descriptor(name, values, looks, params);
        RCPtr<LControl> c = LControl::CreateInstance<T>(parent, d);
        return RCPtr<T>(dynamic_cast<T*>(c.Get()));
    }
    // With a parent the new descriptor becomes part of that parent's descriptor, which is why the
    // meter fixture can ignore the returned pointer for most of its children.
    static RCPtr<LControlDescriptor> Descriptor(const char* name, const LayoutValues& values, int looks,
                                                const LStringTable::Map& params = {},
                                                const RCPtr<LControlDescriptor>& parent = nullptr)
    {
        return qm25ta::LooksDescriptor("Control", name, values, looks, params, parent);
    }
    // Runs one idle pass at time `at`. The auto repeat, the timed click and the removal of a file
    // dropper advance only in such a pass, and they read the clock during it, so `now` must be set
    // before the dispatch.
    void Idle(uint32_t at)
    {
        now = at;
        window->DispatchKeyParams(true);
    }
    size_t Count(const char* line) const { return std::count(trace.begin(), trace.end(), std::string(line)); }

    uint32_t now = 1000;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    // Declared before the recorder that writes into it: members are destroyed in reverse order, so
    // the fixture lets go of the recorder while the trace still exists.
    Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder;
};

// Takes one button through its states in a fixed order; each expectation builds on the pointer
// position, held button and value left by the lines before it.
TEST_F(StandardControls, ButtonLooksFollowPressDragFocusAndValue)
{
    auto button = Make<LButton>(top, "button", {-1, 0, true, 0, 0, 50, 50}); // not focusable
    window->ProcessMouseMove({10, 10}, 0, 0);
    EXPECT_EQ(button->GetActiveLookIndex(), 1) << "hover";
    window->ProcessMouseButton(0, 1, 0, {10, 10}, 0);
    EXPECT_EQ(button->GetActiveLookIndex(), 0) << "held without a move";
    window->ProcessMouseMove({11, 10}, 0, 0);
    EXPECT_EQ(button->GetActiveLookIndex(), 2) << "pressed once dragged";
    window->ProcessMouseMove({80, 10}, 0, 0);
    EXPECT_EQ(button->GetActiveLookIndex(), 1) << "dragged outside";
    // Writing the field changes nothing on screen, so UpdateLook must follow. The pointer is still
    // at x 80, outside the 50 wide button, yet the pressed look 2 is now kept.
    button->mKeepPressedLook = true;
    button->UpdateLook();
    EXPECT_EQ(button->GetActiveLookIndex(), 2);
    window->ProcessMouseMove({12, 10}, 0, 0);
    // The looks for "on" lie seven above those for "off": pressed goes from 2 to 9 here, and
    // disabled from 6 to 13 below.
    button->SetChecked(true);
    EXPECT_EQ(button->GetActiveLookIndex(), 9) << "pressed, on";
    window->ProcessMouseButton(1, 1, 0, {12, 10}, 0);
    EXPECT_EQ(button->GetValue(), 1.0) << "no auto value set: a click leaves the value";

    // Only the ancestor is disabled; the button's own enabled state is not touched, and its look
    // must follow all the same.
    top->SetEnabled(false);
    EXPECT_EQ(button->GetActiveLookIndex(), 13) << "a disabled ancestor";
    button->SetChecked(false);
    EXPECT_EQ(button->GetActiveLookIndex(), 6);
    top->SetEnabled(true);

    auto focusable = Make<LButton>(top, "focusable", {0, 0, true, 100, 0, 50, 50});
    focusable->SetFocus(true);
    focusable->UpdateLook();
    EXPECT_EQ(focusable->GetActiveLookIndex(), 3) << "normal, focused";

    // A passive button is never hit and keeps what its owner shows.
    button->mIsPassive = true;
    // The look is chosen by hand, and the move to (10, 10) that follows would give an ordinary
    // button its hover look 1.
    button->SelectLook(5);
    window->ProcessMouseMove({10, 10}, 0, 0);
    EXPECT_NE(window->GetHoverControl().Get(), button.Get());
    EXPECT_EQ(button->GetActiveLookIndex(), 5);
}

// Covers the radio group, the toggle and the order of their notifications. The group is the set of
// radio buttons under one parent, so `plain`, a sibling without IS_RADIO, stays on throughout.
TEST_F(StandardControls, RadioSiblingsTurnOffAndAutoValueSetToggles)
{
    const LStringTable::Map radio{{"AUTO_VALUE_SET", "True"}, {"IS_RADIO", "TRUE"}};
    auto a = Make<LButton>(top, "a", {-1, 0, true, 0, 0, 40, 40}, 14, radio);
    auto b = Make<LButton>(top, "b", {-1, 0, true, 50, 0, 40, 40}, 14, radio);
    auto c = Make<LButton>(top, "c", {-1, 0, true, 100, 0, 40, 40}, 14, radio);
    auto plain = Make<LButton>(top, "plain", {-1, 0, true, 150, 0, 40, 40}, 14, {{"AUTO_VALUE_SET", "yes"}});
    ASSERT_TRUE(a->IsRadio() && a->IsAutoValueSet());
    EXPECT_FALSE(plain->IsAutoValueSet()) << "only \"true\" in any case counts";
    plain->SetChecked(true);
    b->SetChecked(true);
    a->SetChecked(true);
    // Listening starts only now, so the changes made while setting up leave no lines. By this
    // point b has been turned on and then off again by a, which is why the click on c makes a post
    // a change but not b.
    recorder->Listen(RCPtr<LControl>(a.Get()), {"NID_VALUE_CHANGE", "NID_LEFT_CLICK"});
    recorder->Listen(RCPtr<LControl>(b.Get()), {"NID_VALUE_CHANGE"});
    recorder->Listen(RCPtr<LControl>(c.Get()), {"NID_VALUE_CHANGE"});
    // The point (110, 10) lies in c, which covers x 100 to 140.
    window->ProcessMouseButton(0, 1, 0, {110, 10}, 0);
    window->ProcessMouseButton(1, 1, 0, {110, 10}, 0);
    EXPECT_EQ(trace, (Trace{"a: NID_VALUE_CHANGE", "c: NID_VALUE_CHANGE"}))
        << "the last sibling first; the sibling already off posts nothing";
    EXPECT_TRUE(c->IsOn());
    EXPECT_FALSE(a->IsOn());
    EXPECT_FALSE(b->IsOn());
    EXPECT_TRUE(plain->IsOn()) << "not in the radio group";

    // Clicking the radio button that is on leaves it on and still clicks.
    trace.clear();
    // Clicks of c are listened to only from here on, so the trace of its first click above holds
    // the value change alone.
    recorder->Listen(RCPtr<LControl>(c.Get()), {"NID_LEFT_CLICK"});
    window->ProcessMouseButton(0, 1, 0, {110, 10}, 0);
    window->ProcessMouseButton(1, 1, 0, {110, 10}, 0);
    EXPECT_EQ(trace, (Trace{"c: NID_LEFT_CLICK"}));

    // Toggling: the value change comes before the click.
    auto toggle =
        Make<LButton>(top, "toggle", {-1, 0, true, 200, 0, 40, 40}, 14, {{"AUTO_VALUE_SET", "true"}});
    recorder->Listen(RCPtr<LControl>(toggle.Get()), {"NID_VALUE_CHANGE", "NID_LEFT_CLICK"});
    trace.clear();
    // Two full clicks turn the value on and off again. Each adds a value change and a click to the
    // trace, and the button ends up off.
    window->ProcessMouseButton(0, 1, 0, {210, 10}, 0);
    window->ProcessMouseButton(1, 1, 0, {210, 10}, 0);
    window->ProcessMouseButton(0, 1, 0, {210, 10}, 0);
    window->ProcessMouseButton(1, 1, 0, {210, 10}, 0);
    EXPECT_EQ(trace, (Trace{"toggle: NID_VALUE_CHANGE", "toggle: NID_LEFT_CLICK", "toggle: NID_VALUE_CHANGE",
                            "toggle: NID_LEFT_CLICK"}));
    EXPECT_FALSE(toggle->IsOn());

    // The recorder must exist before the call that asserts.
    qm25ta::AssertionRecorder assertions;
    auto orphan = Make<LButton>(nullptr, "orphan", {}, 14, radio);
    orphan->SetChecked(true);
    // A radio button without a parent has no siblings to turn off: this raises an assertion, but
    // the value is still set. The check names a source line, so the number has to follow when code
    // moves in Button.cpp.
    EXPECT_TRUE(assertions.Has("Controls/Button.cpp", 118));
    EXPECT_TRUE(orphan->IsOn());
}

// The press at 1000 posts once, the next post falls due between 290 and 310 ms later, and later
// ones follow at a shorter interval. Time with the pointer outside the button is not counted.
TEST_F(StandardControls, AutoRepeatCountsOnlyTimeHeldOverTheButton)
{
    auto button = Make<LButton>(top, "repeat", {-1, 0, true, 0, 0, 50, 50});
    button->mAutoRepeat = true;
    recorder->Listen(RCPtr<LControl>(button.Get()), {"NID_BUTTON_AUTOREPEAT"});
    window->ProcessMouseMove({10, 10}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 10}, 0);
    EXPECT_EQ(trace.size(), 1u) << "one at the press";
    // `posts` is the running total including the one from the press, not the number added by the
    // step. In the last rows the fourth post comes at 1530 and the pointer leaves at 1550; 80 ms
    // after its return at 3560 nothing is posted yet, 110 ms after it the fifth is. Counting the
    // two seconds outside would have posted at once.
    struct Step
    {
        uint32_t at;
        PointT<int> pointer;
        size_t posts;
    } steps[] = {
        {1200, {10, 10}, 1}, {1290, {10, 10}, 1}, {1310, {10, 10}, 2}, // the delay
        {1350, {10, 10}, 2}, {1420, {10, 10}, 3}, {1530, {10, 10}, 4}, // then the interval
        {1550, {90, 90}, 4}, {3550, {90, 90}, 4},                      // outside: the clock stops
        {3560, {10, 10}, 4}, {3640, {10, 10}, 4}, {3670, {10, 10}, 5}, // back: the rest of the interval
    };
    for (const Step& s : steps) {
        // A move is sent only when the pointer changes. The clock is set before it, so that
        // leaving or entering the button is timed at this step and not at the previous one.
        if (s.pointer != window->GetMousePosition()) {
            now = s.at;
            window->ProcessMouseMove(s.pointer, 0, 0);
        }
        Idle(s.at);
        EXPECT_EQ(trace.size(), s.posts) << s.at;
    }
    window->ProcessMouseButton(1, 1, 0, {10, 10}, 0);
    // Long after both delay and interval, so a series that was still running would post here.
    Idle(5000);
    EXPECT_EQ(trace.size(), 5u) << "the release ends the series";
    EXPECT_FALSE(button->mRepeatRunning);
}

// Return starts a click that presses the button for 0.15 s and posts NID_LEFT_CLICK only when that
// time is over, in an idle pass or when a second click starts.
TEST_F(StandardControls, ReturnPlaysATimedClickAndDisabledButtonsIgnoreSimulatedOnes)
{
    auto button = Make<LButton>(top, "ok", {0, 0, true, 0, 0, 50, 50});
    recorder->Listen(RCPtr<LControl>(button.Get()), {"NID_LEFT_CLICK"});
    button->SetFocus(true);
    auto key = LKeyParam::Create(KeyCode{kReturn}, true);
    // A result of 1 means the key was not taken: Return with Shift starts no click, so the trace
    // is still empty for the plain Return that follows.
    EXPECT_EQ(button->ProcessKey(LKeyParam::Create(KeyCode{kReturn | kKeyShift}, true)), 1);
    window->DispatchKeyParam(key);
    EXPECT_EQ(button->GetActiveLookIndex(), 2) << "pressed without the focus variant";
    // The click began at 1000, so 140 ms are too few and 160 ms are enough. Afterwards the look
    // returns to 3, normal with focus.
    Idle(1140);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(button->GetActiveLookIndex(), 2);
    Idle(1160);
    EXPECT_EQ(trace, (Trace{"ok: NID_LEFT_CLICK"}));
    EXPECT_EQ(button->GetActiveLookIndex(), 3);

    // Return twice within 0.15 s: the first click completes as the second starts.
    trace.clear();
    now = 2000;
    window->DispatchKeyParam(key);
    now = 2100;
    // The second click counts its own 0.15 s from 2100 and is due at 2250: nothing is added at
    // 2200, the second line is there at 2260.
    window->DispatchKeyParam(key);
    EXPECT_EQ(trace.size(), 1u);
    Idle(2200);
    EXPECT_EQ(trace.size(), 1u);
    Idle(2260);
    EXPECT_EQ(trace.size(), 2u);
    EXPECT_EQ(button->GetIdleRequestCount(), 0) << "idle given up when nothing runs";

    RCPtr<LNotification> simulate = LNotification::Create("NID_SIMULATE_CLICK", nullptr);
    button->SetEnabled(false);
    // The notification returns 1 for a disabled and for an enabled button alike, so only
    // IsClickActive tells whether a click was started.
    EXPECT_EQ(button->HandleNotification(nullptr, ConstRCPtr<LNotification>(simulate.Get())), 1);
    EXPECT_FALSE(button->IsClickActive());
    button->SetEnabled(true);
    EXPECT_EQ(button->HandleNotification(nullptr, ConstRCPtr<LNotification>(simulate.Get())), 1);
    EXPECT_TRUE(button->IsClickActive());
}

// The tool tip is the text from the string table while the control's text fits, and the control's
// whole text once it is cut.
TEST_F(StandardControls, LabelAndButtonShowTheirWholeTextWhenItIsCut)
{
    RCPtr<LMeasurementRenderer> measurer(new qm25ta::RecordingRenderer); // 10 px a character
    SetAppMeasurementRendererProvider([measurer] { return measurer; });
    // Gives the looks text properties and sets the relative right edge of the text to 1, so that
    // the text has a width it can be measured against.
    auto textLooks = [](const RCPtr<LControlDescriptor>& d) {
        for (auto& look : d->mLookSet.mLooks) {
            look->mHasTextProperties = true;
            look->mTextRightRel = 1;
        }
    };
    // Tool tips come from the controls' string tables.
    LControlFactory::Get().RegisterStringTable(String("Control|label"),
                                               LStringTable::Create({{"TOOLTIP", "Level"}}));
    // The table's key joins "Control" and the control's name with a bar, the same two strings that
    // Descriptor passes on.
    LControlFactory::Get().RegisterStringTable(String("Control|button"),
                                               LStringTable::Create({{"TOOLTIP", "Go"}}));
    auto d = Descriptor("label", {0, 0, true, 0, 0, 100, 20}, 1);
    textLooks(d);
    RCPtr<LControl> label = LControl::CreateInstance<LLabel>(top, d);
    label->SelectLook(0);
    // Six characters take 60 px: they fit the label's first width of 100 but not the 40 it is
    // given below.
    label->SetText(String("Master"));
    EXPECT_EQ(std::string(label->GetToolTipText().GetCString()), "Level");
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    // The placement is read first and written back with only the absolute size changed, so
    // position and docking stay as they were. Axis 0 is the horizontal one.
    label->GetAxisPlacement(0, position, docked, size);
    size.mAbs = 40;
    label->SetAxisPlacement(0, position, docked, size);
    EXPECT_EQ(std::string(label->GetToolTipText().GetCString()), "Master");

    // A label never takes the focus from a click.
    top->SetFocus(true);
    window->ProcessMouseButton(0, 1, 0, {5, 5}, 0);
    window->ProcessMouseButton(1, 1, 0, {5, 5}, 0);
    EXPECT_FALSE(label->HasFocus());

    auto bd = Descriptor("button", {0, 0, true, 0, 100, 30, 20}, 14);
    textLooks(bd);
    RCPtr<LControl> button = LControl::CreateInstance<LButton>(top, bd);
    // In a button 30 px wide, "OK" needs 20 px and fits, while "Cancel" needs 60 and is cut.
    button->SetText(String("OK"));
    EXPECT_EQ(std::string(button->GetToolTipText().GetCString()), "Go");
    button->SetText(String("Cancel"));
    EXPECT_EQ(std::string(button->GetToolTipText().GetCString()), "Cancel");
    // The measurement provider and the factory's string tables outlive the fixture, so both are
    // cleared here to keep them out of later tests.
    SetAppMeasurementRendererProvider(nullptr);
    LControlFactory::Get().Clear();
}

// The release only hides the dropper; the idle pass afterwards takes it out of its parent. The
// local pointer keeps the object alive, so it can still be asked for its visibility.
TEST_F(StandardControls, FileDropperIsRemovedAfterItsDrag)
{
    auto dropper = Make<LFileDropper>(top, "dropper", {0, 0, true, 10, 10, 30, 30}, 1);
    EXPECT_TRUE(dropper->IsNotFocusable(false));
    window->ProcessMouseButton(0, 1, 0, {20, 20}, 0);
    EXPECT_EQ(dropper->GetDragMode(), 1) << "a press picks it up";
    window->ProcessMouseButton(1, 1, 0, {20, 20}, 0);
    EXPECT_FALSE(dropper->IsVisible(false)) << "released without a move: still removed";
    Idle(1100);
    EXPECT_EQ(top->FindChildByName(String("dropper")), nullptr);
}

// Places a 100 by 100 knob in the corner of `top`, so window coordinates are also knob
// coordinates.
struct KnobCase : StandardControls
{
    RCPtr<LKnob> Knob(const LStringTable::Map& params, int looks = 4)
    {
        return Make<LKnob>(top, "knob", {0, 0, true, 0, 0, 100, 100}, looks, params);
    }
    // Leaves the button held so that a test can look at the knob in the middle of a drag. Each
    // call needs a matching Release, or the next press starts with the drag still open.
    void Drag(const PointT<int>& from, const PointT<int>& to)
    {
        window->ProcessMouseMove(from, 0, 0);
        window->ProcessMouseButton(0, 1, 0, from, 0);
        window->ProcessMouseMove(to, 0, 0);
    }
    void Release(const PointT<int>& at) { window->ProcessMouseButton(1, 1, 0, at, 0); }
};

// With a range of 128 a drag of 127 px covers the whole value, which puts the four-look knob on
// its last frame, index 3.
TEST_F(KnobCase, LinearDragKeysAndHeldBackValues)
{
    auto knob = Knob({{"LINEAR_GESTURE_FULL_RANGE", "128"}});
    ASSERT_EQ(knob->GetFrameCount(), 4);
    recorder->Listen(RCPtr<LControl>(knob.Get()), {"NID_VALUE_CHANGE_CAPTURE"});
    Drag({0, 50}, {127, 50});
    EXPECT_EQ(knob->GetValue(), 1.0);
    EXPECT_EQ(knob->GetActiveLookIndex(), 3);
    knob->SetValue(0.25);
    EXPECT_EQ(knob->GetValue(), 1.0) << "held back during the drag";
    // The net move is -107, so the drag changes the value once more and posts the second capture
    // line. The 0.25 set during the drag then replaces that value on release and adds no capture
    // line.
    window->ProcessMouseMove({10, 40}, 0, 0); // left and up cancel out: dx - dy = -117 + 10
    Release({10, 40});
    EXPECT_EQ(knob->GetValue(), 0.25) << "applied at the drag end";
    EXPECT_EQ(trace, (Trace{"knob: NID_VALUE_CHANGE_CAPTURE", "knob: NID_VALUE_CHANGE_CAPTURE"}));

    // Arrow keys step one unit of 0..127; Shift+Up is not the knob's.
    knob->SetFocus(true);
    trace.clear();
    recorder->Listen(RCPtr<LControl>(knob.Get()), {"NID_VALUE_CHANGE_KEY_DOWN", "NID_VALUE_CHANGE_KEY_UP"});
    const double start = knob->GetValueInRange();
    const auto up = LKeyParam::Create(KeyCode{kKeyVirtual | (38 << 16)}, true);
    // Two presses without a release between them step twice but post one KEY_DOWN; KEY_UP follows
    // with the release. Here 0 means the key was taken and 1 that it was not.
    EXPECT_EQ(knob->ProcessKey(up), 0);
    EXPECT_EQ(knob->ProcessKey(up), 0);
    EXPECT_DOUBLE_EQ(knob->GetValueInRange(), start + 2);
    EXPECT_EQ(knob->ProcessKey(LKeyParam::Create(KeyCode{kKeyVirtual | kKeyShift | (38 << 16)}, true)), 1);
    // The key number without kKeyVirtual is what counts as the release.
    EXPECT_EQ(knob->ProcessKey(LKeyParam::Create(KeyCode{38 << 16}, true)), 0); // the release
    EXPECT_EQ(trace, (Trace{"knob: NID_VALUE_CHANGE_KEY_DOWN", "knob: NID_VALUE_CHANGE_KEY_UP"}));
}

// Angles run clockwise from the top, and the sweep from 225 through 0 to 135 is 270 degrees. The
// top is 135 degrees into it, 135 / 270 = 0.5; the right side is 225 degrees in. Points in the gap
// at the bottom go to the nearer end: (57, 89) gives 1, (43, 89) gives 0, and the exact middle
// gives 1.
TEST_F(KnobCase, RadialAnglesAndTheDeadZone)
{
    auto knob = Knob({{"RADIAL_GESTURE_START_ANGLE", "225"}, {"RADIAL_GESTURE_END_ANGLE", "135"}});
    ASSERT_TRUE(knob->IsRadial());
    ASSERT_EQ(knob->GetCentre(), PointT<int>(50, 50));
    knob->SetDragThreshold(0); // the press itself starts the drag
    struct Case
    {
        PointT<int> at;
        double value;
    } cases[] = {
        {{50, 10}, 0.5}, {{50, 90}, 1.0}, {{57, 89}, 1.0}, {{43, 89}, 0.0}, {{90, 50}, 0.5 + 90.0 / 270}};
    for (const Case& c : cases) {
        // None of the cases expects 0.3, so a press that changes nothing cannot pass.
        knob->SetValue(0.3);
        window->ProcessMouseButton(0, 1, 0, c.at, 0);
        EXPECT_NEAR(knob->GetValue(), c.value, 1e-9) << c.at.x << "," << c.at.y;
        Release(c.at);
        knob->SetDragThreshold(0);
    }
}

// A full drag takes range minus one pixels, so a range of 1 would divide by zero and is raised to
// 2. Without a usable parameter the range comes from the looks: 128 for none, 100 for 100, and 120
// for 30, four pixels a look.
TEST_F(KnobCase, DegenerateSkinsNeverDivideByZero)
{
    struct Case
    {
        const char* range;
        int looks;
        int32_t expected;
    } cases[] = {{nullptr, 0, 128}, {"0", 0, 128}, {"1", 4, 2}, {nullptr, 100, 100}, {nullptr, 30, 120}};
    for (const Case& c : cases) {
        LStringTable::Map params;
        // For null the key is left out altogether, which is a different case from the text "0".
        if (c.range)
            params["LINEAR_GESTURE_FULL_RANGE"] = c.range;
        auto knob = Knob(params, c.looks);
        EXPECT_EQ(knob->GetLinearGestureRange(), c.expected) << c.looks;
        if (c.looks > 0) {
            Drag({0, 50}, {127, 50});
            EXPECT_EQ(knob->GetValue(), 1.0) << "never NaN";
            Release({127, 50});
        }
        // Every knob is put at the same place, so the old one is detached before the next one has
        // to receive the mouse.
        knob->SetParent(nullptr);
    }

    // Ctrl with a fine multiplier as large as the range leaves no step to round to.
    SetAppKeyStateProvider([](int key) { return key == 17; });
    auto fine = Knob({{"LINEAR_GESTURE_FULL_RANGE", "128"}, {"FINE_ADJUST_MULTIPLIER", "128"}});
    Drag({0, 50}, {127, 50});
    EXPECT_EQ(fine->GetValue(), 1.0) << "never NaN";
    Release({127, 50});
    // The provider is not part of the fixture; left in place, it would report Ctrl as held to
    // later tests.
    SetAppKeyStateProvider(nullptr);
}

// Builds a meter whose parts are child descriptors: the bar, the two ends of the peak marker's
// path and the clip button. They must be in the descriptor before the meter is created from it.
struct MeterCase : StandardControls
{
    RCPtr<LLevelMeter> Meter(double width, double height, bool withOverlay = true)
    {
        auto d = Descriptor("meter", {0, 0, true, 0, 0, width, height}, 1);
        if (withOverlay)
            Descriptor("activeOverlay", {0, 0, true, 0, 0, width, height}, 1, {}, d);
        auto lo = Descriptor("peakLo", {0, 0, true, 10, 10, 2, 2}, 1, {}, d);
        Descriptor("peakHi", {0, 0, true, 90, 190, 2, 2}, 1, {}, d);
        auto clip = Descriptor("clipButton", {0, 0, true, 0, 0, 10, 10}, 14, {}, d);
        // Makes the child an LButton instead of a plain control, so that it has the click handling
        // the clip light test uses.
        clip->mCreateFunction = &LControl::CreateInstance<LButton>;
        RCPtr<LControl> meter = LControl::CreateInstance<LLevelMeter>(top, d);
        return RCPtr<LLevelMeter>(dynamic_cast<LLevelMeter*>(meter.Get()));
    }
};

// A horizontal bar is as long as the level, 0.25 of 100 being 25. A vertical one covers the part
// above the level, 200 * (1 - 0.25) = 150, and so vanishes at full level. A bar of less than half
// a pixel, such as 0.004 * 100 = 0.4, is hidden.
TEST_F(MeterCase, BarAndPeakFollowTheLevels)
{
    struct Case
    {
        double width, height, level;
        bool shown;
        double extent;
    } cases[] = {
        {100, 20, 0.25, true, 25},  {100, 20, 0.004, false, 0}, {100, 20, -0.5, false, 0},
        {20, 200, 0.25, true, 150}, {20, 200, 1.0, false, 0},
    };
    for (const Case& c : cases) {
        auto meter = Meter(c.width, c.height);
        meter->SetLevels(0, c.level, 0);
        const RCPtr<LControl>& bar = meter->GetActiveOverlay();
        EXPECT_EQ(bar->IsVisible(false), c.shown) << c.level;
        if (c.shown) {
            EXPECT_EQ(meter->IsVertical() ? bar->GetRect().height : bar->GetRect().width, c.extent)
                << c.level;
        }
        EXPECT_GE(meter->GetValue(), 0.0) << "the value is clamped";
        // Detaching the meter keeps `top` free of meters from earlier rows.
        meter->SetParent(nullptr);
    }

    auto meter = Meter(100, 20);
    meter->SetLevels(0, 0.5, 0.5);
    ASSERT_NE(meter->GetPeakMarker(), nullptr);
    EXPECT_TRUE(meter->GetPeakMarker()->IsVisible(false));
    EXPECT_EQ(meter->GetPeakMarker()->GetRect().x, 40);
    // The third argument is the peak; at 0 the marker is hidden although the level is unchanged.
    meter->SetLevels(0, 0.5, 0);
    EXPECT_FALSE(meter->GetPeakMarker()->IsVisible(false));

    auto bare = Meter(100, 20, false);
    EXPECT_EQ(bare->SetLevels(0, 0.5, 0), 0) << "no bar to size";
}

// The first argument of SetLevels is a running count. Without the latch the light is on only when
// the count differs from that of the call before, so 3, 4, 4 ends dark; with the latch 5, 6, 6
// stays lit until the clip button is clicked.
TEST_F(MeterCase, ClipLightLatchesUntilClicked)
{
    auto meter = Meter(100, 20);
    std::vector<bool> lit;
    for (int count : {3, 4, 4}) {
        meter->SetLevels(count, 0.5, 0);
        lit.push_back(meter->IsClipLit());
    }
    EXPECT_EQ(lit, (std::vector<bool>{true, true, false}));

    ASSERT_EQ(meter->SetClipLatch(true), 0);
    lit.clear();
    for (int count : {5, 6, 6}) {
        meter->SetLevels(count, 0.5, 0);
        lit.push_back(meter->IsClipLit());
    }
    EXPECT_EQ(lit, (std::vector<bool>{true, true, true}));
    recorder->Listen(RCPtr<LControl>(meter.Get()), {"NID_CLIPLIGHT_UNLATCHED"});
    auto click = [&] {
        // Calls the button's handler directly, so the result depends neither on hit testing nor on
        // where the meter lies.
        meter->GetClipButton()->OnLeftClick(LMouseButtonParam::Create(1, {1, 1}, 0, false, 0, 0));
    };
    click();
    EXPECT_FALSE(meter->IsClipLit());
    EXPECT_EQ(trace, (Trace{"meter: NID_CLIPLIGHT_UNLATCHED"}));
    click();
    EXPECT_EQ(trace.size(), 1u) << "a dark light posts nothing";

    auto bare = Make<LLevelMeter>(top, "bare", {0, 0, true, 0, 0, 100, 20}, 1);
    qm25ta::AssertionRecorder assertions;
    // Without a clip button there is nothing to unlatch with, so latching is refused with an error
    // and an assertion. The line number has to follow changes in LevelMeter.cpp.
    EXPECT_EQ(bare->SetClipLatch(true), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("Controls/LevelMeter.cpp", 109));
    EXPECT_FALSE(bare->IsClipLit());
}

// Marking moves a row from look 0 to 3, disabling to 6, and selection adds seven to each. A
// separator shows 13 whatever its other states are.
TEST_F(StandardControls, ListBoxRowLooksAndMenuModeCapture)
{
    auto row = Make<LListBoxItem>(top, "row", {0, 0, true, 0, 0, 100, 14});
    struct Case
    {
        bool enabled, selected, marked, separator;
        int32_t look;
    } cases[] = {
        {true, false, false, false, 0}, {true, true, false, false, 7},   {true, false, true, false, 3},
        {true, true, true, false, 10},  {false, false, false, false, 6}, {false, true, false, false, 13},
        {true, true, true, true, 13},
    };
    for (const Case& c : cases) {
        // The separator state is cleared first and set last: a separator drops its text, so the
        // text has to be set while the row is still an ordinary one.
        row->SetSeparator(false);
        row->SetEnabled(c.enabled);
        row->SetValue(c.selected ? 1.0 : 0.0);
        row->SetMarked(c.marked);
        row->SetText(String("item"));
        row->SetSeparator(c.separator);
        EXPECT_EQ(row->GetActiveLookIndex(), c.look) << c.enabled << c.selected << c.marked << c.separator;
    }
    EXPECT_TRUE(row->GetLabel().IsEmpty()) << "a separator has no text";

    // Pressed and dragged off shows the hot look; back on, pressed again.
    row->SetSeparator(false);
    row->SetValue(0.0);
    row->SetMarked(false);
    window->ProcessMouseMove({10, 5}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 5}, 0);
    window->ProcessMouseMove({11, 5}, 0, 0);
    EXPECT_EQ(row->GetActiveLookIndex(), 2);
    // The row is 14 high, so y 50 is outside it while the button is still held.
    window->ProcessMouseMove({10, 50}, 0, 0);
    EXPECT_EQ(row->GetActiveLookIndex(), 1);
    window->ProcessMouseMove({10, 5}, 0, 0);
    EXPECT_EQ(row->GetActiveLookIndex(), 2);
    window->ProcessMouseButton(1, 1, 0, {10, 5}, 0);

    // In menu mode the list captures the mouse instead of the row.
    auto list = Make<LControl>(top, "list", {0, 0, true, 0, 100, 100, 100}, 1);
    auto item = Make<LListBoxItem>(list, "item1", {0, 0, true, 0, 0, 100, 14});
    ASSERT_EQ(item->GetParent().Get(), list.Get());
    item->SetRectangle({0, 27.5, 100, 14});
    item->SetMenuMode(true);
    window->ProcessMouseButton(0, 1, 0, {300, 300}, 0); // a held button for the capture
    // The point (3, 4) is in the item's coordinates. The item's top of 27.5 makes it y 31.5 in the
    // list, rounded to 32, and the list's own top of 100 gives the 132 expected below.
    ASSERT_EQ(item->SetCapture(1, {3, 4}), 0);
    EXPECT_TRUE(list->HasCapture());
    EXPECT_FALSE(item->HasCapture());
    EXPECT_EQ(list->GetConditionsParam()->pointerPosition, PointT<double>(3, 132)) << "(3, 32) in the list";
    window->ProcessMouseButton(1, 1, 0, {300, 300}, 0);
}

} // namespace
