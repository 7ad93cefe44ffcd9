// The control base under a root window: pointer scripts checked against the
// notification trace, focus and keys, invalidation and idle requests.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Application/FrameworkAppServices.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;
using qm25ta::LayoutValues;
using qm25ta::MakeControl;
using qm25ta::Trace;

// Feeds pointer moves, button events and keys into a root window and checks how the controls below
// it react. The fixture's recorder and its tracing controls write into one shared trace, so hooks
// and notifications can be compared in the order they happened. A press is preceded by a move to
// the same point, as the scripts do throughout, and idle work is driven by hand with
// DispatchKeyParams. Timed behaviour reads a replaceable tick provider, which is global and has to
// be reset, like the application's hot keys, before a test ends.
struct ControlWindow : testing::Test
{
    ControlWindow()
    {
        window = LRootWindow::Create();
        top = MakeControl(nullptr, "top");
        window->SetRootControl(top);
        recorder = new qm25ta::NotificationRecorder(trace);
    }
    ~ControlWindow() override
    {
        // Unsubscribing comes before the tree is taken down, so the controls' detaching adds
        // nothing to the trace.
        recorder->UnsubscribeAll();
        window->SetRootControl(nullptr);
    }
    RCPtr<qm25ta::TracingControl> Tracing(const RCPtr<LControl>& parent, const char* name,
                                          const LayoutValues& values)
    {
        // The factory helper returns the base type, so the control is cast back to reach its trace
        // pointer. The second reference is made from the raw pointer while c still holds the
        // control, which relies on the count living in the object.
        RCPtr<LControl> c = MakeControl<qm25ta::TracingControl>(parent, name, values);
        auto* t = dynamic_cast<qm25ta::TracingControl*>(c.Get());
        t->trace = &trace;
        return RCPtr<qm25ta::TracingControl>(t);
    }
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    // Declared before the recorder, so it is destroyed after the recorder that writes to it.
    Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder;
};

TEST_F(ControlWindow, PressAndReleaseGiveTheNotificationTrace)
{
    auto first = Tracing(top, "first", {0, 0, true, 0, 0, 50, 50});
    auto button = Tracing(top, "button", {1, 0, true, 100, 0, 50, 50});
    // Another control holds the focus first, so the press has a focus change to report.
    first->SetFocus(true);
    recorder->Listen(RCPtr<LControl>(button.Get()),
                     {"NID_HAS_FOCUS_CONDITION_CHANGE", "NID_MOUSE_DOWN", "NID_CAPTURE_CONDITION_CHANGE",
                      "NID_LEFT_DRAG_CONDITION_CHANGE", "NID_MOUSE_UP", "NID_LEFT_CLICK"});
    window->ProcessMouseMove({110, 10}, 0, 0);
    EXPECT_TRUE(button->IsHovered());
    window->ProcessMouseButton(0, 1, 0, {110, 10}, 0);
    window->ProcessMouseButton(1, 1, 0, {110, 10}, 0);
    // The focus moves before the press is handled, and each hook runs before its notification. On
    // release the capture and drag conditions end first, and the click comes last.
    EXPECT_EQ(trace, (Trace{"button: NID_HAS_FOCUS_CONDITION_CHANGE", "button: left down hook",
                            "button: NID_MOUSE_DOWN", "button: NID_CAPTURE_CONDITION_CHANGE",
                            "button: NID_LEFT_DRAG_CONDITION_CHANGE", "button: left up hook",
                            "button: NID_MOUSE_UP", "button: NID_CAPTURE_CONDITION_CHANGE",
                            "button: NID_LEFT_DRAG_CONDITION_CHANGE", "button: NID_LEFT_CLICK"}));
    EXPECT_EQ(window->GetFocusedControl().Get(), button.Get());
    EXPECT_FALSE(button->HasCapture());
}

