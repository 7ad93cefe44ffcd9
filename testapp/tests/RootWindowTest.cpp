// The root window between the native window and the control tree: pointer
// routing, keys, focus across windows, the deferred close, invalidation and
// the render pass with its unclipped controls.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/FakeWindowServices.h"
#include "tests/support/RecordingRenderer.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

using namespace QF;
using qm25ta::LayoutValues;
using qm25ta::MakeControl;
using qm25ta::Trace;

// Records what reaches it from the root window (and what the pass draws).
class Probe : public qm25ta::TracingControl
{
public:
    using TracingControl::TracingControl;
    // The handlers for enter, leave and buttons note the call and then pass it to LControl, so
    // hover and capture behave as they would for an ordinary control.
    QFRESULT OnMouseEnter() override
    {
        Add("enter");
        return LControl::OnMouseEnter();
    }
    QFRESULT OnMouseLeave() override
    {
        Add("leave");
        return LControl::OnMouseLeave();
    }
    QFRESULT OnMouseDown(const RCPtr<LMouseButtonParam>& p) override
    {
        Add(p->doubleClick ? "down (double)" : "down");
        return LControl::OnMouseDown(p);
    }
    QFRESULT OnMouseUp(const RCPtr<LMouseButtonParam>& p) override
    {
        Add(p->doubleClick ? "up (double)" : "up");
        return LControl::OnMouseUp(p);
    }
    // The base class is left out here, so the test alone decides the answer: 0 means handled, and
    // 1 lets the root window offer the wheel to the focused control.
    QFRESULT OnWheel(const RCPtr<LMouseWheelParam>& p) override
    {
        Add("wheel " + std::to_string(p->direction));
        return wheelResult;
    }
    QFRESULT OnKey(const RCPtr<LKeyParam>& key) override
    {
        Add("key " + std::to_string(key->key.code));
        return 0;
    }
    QFRESULT DrawBackground(LRenderer& renderer) override
    {
        // Reads the renderer's state at the moment of drawing, which is the opacity and stencil
        // the pass has set up for this control.
        const RenderState& s = renderer.GetCurrentContext()->GetState();
        char text[64];
        std::snprintf(text, sizeof text, "draw %.2f%s", s.opacity, s.stencilApplied ? " stencil" : "");
        Add(text);
        // Pushes a level and leaves it there, which imitates a control that forgets to pop. The
        // pass must notice that the stack is deeper than before.
        if (leakClip)
            renderer.PushState();
        return 0;
    }
    // Where the level the control is drawn in puts its parent's client (0, 0).
    QFRESULT Draw(LRenderer& renderer, const RgnLight& dirty, std::vector<RCPtr<LControl>>& overflow,
                  bool overflowPass) override
    {
        if (traceOrigin) {
            const RenderState& s = renderer.GetCurrentContext()->GetState();
            char text[64];
            std::snprintf(text, sizeof text, "origin %g, %g", s.origin.x, s.origin.y);
            Add(text);
        }
        return LControl::Draw(renderer, dirty, overflow, overflowPass);
    }
    String GetToolTipText() const override { return tip; }
    QFRESULT wheelResult = 0;
    bool leakClip = false;
    bool traceOrigin = false;
    String tip;
};

// A window with one root control, top. Controls made through Make write to one shared trace, so
// the order of events between different controls can be compared.
struct RootWindowFixture : testing::Test
{
    RootWindowFixture()
    {
        window = LRootWindow::Create();
        top = Make(nullptr, "top", {});
        window->SetRootControl(top);
    }
    // The root is detached while trace still exists, because probes hold a plain pointer to it and
    // may write during the removal.
    ~RootWindowFixture() override { window->SetRootControl(nullptr); }
    RCPtr<Probe> Make(const RCPtr<LControl>& parent, const char* name, const LayoutValues& values)
    {
        RCPtr<LControl> c = MakeControl<Probe>(parent, name, values);
        auto* probe = dynamic_cast<Probe*>(c.Get());
        probe->trace = &trace;
        // The new reference is taken before c is released, so the control keeps an owner
        // throughout.
        return RCPtr<Probe>(probe);
    }
    RCPtr<LRootWindow> window;
    RCPtr<Probe> top;
    Trace trace;
};