TEST_F(ControlWindow, MovingOnePixelTurnsThePressIntoADrag)
{
    auto button = Tracing(top, "button", {0, 0, true, 0, 0, 50, 50});
    recorder->Listen(RCPtr<LControl>(button.Get()),
                     {"NID_MOUSE_MOVE", "NID_LEFT_DRAG_CONDITION_CHANGE", "NID_LEFT_CLICK"});
    window->ProcessMouseMove({10, 10}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 10}, 0);
    // Set while the button is already down, because the mode applies to the press in progress.
    button->SetDragMode(2, 3); // a drag mode: the release is no click
    // Drops the entries of the press, so the three counted below come from the single move.
    trace.clear();
    window->ProcessMouseMove({11, 10}, 0, 0);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0], "button: NID_MOUSE_MOVE") << "a move to the press point first";
    // Clearing the trace did not clear the payloads, so they are counted from the end: the last
    // three belong to the three entries of this move.
    auto* first =
        dynamic_cast<LPointWithModifiersParam*>(recorder->payloads[recorder->payloads.size() - 3].Get());
    ASSERT_NE(first, nullptr);
    // The pointer is already at (11, 10), but the first move reports the press point, so a drag
    // starts where the button went down.
    EXPECT_EQ(first->GetPoint(), PointT<int>(10, 10));
    EXPECT_EQ(trace[1], "button: NID_LEFT_DRAG_CONDITION_CHANGE");
    EXPECT_EQ(trace[2], "button: NID_MOUSE_MOVE");
    // Down and drag exclude each other: after the move the drag bit is set and the down bit is
    // gone.
    EXPECT_EQ(button->GetConditions() & (kCondLeftDown | kCondLeftDrag), kCondLeftDrag);
    trace.clear();
    window->ProcessMouseButton(1, 1, 0, {11, 10}, 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "button: NID_LEFT_CLICK"), 0);
}

TEST_F(ControlWindow, TwoButtonsKeepTheCaptureUntilTheLastRelease)
{
    auto button = Tracing(top, "button", {0, 0, true, 0, 0, 50, 50});
    window->ProcessMouseMove({5, 5}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {5, 5}, 0);
    window->ProcessMouseButton(0, 4, 0, {5, 5}, 0);
    // Button 1 is released while button 4 is still held, so the capture has to stay.
    window->ProcessMouseButton(1, 1, 0, {5, 5}, 0);
    EXPECT_TRUE(button->HasCapture());
    window->ProcessMouseButton(1, 4, 0, {5, 5}, 0);
    EXPECT_FALSE(button->HasCapture());
    EXPECT_EQ(window->GetCaptureControl(), nullptr);

    // Bad input: an unknown button and a pointer index beyond 9.
    qm25ta::AssertionRecorder assertions;
    // Calls the handler directly, past the window, so the refusal seen here is the control's own.
    EXPECT_EQ(button->OnMouseDown(LMouseButtonParam::Create(3, {1, 1}, 0, false, 0, 0)), QF_E_INVALIDARG);
    // 10 and -1 are the nearest values outside the valid pointer indexes 0 to 9, one on each side.
    window->ProcessMouseButton(0, 1, 0, {5, 5}, 10);
    EXPECT_TRUE(assertions.Has("ControlBase/RootWindow", 295));
    window->ProcessMouseButton(1, 1, 0, {5, 5}, -1);
    EXPECT_TRUE(assertions.Has("ControlBase/RootWindow", 340));
}

TEST_F(ControlWindow, TabStaysInItsContainerAndCtrlTabLeavesIt)
{
    // The first layout value is the tab stop. Left comes before right, and each holds two stops of
    // its own, so the four controls form two separate rings.
    auto left = MakeControl(top, "left", {0, 0, true, 0, 0, 100, 100});
    auto right = MakeControl(top, "right", {1, 0, true, 200, 0, 100, 100});
    auto l1 = MakeControl(left, "l1", {0});
    auto l2 = MakeControl(left, "l2", {1});
    auto r1 = MakeControl(right, "r1", {0});
    auto r2 = MakeControl(right, "r2", {1});
    l2->SetFocus(true);
    ASSERT_TRUE(l2->HasFocus());
    // Every ancestor of the focused control reports that it contains the focus, not just the
    // direct parent.
    EXPECT_TRUE(left->ContainsFocus());
    EXPECT_TRUE(top->ContainsFocus());

    // From l2, the last stop, plain Tab goes to l1 and not on to r1.
    window->DispatchKeyParam(LKeyParam::Create(qm25ta::Tab(), true));
    EXPECT_TRUE(l1->HasFocus()) << "Tab on the last stop wraps to the first of the container";
    EXPECT_FALSE(l2->HasFocus());
    window->DispatchKeyParam(LKeyParam::Create(qm25ta::Tab(kModifierShift), true));
    EXPECT_TRUE(l2->HasFocus()) << "Shift+Tab on the first goes to the last";

    window->DispatchKeyParam(LKeyParam::Create(qm25ta::Tab(kModifierCtrl), true));
    EXPECT_TRUE(r1->HasFocus()) << "Ctrl+Tab: the next container's first stop";
    EXPECT_FALSE(left->ContainsFocus());
    // Going backwards enters at the far end: from r1 the focus lands on l2, not l1.
    window->DispatchKeyParam(LKeyParam::Create(qm25ta::Tab(kModifierCtrl | kModifierShift), true));
    EXPECT_TRUE(l2->HasFocus()) << "Ctrl+Shift+Tab: the previous container's last stop";
}

TEST_F(ControlWindow, KeysNobodyUsesEndAtTheApplicationsHotKeys)
{
    // Nothing empties this queue during the test, so its count is the number of hot keys served so
    // far.
    RCPtr<LNotificationCenter> centre = LNotificationCenter::Create(String("hotkeys"));
    RCPtr<LGlobalHotKeyManager> appKeys(new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(centre.Get())));
    appKeys->AddHotKey(KeyCode::FromVirtualKey(112, 0), String("NID_HELP_REQ"));
    // The table is global to the application; it is installed before the keys are sent and taken
    // out at the end.
    SetAppHotKeys(appKeys.Get());
    auto a = MakeControl(top, "a", {0});
    a->SetFocus(true);
    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(112, 0), true));
    EXPECT_EQ(centre->GetQueuedCount(), 1) << "F1 reached the application's table";
    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(113, 0), true));
    EXPECT_EQ(centre->GetQueuedCount(), 1) << "an unbound key posts nothing";
    // Without this the next test would still find this test's table installed.
    SetAppHotKeys(nullptr);
}

TEST_F(ControlWindow, SiblingHotKeysAndWantsTab)
{
    // An LHK entry binds the notification named after the dot to a key. The table is found by
    // control type and name, so it has to be registered before the player is made.
    auto table = LStringTable::Create({{"LHK.NID_PLAY", String("VKEY_SPACE")}});
    LControlFactory::Get().RegisterStringTable(String("Control|player"), table);
    auto player = MakeControl(top, "player", {1});
    // The player keeps its hot key after the factory is cleared, so the binding was read when it
    // was created. The editor is made afterwards and sees none of these strings.
    LControlFactory::Get().Clear();
    auto editor = MakeControl(top, "editor", {0}, {{"WANTS_TAB", String("true")}});
    ASSERT_TRUE(player->HasHotKey(String("NID_PLAY")));
    // An id without a binding gives kNoKey and not an error.
    EXPECT_EQ(player->GetHotKeyCode(String("NID_PAUSE")).code, kNoKey);

    // The application binds space too: it sees the key only when no sibling used it.
    RCPtr<LNotificationCenter> centre = LNotificationCenter::Create(String("siblings"));
    RCPtr<LGlobalHotKeyManager> appKeys(new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(centre.Get())));
    appKeys->AddHotKey(KeyCode::FromVirtualKey(32, 0), String("NID_APP_SPACE"));
    SetAppHotKeys(appKeys.Get());
    editor->SetFocus(true);
    ASSERT_TRUE(editor->HasFocus());
    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(32, 0), true));
    // The focus is on the editor, which has no hot key for space. The key goes to its sibling, the
    // player, and stops there before it reaches the application's table.
    EXPECT_EQ(centre->GetQueuedCount(), 0) << "the sibling's hot key used the key";
    player->SetEnabled(false);
    window->DispatchKeyParam(LKeyParam::Create(KeyCode::FromVirtualKey(32, 0), true));
    EXPECT_EQ(centre->GetQueuedCount(), 1) << "a disabled sibling serves no hot keys";

    window->DispatchKeyParam(LKeyParam::Create(qm25ta::Tab(), true));
    EXPECT_TRUE(editor->HasFocus()) << "WANTS_TAB keeps the Tab";
    SetAppHotKeys(nullptr);
}

TEST_F(ControlWindow, InvalidationReachesTheWindowInWholePixels)
{
    auto child = MakeControl(top, "child", {0, 0, true, 10, 20, 30, 40});
    // Throws away the dirty area left by creating the child, so the next read holds the one
    // rectangle.
    window->TakeDirtyRegion();
    child->InvalidateRect({0.5, 0.5, 2.2, 2.2}, true);
    // The rectangle runs from 0.5 to 2.7 on both axes. It is widened outwards to 0 to 3 and moved
    // by the child's position (10, 20), which gives 3 by 3 pixels.
    EXPECT_EQ(window->TakeDirtyRegion(), (std::vector<RectT<int>>{{10, 20, 3, 3}}));
    child->SetVisible(false);
    // Hiding the child dirties the window as well, so that is taken out before the real check.
    window->TakeDirtyRegion();
    child->InvalidateRect({0, 0, 5, 5}, true);
    EXPECT_TRUE(window->TakeDirtyRegion().empty()) << "a hidden control's invalidations stop at it";
}