using RootWindowPointer = RootWindowFixture;

TEST_F(RootWindowPointer, CaptureReleaseDoubleClickAndPointerIndices)
{
    // A spans x 0 to 50 and B 100 to 150, so a pointer at 60 is over neither and one at 110 is
    // over B.
    auto a = Make(top, "A", {0, 0, true, 0, 0, 50, 50});
    auto b = Make(top, "B", {0, 0, true, 100, 0, 50, 50});

    // Press on A, drag off over B, release there: only A hears of it.
    window->ProcessMouseMove({10, 10}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 10}, 0);
    // The enter and the press on A are dropped, leaving just what follows from the drag.
    trace.clear();
    window->ProcessMouseMove({60, 10}, 0, 0);
    EXPECT_EQ(window->GetHoverControl(), nullptr) << "off the capture control nothing is hovered";
    window->ProcessMouseMove({110, 10}, 0, 0);
    EXPECT_EQ(window->GetHoverControl(), nullptr) << "B is not hovered while A holds the capture";
    window->ProcessMouseButton(1, 1, 0, {110, 10}, 0);
    // Once the capture is gone the control base hovers what lies under the pointer.
    EXPECT_EQ(trace, (Trace{"A: leave", "A: up", "A: left up hook", "B: enter"}));
    trace.clear();

    // A release without a capture reaches nobody but still clears the mask.
    window->ProcessMouseButton(0, 1, 0, {2000, 2000}, 3);
    EXPECT_EQ(window->CountPointersHolding(1), 1);
    window->ProcessMouseButton(1, 1, 0, {2000, 2000}, 3);
    EXPECT_EQ(window->CountPointersHolding(1), 0);
    // Ten pointer indices are tracked, 0 to 9, and with no button down they count as holding mask
    // 0.
    EXPECT_EQ(window->CountPointersHolding(0), 10);

    // Pointer indices outside 0..9 are reported, keep no state, and dispatch.
    struct Case
    {
        // The line tells which check has to fire: 295 for a press, 340 for a release, 386 for an
        // event type that is not known, tried with a valid index.
        int type, index, line;
    } cases[] = {{0, 10, 295}, {1, 10, 340}, {0, -1, 295}, {1, -1, 340}, {7, 0, 386}};
    for (const Case& c : cases) {
        // A new recorder for each case, so that an assertion from one case cannot satisfy the
        // next.
        qm25ta::AssertionRecorder assertions;
        trace.clear();
        window->ProcessMouseButton(c.type, 1, 0, {10, 10}, c.index);
        EXPECT_TRUE(assertions.Has("ControlBase/RootWindow", c.line)) << c.type << " " << c.index;
        EXPECT_EQ(window->CountPointersHolding(1), 0);
        if (c.type == 0) {
            EXPECT_NE(std::find(trace.begin(), trace.end(), "A: down"), trace.end());
        }
        // The press may have reached A and left it holding the capture. A release by a valid
        // pointer ends that before the next case.
        window->ProcessMouseButton(1, 1, 0, {10, 10}, 0);
    }
}

TEST_F(RootWindowPointer, ADoubleClickFlagsTheNextRelease)
{
    // The native window reports the button held: a double click is no press of the masks.
    qm25ta::FakeWindowServices os;
    os.buttons = 1;
    RCPtr<LRootWindow> w = LRootWindow::Create(&os);
    auto root = Make(nullptr, "root", {0, 0, true, 0, 0, 100, 100});
    w->SetRootControl(RCPtr<LControl>(root.Get()));
    trace.clear();
    // Type 0 is a press, 1 a release and 2 a double click. The release after the 2 carries the
    // flag, and the last pair shows that the flag is used up by then.
    for (int type : {0, 1, 2, 1, 0, 1})
        w->ProcessMouseButton(type, 1, 0, {10, 10}, 0);
    Trace pointer;
    // Hover changes and hook calls are left out, so that just presses and releases are compared.
    for (const auto& line : trace)
        if (line.find("hook") == std::string::npos && line.find("enter") == std::string::npos &&
            line.find("leave") == std::string::npos)
            pointer.push_back(line);
    EXPECT_EQ(pointer, (Trace{"root: down", "root: up", "root: down (double)", "root: up (double)",
                              "root: down", "root: up"}));
    w->SetRootControl(nullptr);
    // The window lets go of os, which is local to this test, in case another reference keeps the
    // window alive for longer.
    w->DetachOSServices();
}

TEST_F(RootWindowPointer, UnhandledWheelGoesToTheFocusedControl)
{
    auto focused = Make(top, "focused", {1, 0, true, 0, 0, 50, 50});
    auto under = Make(top, "under", {0, 0, true, 100, 0, 50, 50});
    focused->SetFocus(true);
    ASSERT_TRUE(focused->HasFocus());
    under->wheelResult = 1;
    window->ProcessMouseWheel({110, 10}, 0, 1);
    under->wheelResult = 0;
    window->ProcessMouseWheel({110, 10}, 0, 0);
    Trace wheels;
    for (const auto& line : trace)
        if (line.find("wheel") != std::string::npos)
            wheels.push_back(line);
    // The first turn reaches both controls because under declined it. The second is handled by
    // under and goes no further, although focused still has the focus.
    EXPECT_EQ(wheels, (Trace{"under: wheel 1", "focused: wheel 1", "under: wheel 0"}));

    qm25ta::AssertionRecorder assertions;
    // A direction of 4 is outside what the window accepts and is reported by an assertion.
    window->ProcessMouseWheel({110, 10}, 0, 4);
    EXPECT_TRUE(assertions.Has("ControlBase/RootWindow", 500));
}

TEST_F(RootWindowPointer, ToolTipsFollowTheOwnerAndSurviveARootChange)
{
    auto parent = Make(top, "parent", {0, 0, true, 0, 0, 200, 200});
    parent->tip = String("Mixer");
    auto child = Make(parent, "child", {0, 0, true, 10, 10, 50, 50});
    child->SetUseParentToolTip(true);
    auto plain = Make(parent, "plain", {0, 0, true, 100, 10, 50, 50});
    // The child covers 10 to 60 in both directions, so the pointer is over it and not directly
    // over the parent that owns the tip.
    window->ProcessMouseMove({20, 20}, 0, 0);
    EXPECT_EQ(window->GetToolTipControl().Get(), parent.Get()) << "an empty tip defers to the parent";
    window->ProcessMouseMove({120, 20}, 0, 0);
    EXPECT_EQ(window->GetToolTipControl(), nullptr) << "no tip and no deferring";
    window->ProcessMouseMove({150, 150}, 0, 0);
    ASSERT_EQ(window->GetToolTipControl().Get(), parent.Get());

    // While a control holds the capture no tool tip is shown.
    window->ProcessMouseButton(0, 1, 0, {150, 150}, 0);
    window->ProcessMouseMove({20, 20}, 0, 0);
    EXPECT_EQ(window->GetToolTipControl(), nullptr);
    window->ProcessMouseButton(1, 1, 0, {20, 20}, 0);

    window->ProcessMouseMove({150, 150}, 0, 0);
    ASSERT_EQ(window->GetToolTipControl().Get(), parent.Get());
    window->SetRootControl(nullptr);
    // The two are treated differently on removal: the hovered control is forgotten at once, while
    // the tool tip's control is kept.
    EXPECT_EQ(window->GetToolTipControl().Get(), parent.Get()) << "removing the root keeps the tool tip";
    EXPECT_EQ(window->GetHoverControl(), nullptr);
    window->SetRootControl(RCPtr<LControl>(top.Get()));
}

using RootWindowKeys = RootWindowFixture;

TEST_F(RootWindowKeys, QueuedKeysReachTheFocusedControlInOrder)
{
    top->SetFocus(true);
    for (int32_t code : {0x20410000, 0x20420000, 0x20430000})
        window->QueueKeyParam(LKeyParam::Create(KeyCode{code}, true));
    EXPECT_EQ(window->GetQueuedKeyCount(), 3);
    trace.clear();
    // Takes the keys out in the order they were queued and leaves the queue empty.
    window->DispatchKeyParams(false);
    EXPECT_EQ(trace,
              (Trace{"top: key " + std::to_string(0x20410000), "top: key " + std::to_string(0x20420000),
                     "top: key " + std::to_string(0x20430000)}));
    EXPECT_EQ(window->GetQueuedKeyCount(), 0);

    // Without a focused control a key is dropped.
    top->KillFocus();
    trace.clear();
    // Goes straight to dispatch without the queue. With no focus there is no receiver, and the
    // root control is not used as a substitute.
    window->DispatchKeyParam(LKeyParam::Create(KeyCode{0x20410000}, true));
    EXPECT_TRUE(trace.empty());
}