TEST_F(ControlWindow, IdleRequestsAreCounted)
{
    auto child = MakeControl(top, "child");
    int idles = 0;
    // Inherits the base constructors so that MakeControl can create it like any other control.
    struct Counting : LControl
    {
        using LControl::LControl;
        int* count = nullptr;
        void ProcessIdle() override { ++*count; }
    };
    RCPtr<LControl> c = MakeControl<Counting>(top, "counting");
    // The counter is connected before the first idle request, because ProcessIdle uses the pointer
    // unchecked.
    dynamic_cast<Counting*>(c.Get())->count = &idles;
    c->SubscribeIdle();
    c->SubscribeIdle();
    c->UnsubscribeIdle();
    // This call is what delivers the idle tick. Two open requests less one leave one, and a
    // control is called once a tick, however many requests it holds.
    window->DispatchKeyParams(true);
    EXPECT_EQ(idles, 1) << "two requests and one release keep NID_IDLE";
    c->UnsubscribeIdle();
    window->DispatchKeyParams(true);
    EXPECT_EQ(idles, 1);

    // A scheduled removal happens at the next idle tick and releases its idle request.
    EXPECT_EQ(top->ScheduleChildRemoval(child), 0);
    EXPECT_EQ(top->GetIdleRequestCount(), 1);
    window->DispatchKeyParams(true);
    EXPECT_EQ(top->FindChildByName(String("child")), nullptr);
    EXPECT_EQ(top->GetIdleRequestCount(), 0);
}

} // namespace

namespace {

TEST_F(ControlWindow, AnimationsFollowTheClockNotTheTicks)
{
    uint32_t now = 1000;
    // The clock captures a local by reference, so it must be installed before the animation starts
    // and removed before this test returns.
    SetAppTickCountProvider([&now] { return now; });
    auto mover = MakeControl(top, "mover", {0, 0, true, 100, 100, 20, 20});
    ASSERT_EQ(mover->MoveBy({30, -10}), 0);
    EXPECT_EQ(mover->MoveBy({1, 1}), QF_E_FAIL) << "one move at a time";
    now += 10;
    window->DispatchKeyParams(true);
    // 10 ms moved x by 10 and y by the full 10, so each axis runs at one pixel per millisecond and
    // ends on its own.
    EXPECT_EQ(mover->GetRect().x, 110);
    EXPECT_EQ(mover->GetRect().y, 90) << "the Y part is done after 10 ms";
    now += 25; // a slow tick: a bigger step, not a slower animation
    window->DispatchKeyParams(true);
    // 35 ms have passed in all, but the step is cut at the requested 30: 100 + 30 = 130.
    EXPECT_EQ(mover->GetRect().x, 130);
    EXPECT_EQ(mover->GetRect().y, 90);
    // Reaching the target does not end the move; one more tick is needed to notice it and release
    // the idle request.
    now += 1;
    window->DispatchKeyParams(true);
    EXPECT_EQ(mover->GetIdleRequestCount(), 0) << "the move ended by itself";

    // Growing stops at the maximum.
    auto grower = MakeControl(top, "grower", {0, 0, true, 0, 200, 20, 20});
    SizeLimit minimum, maximum;
    // Both limits are read first, so that writing back the new maximum leaves the minimum as it
    // was.
    grower->GetLimitPlacement(0, minimum, maximum);
    maximum.mAbs = 50;
    grower->SetLimitPlacement(0, minimum, maximum);
    ASSERT_EQ(grower->StartGrow(0), 0);
    EXPECT_EQ(grower->StartShrink(0), 0);
    EXPECT_EQ(grower->StartGrow(0), 0);
    // Three starts leave one request, so each start takes over from the opposite animation and
    // does not add to it.
    EXPECT_EQ(grower->GetIdleRequestCount(), 1) << "grow and shrink exclude each other";
    now += 250;
    window->DispatchKeyParams(true);
    // 250 ms would be far more than the 30 pixels left, so the width is held at the maximum of 50.
    EXPECT_EQ(grower->GetRect().width, 50);
    now += 1;
    window->DispatchKeyParams(true);
    EXPECT_EQ(grower->GetIdleRequestCount(), 0);
    SetAppTickCountProvider(nullptr);
}

} // namespace