TEST_F(RootWindowKeys, ModifierKeysComeFromTheApplication)
{
    std::vector<int> held{16, 18};
    // The provider refers to held, so changing the list changes the answer. It has to be removed
    // before held goes out of scope.
    SetAppKeyStateProvider(
        [&held](int key) { return std::find(held.begin(), held.end(), key) != held.end(); });
    // The two held keys contribute one bit each, 0x40 + 0x08 = 0x48, and key 17 on its own gives
    // 0x01.
    EXPECT_EQ(window->GetModifierKeys(), 0x48u);
    held = {17};
    EXPECT_EQ(window->GetModifierKeys(), 0x01u);
    SetAppKeyStateProvider(nullptr);
    EXPECT_EQ(window->GetModifierKeys(), 0u);
}

// Windows with a fake native window behind them, where services[i] belongs to windows[i]. A test
// may add several, and the destructor detaches them while the fakes still exist.
struct RootWindowClose : testing::Test
{
    ~RootWindowClose() override
    {
        for (auto& w : windows) {
            w->SetRootControl(nullptr);
            w->DetachOSServices();
        }
    }
    RCPtr<LRootWindow> Add()
    {
        services.emplace_back(new qm25ta::FakeWindowServices);
        windows.push_back(LRootWindow::Create(services.back().get()));
        return windows.back();
    }
    // Held through pointers, so the fakes keep their addresses when the vector grows; the windows
    // refer to them.
    std::vector<std::unique_ptr<qm25ta::FakeWindowServices>> services;
    std::vector<RCPtr<LRootWindow>> windows;
};

TEST_F(RootWindowClose, TheCloseWaitsForTheNextDispatch)
{
    RCPtr<LRootWindow> bare = LRootWindow::Create();
    // Without a native window there is nothing to close, so the request is refused and not
    // remembered.
    EXPECT_EQ(bare->RequestClose(3), QF_E_FAIL);
    EXPECT_FALSE(bare->IsCloseRequested());
    EXPECT_EQ(bare->Activate(), QF_E_FAIL);

    RCPtr<LRootWindow> w = Add();
    EXPECT_EQ(w->RequestClose(7), 0);
    EXPECT_TRUE(services[0]->calls.empty()) << "nothing happens before the next pass";
    // The pass that delivers queued keys also carries out a pending close, with the code given to
    // RequestClose. It clears the request, so the second pass below closes nothing.
    w->DispatchKeyParams(true);
    EXPECT_EQ(services[0]->calls, (std::vector<std::string>{"CloseWindow 7"}));
    EXPECT_FALSE(w->IsCloseRequested());
    w->DispatchKeyParams(true);
    EXPECT_EQ(services[0]->calls.size(), 1u) << "closed once";
}

TEST_F(RootWindowClose, TabPastTheLastStopActivatesTheNextWindow)
{
    Add();
    Add();
    Add();
    // A new fake counts as active, so they are switched off first to leave window 0 as the one
    // active window.
    for (auto& s : services)
        s->active = false;
    services[0]->active = true;
    // Only these three windows take part (another test's window may still be registered).
    std::vector<LRootWindow*> others;
    // Collected first and unregistered in a second loop, so the list of windows does not change
    // while it is being walked.
    for (LRootWindow* w : GetAppRootWindows())
        if (std::none_of(windows.begin(), windows.end(),
                         [w](const RCPtr<LRootWindow>& m) { return m.Get() == w; }))
            others.push_back(w);
    for (LRootWindow* w : others)
        UnregisterAppRootWindow(w);
    const auto shiftTab = LKeyParam::Create(qm25ta::Tab(kModifierShift), true);
    // Going back from window 0 wraps around to window 2, while the plain Tab below goes forward to
    // window 1.
    windows[0]->FocusNextRootWindow(shiftTab);
    EXPECT_EQ(services[2]->calls, (std::vector<std::string>{"GrabKeyboardFocus"})) << "backwards wraps";
    windows[0]->FocusNextRootWindow(LKeyParam::Create(qm25ta::Tab(), true));
    EXPECT_EQ(services[1]->calls, (std::vector<std::string>{"GrabKeyboardFocus"}));
    EXPECT_EQ(windows[1]->Activate(), 0);
    // The fake records the request for focus but does not become active by itself, so the test has
    // to set this.
    services[1]->active = true;
    EXPECT_EQ(windows[1]->Activate(), 1) << "already active";

    qm25ta::AssertionRecorder assertions;
    // Window 2 is not the active one, and moving on from an inactive window is reported.
    windows[2]->FocusNextRootWindow(shiftTab);
    EXPECT_TRUE(assertions.Has("ControlBase/RootWindow", 672)) << "an inactive window";
    // The checks above do not abort the test when they fail, so the other windows are put back in
    // that case too.
    for (LRootWindow* w : others)
        RegisterAppRootWindow(w);
}

TEST_F(RootWindowClose, ClientSizeFollowsTheNativeWindowAndStaysPositive)
{
    RCPtr<LRootWindow> w = Add();
    services[0]->client = {30, 40, 640, 480};
    EXPECT_EQ(w->GetClientSize(), PointT<int>(640, 480));
    // The position on the screen appears just in this rectangle; the client size above takes the
    // width and height alone.
    EXPECT_EQ(w->GetScreenClientRect(), RectT<int>(30, 40, 640, 480));
    int size[2] = {0, -5};
    // Sizes below 1 are raised to 1, so 0 and -5 both become 1. The result is 1 if something was
    // changed and 0 if the size was already usable.
    EXPECT_EQ(w->ConstrainClientSize(size), 1);
    EXPECT_EQ(size[0], 1);
    EXPECT_EQ(size[1], 1);
    int same[2] = {300, 200};
    EXPECT_EQ(w->ConstrainClientSize(same), 0);
}

TEST_F(RootWindowClose, PointerButtonsAndCursorComeFromTheNativeWindow)
{
    RCPtr<LRootWindow> w = Add();
    qm25ta::FakeWindowServices& os = *services[0];
    os.client = {100, 50, 640, 480};
    os.pointer = {7, 8};
    EXPECT_EQ(w->GetMousePosition(), PointT<int>(7, 8)) << "active: the native window's pointer";
    os.active = false;
    SetAppMousePositionProvider([] { return PointT<int>(130, 90); });
    // The client area starts at (100, 50) on the screen, so the screen position (130, 90) becomes
    // (130 - 100, 90 - 50) = (30, 40).
    EXPECT_EQ(w->GetMousePosition(), PointT<int>(30, 40)) << "inactive: the screen's, in client coordinates";
    // The provider is set for the whole application, so it is removed again and does not affect
    // later tests.
    SetAppMousePositionProvider(nullptr);
    // The buttons likewise: an inactive native window is not asked.
    os.buttons = 1;
    SetAppMouseButtonsProvider([] { return 4u; });
    EXPECT_EQ(w->GetMouseButtons(), 4u);
    os.active = true;
    EXPECT_EQ(w->GetMouseButtons(), 1u);
    SetAppMouseButtonsProvider(nullptr);

    RCPtr<LRootWindow> bare = LRootWindow::Create();
    bare->ProcessMouseMove({5, 6}, 0, 0);
    EXPECT_EQ(bare->GetMousePosition(), PointT<int>(5, 6)) << "no native window: the last pointer event";

    // The cursor goes to the native window, which answers the one it replaced.
    int hand = 0;
    // The address of hand merely serves as a recognisable cursor value. Without a native window
    // nothing is replaced and the answer is null.
    EXPECT_EQ(bare->SetCursor(&hand), nullptr);
    EXPECT_EQ(w->SetCursor(&hand), nullptr);
    EXPECT_EQ(w->SetCursor(static_cast<const void*>(nullptr)), &hand) << "null: the application's arrow";
    // Two calls, both from w; the one on bare did not reach this native window.
    EXPECT_EQ(os.calls, (std::vector<std::string>{"SetCursor", "SetCursor"}));
}