namespace {

// Accepts whatever is dragged over it and logs the three callbacks, so a test can compare their
// order. The trace pointer must be set before a drag reaches the control, because the callbacks
// use it unchecked.
struct DropTarget : LControl
{
    using LControl::LControl;
    bool AcceptsDrop(const RCPtr<LControl>&) override { return true; }
    void OnDragEnter(const RCPtr<LControl>&) override { trace->push_back("enter"); }
    void OnDragLeave(const RCPtr<LControl>&) override { trace->push_back("leave"); }
    QFRESULT OnDrop(const RCPtr<LControl>&) override
    {
        trace->push_back("drop");
        return 0;
    }
    Trace* trace = nullptr;
};

// Adds a hand-driven clock and a scripted drag to the window fixture. The control under test is
// returned still pressed, so a test can look at the drag before it sends the release itself.
struct ControlDragging : ControlWindow
{
    // Press at from, choose the drag mode, then move to each point in turn.
    RCPtr<LControl> Drag(const LayoutValues& values, int32_t mode, uint32_t flags, PointT<int> from,
                         std::initializer_list<PointT<int>> moves)
    {
        RCPtr<LControl> c = MakeControl(top, "dragged", values);
        window->ProcessMouseMove(from, 0, 0);
        window->ProcessMouseButton(0, 1, 0, from, 0);
        // The press has to come first: the mode is given to the control that now holds the button.
        c->SetDragMode(mode, flags);
        for (const auto& p : moves) {
            // 50 ms pass before each move, which gives velocity measurements a known time step.
            now += 50;
            window->ProcessMouseMove(p, 0, 0);
        }
        return c;
    }
    ControlDragging()
    {
        SetAppTickCountProvider([this] { return now; });
    }
    // The clock captures this fixture, so it is removed here, before now goes away and before the
    // base fixture takes the tree down.
    ~ControlDragging() override { SetAppTickCountProvider(nullptr); }
    uint32_t now = 1000;
};

TEST_F(ControlDragging, MoveAndResizeModes)
{
    struct Case
    {
        int32_t mode;
        uint32_t flags;
        PointT<int> to;
        RectT<double> expected;
        const char* what;
    };
    // The control covers 100 to 150. Dragging the left edge from 101 to 190 asks for 89 pixels,
    // more than the width; the right edge stays at 150, so the width of 1 puts x at 149.
    for (const Case& c : {Case{2, 1, {130, 125}, {120, 100, 50, 50}, "mode 2, flag 1: horizontal only"},
                          Case{4, 8, {121, 110}, {120, 100, 30, 50}, "left edge 20 to the right"},
                          Case{4, 8, {190, 110}, {149, 100, 1, 50}, "the width stops at 1"},
                          Case{4, 16, {110, 130}, {100, 120, 50, 30}, "top edge"}}) {
        SCOPED_TRACE(c.what);
        // The left-edge cases press at x 101, right on the edge, and the others at 110; the
        // expected shifts count from that press point.
        RCPtr<LControl> dragged =
            Drag({0, 0, true, 100, 100, 50, 50}, c.mode, c.flags,
                 c.mode == 4 && c.flags == 8 ? PointT<int>{101, 110} : PointT<int>{110, 110}, {c.to});
        EXPECT_EQ(dragged->GetRect(), c.expected);
        // The release ends this drag before the next case presses in the same window.
        window->ProcessMouseButton(1, 1, 0, c.to, 0);
        dragged->OnDetachedFromRootWindow();
    }
}

TEST_F(ControlDragging, NearTheVisibleEdgeTheParentScrolls)
{
    // Against the window's default width of 1024, x 1014 is 10 pixels from the edge and starts the
    // scrolling, while 950 is 74 away and stops it.
    RCPtr<LControl> dragged = Drag({0, 0, true, 900, 100, 50, 50}, 3, 1, {910, 110}, {{1014, 110}});
    EXPECT_TRUE(top->IsScrollAnimating(0));
    EXPECT_EQ(top->GetScrollVelocity(0), 315) << "(20 + 1) x 15 pixels per second";
    window->ProcessMouseMove({950, 110}, 0, 0);
    EXPECT_FALSE(top->IsScrollAnimating(0)) << "out of the zone";
    window->ProcessMouseButton(1, 1, 0, {950, 110}, 0);
}

TEST_F(ControlDragging, KineticScrollMeasuresTheFinger)
{
    RCPtr<LControl> dragged = Drag({0, 0, true, 100, 100, 50, 50}, 6, 2, {110, 110}, {{110, 105}, {110, 95}});
    // The last move alone is measured: 105 to 95 is 10 pixels in 0.05 seconds. The sign is dropped
    // because the direction is not the point here.
    EXPECT_DOUBLE_EQ(std::abs(dragged->GetKineticVelocity().y), 200) << "10 pixels in 50 ms";
    // The finger travelled 15 in all, but the offset is 10: the first move of 5 turned the press
    // into a drag and scrolled nothing.
    EXPECT_EQ(dragged->GetScrollOffset().y, 10) << "the content follows the finger";
    EXPECT_EQ(dragged->GetRect(), RectT<double>(100, 100, 50, 50)) << "the control itself stays";
    window->ProcessMouseButton(1, 1, 0, {110, 95}, 0);
}

TEST_F(ControlDragging, DropTargetsSeeEnterDropLeave)
{
    Trace events;
    RCPtr<LControl> target = MakeControl<DropTarget>(top, "target", {0, 0, true, 300, 100, 100, 100});
    dynamic_cast<DropTarget*>(target.Get())->trace = &events;
    RCPtr<LControl> dragged =
        Drag({0, 0, true, 100, 100, 50, 50}, 1, 3, {110, 110}, {{200, 150}, {350, 150}});
    EXPECT_EQ(window->GetCursorName(), String("UI_CURSOR_DROP_MOVE"));
    EXPECT_EQ(dragged->GetDropTarget(), target);
    // The press was 10 pixels inside the control, and that distance is kept: 350 - 10 = 340.
    EXPECT_EQ(dragged->GetRect().x, 340) << "the dragged control follows the pointer";
    window->ProcessMouseButton(1, 1, 0, {350, 150}, 0);
    // The drop is followed by a leave, so a target can undo its enter state in one place whether
    // or not something was dropped.
    EXPECT_EQ(events, (Trace{"enter", "drop", "leave"}));
    EXPECT_EQ(window->GetCursorName(), String(""));
    EXPECT_TRUE(dragged->GetLayout()->mClipToParent) << "clipping again after the drop";
}

} // namespace