TEST_F(RootWindowClose, TheRootControlIsBuiltByName)
{
    LControlFactory& factory = LControlFactory::Get();
    // The factory is shared by the whole process, so it is emptied before and after the test to
    // keep registrations from leaking either way.
    factory.Clear();
    // Makes the class name "C" used in the skin below buildable; the name has to be known when the
    // controls are created.
    factory.RegisterControlClass(String("C"), &LControl::CreateInstance<LControl>);
    const std::string skin =
        "<Resources><Skins><Skin Name=\"s\"><SubControl Class=\"C\" Name=\"main\">"
        "<SubControl Class=\"C\" Name=\"child\"/></SubControl></Skin></Skins></Resources>";
    ASSERT_GE(factory.ParseXml(skin.c_str(), skin.size()), 0);
    RCPtr<LRootWindow> w = Add();
    ASSERT_EQ(w->SetRootControlByName(String("main")), 0);
    ASSERT_NE(w->GetRootControl(), nullptr);
    EXPECT_EQ(w->GetRootControl()->GetName(), String("main"));
    EXPECT_EQ(w->GetRootControl()->GetRootWindow().Get(), w.Get());
    EXPECT_EQ(w->GetRootControl()->GetRect(), RectT<double>(0, 0, 1024, 768)) << "it fills the client area";
    {
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(w->SetRootControlByName(String("child")), 0) << "a sub-control is no top-level control";
        EXPECT_TRUE(assertions.Has("ControlBase/ControlFactory.cpp", 66));
        // The failed lookup has already taken the previous root away, so the window is left
        // without one even though the call answered 0.
        EXPECT_EQ(w->GetRootControl(), nullptr);
    }
    // Put back first, so that the next call has a root control to remove.
    w->SetRootControlByName(String("main"));
    EXPECT_EQ(w->SetRootControlByName(String()), 0);
    EXPECT_EQ(w->GetRootControl(), nullptr);
    factory.Clear();
}

// Adds a recording renderer and a context of the window's size. The context is created but not
// started, which leaves it to the test or to Render to open it.
struct RootWindowRender : RootWindowFixture
{
    RootWindowRender()
    {
        window->SetRenderer(RCPtr<LRenderer>(renderer.Get()));
        renderer->CreateRenderContext({0, 0, 1024, 768}, 0, false, context);
    }
    Trace Draws() const
    {
        Trace out;
        for (const auto& line : trace)
            if (line.find("draw") != std::string::npos)
                out.push_back(line);
        return out;
    }
    RCPtr<qm25ta::RecordingRenderer> renderer{new qm25ta::RecordingRenderer};
    RCPtr<LRenderContextInfo> context;
};

TEST_F(RootWindowRender, InvalidationIsClippedRecordedAndTakenOnce)
{
    qm25ta::FakeWindowServices os;
    RCPtr<LRootWindow> w = LRootWindow::Create(&os);
    // A new window may already have areas marked, so they are taken and forgotten, and just this
    // test's rectangles remain.
    w->TakeDirtyRegion();
    os.repaints.clear();
    w->InvalidateRect({-10, -10, 20, 20});
    w->InvalidateRect({2000, 0, 10, 10});
    // The first rectangle is cut at the top left corner, from (-10, -10, 20, 20) to (0, 0, 10,
    // 10). The second starts at x 2000, beyond the client area, and leaves nothing to repaint.
    EXPECT_EQ(os.repaints, (std::vector<RectT<int>>{{0, 0, 10, 10}}));
    EXPECT_EQ(w->TakeDirtyRegion(), (std::vector<RectT<int>>{{0, 0, 10, 10}}));
    EXPECT_TRUE(w->TakeDirtyRegion().empty());
    w->DetachOSServices();
}