namespace {

TEST_F(ControlWindow, FocusMovesToFocusableControls)
{
    auto box = MakeControl(top, "box", {0, 0, true, 0, 0, 200, 200});
    // The property turns focus off for the label while it still receives the pointer, which is
    // what sends the press looking for an ancestor.
    auto label = MakeControl(box, "label", {0, 0, true, 0, 0, 50, 50}, {{"NOT_FOCUSABLE", String("true")}});
    auto field = MakeControl(box, "field", {1, 0, true, 60, 0, 50, 50});
    auto other = MakeControl(top, "other", {1, 0, true, 300, 0, 50, 50});
    other->SetFocus(true);
    ASSERT_TRUE(other->HasFocus());

    // A press on a control that cannot take the focus: the nearest focusable
    // ancestor takes it and hands it to its first focusable child.
    window->ProcessMouseMove({10, 10}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 10}, 0);
    window->ProcessMouseButton(1, 1, 0, {10, 10}, 0);
    EXPECT_TRUE(field->HasFocus());
    EXPECT_TRUE(box->ContainsFocus());
    EXPECT_FALSE(other->HasFocus());
    EXPECT_EQ(window->GetFocusedControl(), field);
    // The box only passed the focus on, so it is not remembered: the last focused control is the
    // one that lost it.
    EXPECT_EQ(window->GetLastFocusedControl(), other);

    // The focused control becomes not focusable: the focus moves on.
    field->SetNotFocusable(true);
    EXPECT_FALSE(field->HasFocus());
    // The field's tab stop was 1; a negative value takes it out of the focus order.
    EXPECT_LT(field->GetLayout()->mTabStop, 0) << "the tab stop's sign records it";
    EXPECT_FALSE(box->ContainsFocus()) << "no focusable child left in the box";

    // Hiding the focused control moves the focus through its parent.
    other->SetFocus(true);
    ASSERT_TRUE(other->HasFocus());
    other->SetVisible(false);
    EXPECT_FALSE(other->HasFocus());
}

} // namespace