TEST_F(RootWindowRender, UnclippedControlsDrawLastInZOrderWithTheirOwnOpacity)
{
    auto parent = Make(top, "parent", {0, 0, true, 0, 0, 300, 300});
    parent->SetOpacity(0.8f);
    // Made before z1 but with z-order 5 against 1, so it must draw after it. z5b has the same
    // z-order and keeps its place after z5a, by order of creation.
    auto second = Make(parent, "z5a", {0, 5, false, 10, 10, 20, 20});
    auto first = Make(parent, "z1", {0, 1, false, 40, 10, 20, 20});
    auto third = Make(parent, "z5b", {0, 5, false, 70, 10, 20, 20});
    first->SetOpacity(0.5f);
    window->TakeDirtyRegion();
    window->InvalidateAll();
    qm25ta::AssertionRecorder assertions;
    ASSERT_EQ(window->Render(context), 0);
    // Unclipped controls do not take over the parent's 0.8: z1 draws with 0.50 and not with 0.5 *
    // 0.8 = 0.40.
    EXPECT_EQ(Draws(), (Trace{"top: draw 1.00", "parent: draw 0.80", "z1: draw 0.50", "z5a: draw 1.00",
                              "z5b: draw 1.00"}));
    EXPECT_EQ(assertions.Count(), 0u) << "the renderer's state is back as it was";
    EXPECT_EQ(context->GetStateDepth(), 0);
}

TEST_F(RootWindowRender, UnclippedChildrenOfAScrolledParentDrawAtItsClientOriginWithoutItsStencil)
{
    auto parent = Make(top, "parent", {0, 0, true, 20, 30, 200, 200});
    // At y 150 less the scroll of 120 the child shows 30 below the parent's top edge, so it is
    // inside the visible part and gets drawn.
    auto child = Make(parent, "child", {0, 0, false, 10, 150, 20, 20});
    child->traceOrigin = true;
    parent->SetScrollOffset({0, 120});
    window->TakeDirtyRegion();
    RgnLight region;
    region.AddRect(0, 0, 1024, 768);
    qm25ta::AssertionRecorder assertions;
    // The overload of Render that takes a region expects the context to be open already, so the
    // test starts and finishes it itself.
    renderer->RenderStart(context);
    context->GetState().stencilApplied = true; // a stencil of the level the pass starts in
    window->Render(region);
    renderer->RenderFinish(context);
    EXPECT_EQ(Draws(), (Trace{"top: draw 1.00 stencil", "parent: draw 1.00 stencil", "child: draw 1.00"}));
    Trace origins;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(origins),
                 [](const std::string& line) { return line.find("origin") != std::string::npos; });
    // The parent sits at (20, 30), so the origin is 20 across and 30 - 120 = -90 down.
    EXPECT_EQ(origins, (Trace{"child: origin 20, -90"})) << "the parent's client origin less its scroll offset";
    EXPECT_EQ(assertions.Count(), 0u);
}

TEST_F(RootWindowRender, LeakedClipsAndNestedPaintsAreCaught)
{
    auto leaky = Make(top, "leaky", {0, 0, true, 0, 0, 50, 50});
    leaky->leakClip = true;
    top->SetOpacity(0.9f); // the level the leak leaves behind differs from the pass's
    window->TakeDirtyRegion();
    window->InvalidateRect({0, 0, 50, 50});
    {
        qm25ta::AssertionRecorder assertions;
        window->Render(context);
        // The one leaked level sets off two separate assertions, on neighbouring lines.
        EXPECT_TRUE(assertions.Has("ControlBase/RootWindow", 889));
        EXPECT_TRUE(assertions.Has("ControlBase/RootWindow", 890));
    }
    leaky->leakClip = false;
    // The pass reports the leak but leaves the level on the context. It is popped by hand so that
    // the second half starts at depth 0.
    while (context->GetStateDepth() > 0) {
        RenderState ignored;
        context->PopStateInto(ignored);
    }

    // A paint that starts inside a paint draws nothing and asks for a full repaint.
    qm25ta::FakeWindowServices os;
    RCPtr<LRootWindow> w = LRootWindow::Create(&os);
    w->SetRenderer(RCPtr<LRenderer>(renderer.Get()));
    auto root = Make(nullptr, "root", {0, 0, true, 0, 0, 100, 100});
    w->SetRootControl(RCPtr<LControl>(root.Get()));
    // An open context with a saved state imitates the middle of another paint. Window w shares the
    // renderer, so it finds the renderer busy.
    renderer->RenderStart(context);
    renderer->PushState();
    trace.clear();
    RgnLight region;
    region.AddRect(0, 0, 10, 10);
    w->Render(region);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(os.calls.back(), "RepaintAll");
    // Undone in reverse order: the saved state first, then the context that holds it.
    renderer->PopState();
    renderer->RenderFinish(context);
    w->SetRootControl(nullptr);
    w->DetachOSServices();
}

} // namespace
