/*
 * Tests the native window class over JUCE, from its size, show and modal behaviour to painting,
 * input and dialogs. The fixture starts JUCE once for the suite and installs a peer factory, so a
 * new OSWindow gets a FakePeer whose fields the tests read. Tests of the player's display path
 * swap in a factory for LinuxFbComponentPeer while they create one window, then put the fake one
 * back. Input goes in either through InputDelivery or as JUCE events handed straight to the
 * window, and recorder controls show what arrived. Factories, handlers and the notification queue
 * are process-wide, so a test that changes them must restore them.
 */
#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Application/OSWindowJuce.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/ControlDescriptor.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Dialog.h"
#include "QFFramework/DisplayPort/DrmImage.h"
#include "QFFramework/DisplayPort/InputDelivery.h"
#include "QFFramework/DisplayPort/LinuxFbComponentPeer.h"
#include "QFFramework/DisplayPort/ScreenSet.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include "tests/support/AssertionRecorder.h"
#include "tests/support/MemoryDumbBuffers.h"
#include "tests/support/RecordingFlipApi.h"
#include "tests/support/StubApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {

using namespace QF;

// A peer that keeps the window state a window manager would, so that
// minimising and full screen can be seen without one.
class FakePeer : public juce::ComponentPeer
{
public:
    FakePeer(juce::Component& component, int flags) : juce::ComponentPeer(component, flags) {}
    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool visible) override { mVisible = visible; }
    void setTitle(const juce::String& title) override { mTitle = title; }
    void setBounds(const juce::Rectangle<int>& bounds, bool) override { mBounds = bounds; }
    juce::Rectangle<int> getBounds() const override { return mBounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override
    {
        // Adding the peer's desktop position is enough, since this peer has no frame around its
        // content.
        return p + mBounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal(juce::Point<float> p) override
    {
        return p - mBounds.getPosition().toFloat();
    }
    void setMinimised(bool minimised) override { mMinimised = minimised; }
    bool isMinimised() const override { return mMinimised; }
    void setFullScreen(bool fullScreen) override { mFullScreen = fullScreen; }
    bool isFullScreen() const override { return mFullScreen; }
    void setIcon(const juce::Image&) override {}
    // The point is relative to the peer, so the bounds are moved to the origin before the test.
    bool contains(juce::Point<int> p, bool) const override { return mBounds.withZeroOrigin().contains(p); }
    OptionalBorderSize getFrameSizeIfPresent() const override
    {
        return OptionalBorderSize(juce::BorderSize<int>());
    }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    // Counted rather than flagged, so that a test can tell two raises from one.
    void toFront(bool) override { ++mToFront; }
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    // Recorded and not painted: a test looks here to see whether a repaint was asked for, and
    // calls paint itself.
    void repaint(const juce::Rectangle<int>& area) override { mRepaints.push_back(area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

    bool mVisible = false;
    bool mMinimised = false;
    bool mFullScreen = false;
    int mToFront = 0;
    std::vector<juce::Rectangle<int>> mRepaints;
    juce::String mTitle;
    // The size the fixture gives its window; later setBounds calls replace it.
    juce::Rectangle<int> mBounds{0, 0, 800, 600};
};

struct OSWindowTest : testing::Test
{
    static void SetUpTestSuite()
    {
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // The factory must be in place before the first OSWindow is built, because each test's
        // constructor makes a window that needs a peer.
        OSWindow::SetPeerFactory([](juce::Component& c, int flags) { return new FakePeer(c, flags); });
    }
    // JUCE shuts down before the program's statics go.
    static void TearDownTestSuite()
    {
        OSWindow::SetPeerFactory(nullptr);
        juce.reset();
    }
    // Held by pointer so that JUCE's life is bound to the suite's set-up and tear-down, not to
    // static construction and destruction.
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    OSWindowTest() : window(new OSWindow) { window->setSize(800, 600); }
    // A test whose window was destroyed on the way must set the pointer to null; deleting null
    // does nothing, while a stale pointer would be deleted twice.
    ~OSWindowTest() override { delete window; }
    // The cast is unchecked: it holds for windows made while the fixture's factory is set, not for
    // those on a LinuxFbComponentPeer.
    FakePeer& peer() { return *static_cast<FakePeer*>(window->getPeer()); }

    OSWindow* window;
};

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> OSWindowTest::juce;

TEST_F(OSWindowTest, ClientRectLeavesOutTitleBarAndBorder)
{
    RectT<int> client;
    window->GetClientRect(client);
    EXPECT_EQ(client, RectT<int>(0, 0, 800, 600)); // native title bar: no frame of ours

    window->setUsingNativeTitleBar(false);
    window->setTitleBarHeight(24);
    window->GetClientRect(client);
    // With a title bar of our own, 2 pixels go for the border in each direction: 800 - 2 = 798 and
    // 600 - 24 - 2 = 574.
    EXPECT_EQ(client, RectT<int>(0, 0, 798, 574));

    // A title bar taller than the window leaves 4 pixels.
    window->setSize(800, 20);
    window->GetClientRect(client);
    // The 24 pixel bar is cut to 20 - 4 = 16, and the border takes 2 of the 4 pixels left, so the
    // client height is 2.
    EXPECT_EQ(client.height, 20 - 16 - 2);
}

TEST_F(OSWindowTest, ShowCommands)
{
    window->Show(5);
    EXPECT_TRUE(peer().mVisible);
    window->Show(0);
    EXPECT_FALSE(peer().mVisible);
    for (int command : {2, 7, 11}) {
        // Reset on the peer directly, so that each of the three codes has to minimise by itself.
        peer().mMinimised = false;
        window->Show(command);
        EXPECT_TRUE(peer().mMinimised) << command;
    }
    // Restoring a minimised window keeps its full-screen state.
    peer().mFullScreen = true;
    // Code 9 undoes one state at a time, minimised before full screen. The three calls of 9 below
    // therefore depend on their order and on the state the one before left.
    window->Show(9);
    EXPECT_FALSE(peer().mMinimised);
    EXPECT_TRUE(peer().mFullScreen);
    // Not minimised and full screen: leaves full screen.
    window->Show(9);
    EXPECT_FALSE(peer().mFullScreen);
    // Neither: shows the window.
    window->Show(0);
    window->Show(9);
    EXPECT_TRUE(peer().mVisible);

    window->Show(3);
    EXPECT_TRUE(peer().mFullScreen);
    window->Show(1);
    EXPECT_FALSE(peer().mFullScreen);
    // Compared with a count taken here, since the earlier show commands may have raised the window
    // as well.
    const int before = peer().mToFront;
    window->Show(4);
    window->Show(8);
    EXPECT_EQ(peer().mToFront, before + 2);
    // 6 and unknown codes do nothing.
    window->Show(6);
    window->Show(99);
    EXPECT_FALSE(peer().mMinimised);
    EXPECT_TRUE(peer().mVisible);
}

TEST_F(OSWindowTest, RunModalReturnsTheResultGivenToDestroy)
{
    window->setVisible(true);
    OSWindow* modal = window;
    window = nullptr; // Destroy deletes it
    bool wasModal = false;
    // Queued before RunModal, which blocks in the message loop until Destroy is called. The
    // capture of `wasModal` by reference holds because this function cannot return before then.
    juce::MessageManager::callAsync([modal, &wasModal] {
        wasModal = modal->IsModal();
        modal->Destroy(42);
    });
    EXPECT_EQ(modal->RunModal(), 42);
    EXPECT_TRUE(wasModal);
}

TEST_F(OSWindowTest, DestroyOfAWindowThatIsNotModalDeletesIt)
{
    // A SafePointer turns null when its component is deleted, so the deletion can be seen without
    // touching the freed window.
    juce::Component::SafePointer<OSWindow> watched(window);
    EXPECT_FALSE(window->IsModal());
    window->Destroy(1);
    window = nullptr;
    EXPECT_EQ(watched.getComponent(), nullptr);
}

TEST_F(OSWindowTest, TitleCoordinatesAndCursor)
{
    window->SetTitle(String("Factory test"));
    EXPECT_EQ(peer().mTitle, "Factory test");
    window->SetWindowRect(RectT<int>(100, 50, 400, 300));
    // The client starts at the window's corner here: 110 - 100 = 10 and 60 - 50 = 10.
    EXPECT_EQ(window->ScreenToClient({110, 60}), (PointT<int>{10, 10}));
    EXPECT_EQ(window->ClientToScreen({10, 10}), (PointT<int>{110, 60}));

    window->setMouseCursor(juce::MouseCursor::CrosshairCursor);
    const void* previous = window->SetCursor(nullptr);
    // The result points to one shared cursor object, not to a copy for each call, so the next
    // SetCursor changes what it points to.
    EXPECT_EQ(previous, &OSWindow::PreviousCursor());
    EXPECT_EQ(OSWindow::PreviousCursor(), juce::MouseCursor(juce::MouseCursor::CrosshairCursor));
    EXPECT_EQ(window->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    // A given cursor is shown, and the one handed back restores what was shown.
    const juce::MouseCursor hand(juce::MouseCursor::PointingHandCursor);
    window->SetCursor(&hand);
    EXPECT_EQ(window->getMouseCursor(), hand);
    // The inner call stores the hand in the shared cursor, shows the normal one and returns the
    // shared object's address. The outer call is then given the very object it overwrites, so
    // SetCursor has to take the new cursor before it stores the old one; otherwise the normal
    // cursor would stay.
    window->SetCursor(window->SetCursor(nullptr));
    EXPECT_EQ(window->getMouseCursor(), hand);
}

TEST_F(OSWindowTest, PowerKeyGoesToTheApplication)
{
    SetAppPowerButtonHandler([] { return 7; });
    EXPECT_EQ(window->systemPowerKeyPressed(), 7);
    // Without a handler the window answers 0. This also keeps the handler from reaching later
    // tests.
    SetAppPowerButtonHandler(nullptr);
    EXPECT_EQ(window->systemPowerKeyPressed(), 0);
}

// Takes the place of the screens behind a player peer: repaint areas are kept as given, renders
// are counted, and the main display is a fixed 1280 by 800.
struct RecordingDisplay : Port::PeerDisplay
{
    std::vector<juce::Rectangle<int>> repaints;
    int renders = 0;
    void Repaint(const juce::Rectangle<int>& area) override { repaints.push_back(area); }
    void RenderAndFlipAll() override { ++renders; }
    juce::Rectangle<int> MainDisplayUserArea() override { return {0, 0, 1280, 800}; }
};

// The player's own peer under the window: repaints go to the screens in
// desktop coordinates, full screen is the main display's area.
TEST_F(OSWindowTest, PlayerPeerSendsRepaintsToTheScreensInDesktopCoordinates)
{
    RecordingDisplay display;
    // The lambda refers to the local `display`, so it must not stay installed beyond this test. It
    // is replaced as soon as the one window it is for exists.
    OSWindow::SetPeerFactory([&display](juce::Component& c, int flags) {
        return new Port::LinuxFbComponentPeer(c, flags, display);
    });
    auto* playerWindow = new OSWindow;
    OSWindow::SetPeerFactory([](juce::Component& c, int flags) { return new FakePeer(c, flags); });
    auto& peer = *static_cast<Port::LinuxFbComponentPeer*>(playerWindow->getPeer());

    peer.setBounds({100, 50, 400, 300}, false);
    EXPECT_EQ(peer.getBounds(), juce::Rectangle<int>(100, 50, 400, 300));
    EXPECT_EQ(peer.localToGlobal(juce::Point<float>(10, 10)), juce::Point<float>(110, 60));
    // Placing the peer may have asked for repaints of its own; the count below is to cover the
    // next call alone.
    display.repaints.clear();
    peer.repaint({350, 250, 100, 100}); // clipped to the peer
    ASSERT_EQ(display.repaints.size(), 1u);
    // Of the 100 by 100 area at (350, 250), 50 by 50 lies inside the 400 by 300 peer. Moved by the
    // peer's position (100, 50), it lands at (450, 300).
    EXPECT_EQ(display.repaints[0], juce::Rectangle<int>(450, 300, 50, 50));
    peer.repaint({500, 0, 10, 10});
    EXPECT_EQ(display.repaints.size(), 1u) << "outside the peer: nothing";

    peer.setVisible(true);
    peer.setVisible(true);
    // One repaint from the clipped call above and one from the first setVisible; the second
    // setVisible changes nothing.
    EXPECT_EQ(display.repaints.size(), 2u) << "only a change repaints";
    EXPECT_TRUE(peer.contains({10, 10}, true));
    // Valid x positions run from 0 to 399, so 400 is the first one outside.
    EXPECT_FALSE(peer.contains({400, 10}, true));

    playerWindow->Show(3);
    EXPECT_TRUE(peer.isFullScreen());
    EXPECT_EQ(peer.getBounds(), juce::Rectangle<int>(0, 0, 1280, 800));
    EXPECT_FALSE(peer.isMinimised());
    const int renders = display.renders;
    peer.performAnyPendingRepaintsNow();
    EXPECT_EQ(display.renders, renders + 1);

    display.repaints.clear();
    // The window is not modal, so this deletes it together with its peer, and the reference `peer`
    // must not be used after it.
    playerWindow->Destroy(0);
    ASSERT_FALSE(display.repaints.empty());
    EXPECT_EQ(display.repaints.back(), juce::Rectangle<int>(0, 0, 1280, 800)) << "the area it covered";
}

TEST_F(OSWindowTest, ScreenBufferShowsTheWindowsWithinItsDirtyRegion)
{
    RecordingDisplay display;
    OSWindow::SetPeerFactory([&display](juce::Component& c, int flags) {
        return new Port::LinuxFbComponentPeer(c, flags, display);
    });
    auto* playerWindow = new OSWindow;
    OSWindow::SetPeerFactory([](juce::Component& c, int flags) { return new FakePeer(c, flags); });
    playerWindow->setBackgroundColour(juce::Colour(0xFF00FF00));
    playerWindow->setBounds(110, 20, 40, 30);
    playerWindow->setVisible(true);

    // A screen at desktop x 100, its buffer 100 × 100 at a wider pitch.
    std::vector<uint32_t> memory(128 * 100, 0u);
    Port::DrmBuffer buffer;
    buffer.width = 100, buffer.height = 100, buffer.pitch = 128 * 4, buffer.bytesPerPixel = 4;
    buffer.size = memory.size() * 4, buffer.mapping = memory.data();
    juce::Image image(new Port::DrmImage(buffer, 100, 100));
    const juce::Rectangle<int> screen(100, 0, 100, 100);

    // Desktop x 100 to 129 is buffer x 0 to 29. The window covers buffer x 10 to 49 and y 20 to
    // 49, so columns 10 to 29 of it are to be painted.
    juce::RectangleList<int> dirty(juce::Rectangle<int>(100, 0, 30, 100)); // the window's left half only
    EXPECT_TRUE(Port::RenderPeers(image, screen, dirty));
    // Rendering uses up the region, which is why the same call further down finds nothing to do
    // and returns false.
    EXPECT_TRUE(dirty.isEmpty());
    EXPECT_EQ(memory[20 * 128 + 10], 0xFF00FF00u) << "window's top-left";
    // Last window row and last dirty column: y 49, x 29. The next column, 30, still belongs to the
    // window but is not dirty.
    EXPECT_EQ(memory[49 * 128 + 29], 0xFF00FF00u);
    EXPECT_EQ(memory[20 * 128 + 30], 0u) << "outside the dirty region";
    EXPECT_EQ(memory[19 * 128 + 10], 0u) << "above the window";
    EXPECT_FALSE(Port::RenderPeers(image, screen, dirty)) << "nothing dirty";
    // Deleted before `display` leaves scope, because the window's peer holds a reference to it.
    delete playerWindow;
}

// Each call that would provide a cursor buffer fails, so the screen is built and run without one.
struct NoCursors : Port::CursorBufferApi
{
    int Create(void*&) override { return -1; }
    int GetHandle(void*, uint32_t&) override { return -1; }
    int Map(void*, void*&) override { return -1; }
    void Unmap(void*) override {}
    void Destroy(void*) override {}
};

// A window on the player's screens end to end: its peer's repaint reaches the
// screen, the frame cycle paints it into the scan-out buffer and sets the CRTC.
TEST_F(OSWindowTest, WindowReachesTheScanOutBufferOfItsScreen)
{
    qm25ta::MemoryDumbBuffers buffers;
    qm25ta::RecordingFlipApi flips;
    NoCursors cursors;
    Port::ScreenSet screens(flips, buffers, nullptr, cursors);
    Port::ScreenPlan plan;
    plan.crtcId = 31;
    plan.mode.hdisplay = 64;
    plan.mode.vdisplay = 48;
    // The plan's bounds match its 64 by 48 mode, so desktop and buffer coordinates are the same in
    // this test.
    plan.bounds = RectT<int>(0, 0, 64, 48);
    screens.Build({plan});
    ASSERT_EQ(screens.Size(), 1u);
    EXPECT_EQ(screens.MainDisplayUserArea(), juce::Rectangle<int>(0, 0, 64, 48));

    OSWindow::SetPeerFactory([&screens](juce::Component& c, int flags) {
        return new Port::LinuxFbComponentPeer(c, flags, screens);
    });
    auto* playerWindow = new OSWindow;
    OSWindow::SetPeerFactory([](juce::Component& c, int flags) { return new FakePeer(c, flags); });
    playerWindow->setBackgroundColour(juce::Colour(0xFF0000FF));
    playerWindow->setBounds(8, 4, 16, 12);
    playerWindow->setVisible(true);
    playerWindow->RepaintWindow();

    // The frame cycle runs until both buffers are up to date: timer, flips
    // completed as their events would.
    Port::FrameScreen& screen = screens.Screen(0);
    // Timer and flip events are played by hand, in the order a running screen would see them. The
    // guards make a pass without pending work harmless, so four passes may be more than the two
    // buffers need.
    for (int i = 0; i < 4; ++i) {
        if (screen.IsTimerRunning())
            screen.TimerCallback();
        if (screen.IsFlipPending())
            screen.GetFlipper().PageFlipped();
    }
    EXPECT_EQ(flips.crtcSets.size(), 1u) << "only the first frame sets the CRTC";
    ASSERT_EQ(buffers.memory.size(), 2u);
    // Both buffers must hold the window, as either may be the one on show. It covers x 8 to 23 and
    // y 4 to 15, so the checks take its first and last pixel, then the one above the first and the
    // one right of its top row.
    for (const auto& shown : buffers.memory) {
        EXPECT_EQ((*shown)[4 * 64 + 8], 0xFF0000FFu);
        EXPECT_EQ((*shown)[15 * 64 + 23], 0xFF0000FFu);
        EXPECT_EQ((*shown)[3 * 64 + 8], 0u);
        EXPECT_EQ((*shown)[4 * 64 + 24], 0u);
    }
    // The peer refers to `screens`, so the window has to go before that object does.
    delete playerWindow;
}

} // namespace

namespace {

// Records what reaches the window's content.
struct InputRecorder : juce::Component
{
    // JUCE gives keyboard focus only to components that ask for it, and without focus no key would
    // arrive here.
    InputRecorder() { setWantsKeyboardFocus(true); }
    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.push_back(key);
        // Reports the key as used, so JUCE does not pass it on to parent components.
        return true;
    }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        wheels.push_back({wheel.deltaX, wheel.deltaY});
    }
    std::vector<juce::KeyPress> keys;
    std::vector<std::pair<float, float>> wheels;
};

TEST_F(OSWindowTest, TranslatedInputReachesThePeerUnderThePointer)
{
    // Lent to the window, not owned by it. It is taken out again below before the window is
    // deleted.
    InputRecorder content;
    window->setUsingNativeTitleBar(true);
    window->setContentNonOwned(&content, false);
    window->setVisible(true);
    content.grabKeyboardFocus();
    Port::InputDelivery delivery;
    std::ostringstream errors;

    const juce::Point<int> o = window->getScreenPosition(); // the peer's place on the desktop
    // Makes sure that the point used below hits the content and not some other component;
    // otherwise the counts would prove nothing.
    ASSERT_EQ(juce::Desktop::getInstance().findComponentAt(o + juce::Point<int>(100, 100)), &content);
    Input::Keyboard keyboard;
    ASSERT_TRUE(keyboard.IsValid());
    int modifiers = 0;
    const Input::KeyResult a = keyboard.HandleKey(30 /* KEY_A */, true, modifiers);
    delivery.DeliverKey(a, o.x + 100, o.y + 100, modifiers, errors);
    // The release keeps the translator's key state balanced. `a` is a stored result, so it can be
    // delivered again afterwards.
    keyboard.HandleKey(30, false, modifiers);
    ASSERT_EQ(content.keys.size(), 1u);
    EXPECT_EQ(content.keys[0].getTextCharacter(), 'a');
    // The same key result with a pointer position far from the window. Delivery goes by the
    // position, even though the content still has the focus.
    delivery.DeliverKey(a, 5000, 5000, modifiers, errors);
    EXPECT_EQ(content.keys.size(), 1u) << "no window at the pointer: nothing";

    delivery.DeliverWheel(o.x + 100, o.y + 100, Input::WheelFromAxes(true, 2.0, true, 3.0), 0, 10);
    ASSERT_EQ(content.wheels.size(), 1u);
    // The horizontal 2.0 passes unchanged and the vertical 3.0 changes sign.
    EXPECT_EQ(content.wheels[0], std::make_pair(2.0f, -3.0f)) << "vertical negated, unscaled";

    // A finger down and up on the window: tracked to the peer it went down on.
    // (JUCE's stock X11 layer offers no touch sources, so the events themselves
    // reach components only in the port build.)
    Input::TouchTracker touches;
    delivery.DeliverTouch(
        Input::TouchTracker::Down, 0,
        touches.Handle(Input::TouchTracker::Down, 0, {o.x + 120.7f, o.y + 80.2f}, true, modifiers), 20);
    EXPECT_EQ(delivery.TrackedTouches(), 1);
    delivery.DeliverTouch(Input::TouchTracker::Up, 0,
                          touches.Handle(Input::TouchTracker::Up, 0, {}, true, modifiers), 30);
    EXPECT_EQ(delivery.TrackedTouches(), 0);
    delivery.DeliverTouch(Input::TouchTracker::Down, 2,
                          touches.Handle(Input::TouchTracker::Down, 2, {-500.0f, -500.0f}, true, modifiers),
                          35);
    // A finger that goes down outside the windows is not tracked, so its later events have no peer
    // to go to.
    EXPECT_EQ(delivery.TrackedTouches(), 0) << "no window under the finger";
    // Lifts the finger in the tracker as well, so that slot 2 does not count as held in the steps
    // that follow.
    touches.Handle(Input::TouchTracker::Up, 2, {}, true, modifiers);

    // A finger whose window goes away: its later events are dropped, the slot forgotten.
    delivery.DeliverTouch(
        Input::TouchTracker::Down, 1,
        touches.Handle(Input::TouchTracker::Down, 1, {o.x + 50.0f, o.y + 50.0f}, true, modifiers), 40);
    window->setContentNonOwned(nullptr, false);
    delete window;
    // A new window right after the old one is the hard case: a comparison of peer addresses alone
    // could take it for the window that was touched.
    window = new OSWindow; // its peer may take the freed peer's address: still another window
    delivery.DeliverTouch(
        Input::TouchTracker::Motion, 1,
        touches.Handle(Input::TouchTracker::Motion, 1, {o.x + 60.0f, o.y + 60.0f}, true, modifiers), 50);
    EXPECT_EQ(delivery.TrackedTouches(), 0);
}

} // namespace

namespace {

// Records the key parameters that reach the focused control.
class KeyRecorder : public LControl
{
public:
    // Has no parent, as the test hands it to the root window as focus control without placing it
    // in a tree.
    KeyRecorder() : LControl(nullptr, String("keys")) {}
    QFRESULT OnKey(const RCPtr<LKeyParam>& key) override
    {
        keys.push_back(key->key);
        // Codes are kept in order of arrival, because one key press sends two of them and the test
        // checks which comes first.
        return 0;
    }
    std::vector<KeyCode> keys;
};

// What reaches a control of each finger: "down <pointer index>", "up <index>".
struct FingerRecorder : LControl
{
    FingerRecorder(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
    QFRESULT OnMouseDown(const RCPtr<LMouseButtonParam>& p) override
    {
        // The pointer index tells the fingers apart, so the strings show both the order of events
        // and the finger behind each.
        events.push_back("down " + std::to_string(p->pointerIndex));
        // Each finger's moves and release come back here, as to a touch view.
        SetCapture(0, p->GetPoint());
        return 0;
    }
    QFRESULT OnMouseUp(const RCPtr<LMouseButtonParam>& p) override
    {
        events.push_back("up " + std::to_string(p->pointerIndex));
        return 0;
    }
    std::vector<std::string> events;
};

// Builds a mouse event at the fixed point (40, 30). For a press, `buttons` names all the buttons
// held after it; for a release, the callers here name the button let go.
juce::MouseEvent Press(juce::Component& window, int buttons)
{
    const juce::Point<float> at(40.0f, 30.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys(buttons), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &window, &window,
                            juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}

TEST_F(OSWindowTest, InputReachesTheRootWindow)
{
    ASSERT_EQ(window->AttachRenderer(nullptr), 0);
    const RCPtr<LRootWindow>& root = window->GetRootWindow();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetOSServices(), static_cast<IWindowOSServices*>(window));

    // JUCE 7's mouse source ignores a second button while one is held, so the
    // events are given to the window directly, one per button change.
    juce::Component& c = *window;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    c.mouseDown(Press(c, left));
    c.mouseDown(Press(c, left | right));
    // Left counts 1 and right counts 4: both held give 5, the left one's release leaves 4, and the
    // right one's leaves 0.
    EXPECT_EQ(window->GetMouseButtons(), 5);
    c.mouseUp(Press(c, left));
    EXPECT_EQ(window->GetMouseButtons(), 4);
    c.mouseUp(Press(c, right));
    EXPECT_EQ(window->GetMouseButtons(), 0);
    EXPECT_EQ(root->GetLastPointerPosition(), PointT<int>(40, 30)) << "the presses reached the root window";
    RCPtr<KeyRecorder> keys(new KeyRecorder);
    root->SetFocusControl(RCPtr<LControl>(keys.Get()));
    ASSERT_EQ(root->GetFocusedControl().Get(), keys.Get());
    const juce::KeyPress ctrlLeft(juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_FALSE(c.keyPressed(ctrlLeft)) << "other listeners still see the key";
    c.keyPressed(juce::KeyPress('a', juce::ModifierKeys(), 'a'));
    // Two codes for each of the two presses. Ctrl+Left has no text, so the low 16 bits of its
    // second code are 0.
    ASSERT_EQ(keys->keys.size(), 4u) << "a virtual key, then the text character";
    // On Linux JUCE uses the same flag for Ctrl and Command, so a translation that tested both
    // would set two modifiers for one key.
    EXPECT_EQ(keys->keys[0], KeyCode::FromVirtualKey(37, kModifierCtrl)) << "Ctrl only, no Cmd bit";
    EXPECT_EQ(keys->keys[1].code & 0xFFFF, 0);
    EXPECT_EQ(keys->keys[2], KeyCode::FromVirtualKey(65, 0));
    EXPECT_EQ(keys->keys[3], KeyCode::FromCharacter('a', 0));
    root->SetFocusControl(nullptr);

    // The queue belongs to the whole process and may hold entries already, so the test compares
    // with the count from before.
    const int32_t queued = GetDefaultNotificationCenter()->GetQueuedCount();
    static_cast<juce::DocumentWindow*>(window)->closeButtonPressed();
    EXPECT_EQ(GetDefaultNotificationCenter()->GetQueuedCount(), queued + 1) << "NID_APP_EXIT_REQ posted";
    EXPECT_TRUE(window->isOnDesktop()) << "the window stays";
    // Drops the exit request, which would otherwise wait in the shared queue for a later test.
    GetDefaultNotificationCenter()->Clear();
}

TEST_F(OSWindowTest, TheDesktopsKeyboardAndMouseStandInForThePowerKeyAndForSeveralFingers)
{
    ASSERT_EQ(window->CreateRootWindow(3), 0);
    // One control, 400 by 300, receives all the presses. It is made from a descriptor, so its size
    // comes from the layout values set here.
    auto d = LControlDescriptor::Create("Control", "fingers");
    d->mLayoutRCPtr->mXSize.mAbs = 400;
    d->mLayoutRCPtr->mYSize.mAbs = 300;
    d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF202020u));
    const RCPtr<LControl> top = LControl::CreateInstance<FingerRecorder>(nullptr, d);
    top->SelectLook(0);
    auto* fingers = dynamic_cast<FingerRecorder*>(top.Get());
    ASSERT_NE(fingers, nullptr);
    window->GetRootWindow()->SetRootControl(top);
    int presses = 0;
    SetAppPowerButtonHandler([&presses] { return ++presses; });
    juce::Component& c = *window;
    const juce::KeyPress f12(juce::KeyPress::F12Key);
    const auto ctrlLeft = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier;
    // Like Press, but with a position, so that each finger can go down at a place of its own.
    const auto At = [&c](int x, int y, int modifiers) {
        const juce::Point<float> at{float(x), float(y)};
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys(modifiers), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    };
    // As on the player: an ordinary key, and a Ctrl+click is one press and release.
    c.keyPressed(f12);
    c.mouseDown(At(10, 10, ctrlLeft));
    c.mouseUp(At(10, 10, ctrlLeft));
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(fingers->events, (std::vector<std::string>{"down 0", "up 0"}));
    fingers->events.clear();

    OSWindow::SetDesktopStandIns(true);
    // The key is reported as used here, since it stands for the power key and is not to go on as
    // an ordinary one.
    EXPECT_TRUE(c.keyPressed(f12));
    EXPECT_EQ(presses, 1) << "F12 is the power key";
    c.keyPressed(juce::KeyPress(juce::KeyPress::F11Key));
    EXPECT_EQ(presses, 1) << "only that key";
    // Three fingers put down one after the other stay down together.
    for (int i = 0; i < 3; ++i) {
        // The presses are at x 20, 50 and 80. Each is followed by a release and a move with Ctrl
        // still held, and neither may lift the finger or start another.
        c.mouseDown(At(20 + 30 * i, 40, ctrlLeft));
        c.mouseUp(At(20 + 30 * i, 40, ctrlLeft));
        c.mouseMove(At(35 + 30 * i, 60, juce::ModifierKeys::ctrlModifier));
    }
    EXPECT_EQ(fingers->events, (std::vector<std::string>{"down 0", "down 1", "down 2"}));
    // An empty modifier set tells the window that Ctrl was let go. The lifts come in the order in
    // which the fingers went down.
    c.modifierKeysChanged(juce::ModifierKeys());
    EXPECT_EQ(fingers->events,
              (std::vector<std::string>{"down 0", "down 1", "down 2", "up 0", "up 1", "up 2"}))
        << "Ctrl let go lifts them all";
    OSWindow::SetDesktopStandIns(false);
    // The handler refers to the local `presses`, so it must be removed before the test returns.
    SetAppPowerButtonHandler(nullptr);
    window->GetRootWindow()->SetRootControl(nullptr);
}

TEST_F(OSWindowTest, CreateRootWindowTakesTheJuceRendererOnly)
{
    EXPECT_THROW(window->CreateRootWindow(1), std::exception);
    // The failed call must leave nothing behind, so that the valid call below starts from a window
    // without a root.
    EXPECT_FALSE(window->GetRootWindow());
    // Created after the expected exception, so it watches the successful creation alone.
    qm25ta::AssertionRecorder assertions;
    ASSERT_EQ(window->CreateRootWindow(3), 0);
    ASSERT_TRUE(window->GetRootWindow());
    EXPECT_TRUE(window->GetRootWindow()->GetRenderer());
    EXPECT_FALSE(assertions.Has("Application/OSWindowJuce", 130)) << "the lone window is the main one";
}

TEST(OSWindowKeys, JuceKeyCodesToVirtualKeys)
{
    // This test does not use the fixture, whose suite set-up starts JUCE, so it needs an
    // initialiser of its own.
    juce::ScopedJuceInitialiser_GUI juce;
    const std::pair<int, int> table[] = {
        {juce::KeyPress::leftKey, 37},
        {juce::KeyPress::rightKey, 39},
        {juce::KeyPress::pageDownKey, 34},
        {juce::KeyPress::deleteKey, 46},
        {juce::KeyPress::F1Key, 112},
        {juce::KeyPress::F24Key, 135},
        {juce::KeyPress::returnKey, 13},
        {'a', 65},
        {'Z', 90},
        {'7', 55},
        {'.', 0},
        {'%', 0},
    };
    // Letters map to their capital's code: 'a' and 'A' would both give 65. '.' is 46 and '%' is 37
    // in ASCII, the virtual keys of Delete and Left, so passing characters through would turn them
    // into those keys. The F keys run on from 112, which puts F24 at 112 + 23 = 135.
    for (const auto& [code, vkey] : table)
        EXPECT_EQ(VirtualKeyFromJuceKeyCode(code), vkey) << code;
}

} // namespace

namespace {

TEST_F(OSWindowTest, PaintRendersTheInvalidRegionThroughTheRootWindow)
{
    constexpr uint32_t kRed = 0xFFFF0000u;
    ASSERT_EQ(window->CreateRootWindow(3), 0);
    const RCPtr<LRootWindow>& root = window->GetRootWindow();
    ASSERT_TRUE(window->GetRenderContext()) << "the renderer made the window's render context";
    RectT<int> client;
    window->GetClientRect(client);
    EXPECT_EQ(window->GetRenderContext()->GetBounds().width, client.width);

    auto d = LControlDescriptor::Create("Control", "main");
    // The control fills the client area, so a red pixel is expected in every corner of a full
    // paint.
    d->mLayoutRCPtr->mXSize.mAbs = client.width;
    d->mLayoutRCPtr->mYSize.mAbs = client.height;
    d->mLookSet.mLooks.emplace_back(new LLookDescriptor(kRed));
    RCPtr<LControl> top = LControl::CreateInstance<LControl>(nullptr, d);
    // The look holds the red background; it has to be selected for the control to draw it.
    top->SelectLook(0);
    root->SetRootControl(top);
    window->setVisible(true);
    root->InvalidateAll();

    // Paints into a fresh, fully transparent image under the given clip, so a pixel that was not
    // drawn reads as 0.
    auto paint = [&](const juce::Rectangle<int>& clip) {
        juce::Image target(juce::Image::ARGB, client.width, client.height, true);
        juce::Graphics g(target);
        g.reduceClipRegion(clip);
        window->paint(g);
        return target;
    };
    EXPECT_FALSE(peer().mRepaints.empty()) << "the invalidation asks the window for a paint";
    // Forgets the repaints asked for by the invalidation, so that what is found after the paint
    // was asked for by the paint.
    peer().mRepaints.clear();
    juce::Image whole = paint({0, 0, client.width, client.height});
    EXPECT_EQ(whole.getPixelAt(5, 5).getARGB(), kRed);
    // The far corner shows that the whole client area was drawn and not just the part near the
    // origin.
    EXPECT_EQ(whole.getPixelAt(client.width - 1, client.height - 1).getARGB(), kRed);
    // A frame that drew what was invalid leaves nothing to draw: an idle
    // window asks for no next frame.
    EXPECT_TRUE(peer().mRepaints.empty()) << peer().mRepaints.size() << " repaints asked by the paint itself";
    EXPECT_TRUE(root->TakeDirtyRegion().empty());

    // An expose with nothing invalid: the clip area comes from the image,
    // nothing outside it is touched.
    juce::Image exposed = paint({0, 0, 10, 10});
    EXPECT_EQ(exposed.getPixelAt(5, 5).getARGB(), kRed);
    EXPECT_EQ(exposed.getPixelAt(20, 20).getARGB(), 0u);
    EXPECT_TRUE(root->TakeDirtyRegion().empty());

    // The render context has to follow the window's size, or it would still have the old width of
    // the client area.
    window->setSize(window->getWidth() + 20, window->getHeight());
    window->GetClientRect(client);
    EXPECT_EQ(window->GetRenderContext()->GetBounds().width, client.width) << "resized with the window";
    root->SetRootControl(nullptr);
}

// An application whose windows are real native windows (over the fake peer).
class WindowApp : public qm25ta::StubApplication<WindowApp>
{
};

// Notes each notification with the dialog's result at that moment, as "name result". A source that
// is not a dialog gives -1.
class ClosingRecorder : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& n) override
    {
        auto* dialog = dynamic_cast<LDialog*>(source.Get());
        names.push_back(std::string(n->GetName()) + " " + std::to_string(dialog ? dialog->GetResult() : -1));
    }
    std::vector<std::string> names;
};

TEST_F(OSWindowTest, ADialogOpensInAWindowOfItsOwnWhoseCloseButtonIsItsCancel)
{
    // The application must exist before the windows, since the test finds their root windows
    // through it by index.
    RCPtr<WindowApp> app(new WindowApp);
    ASSERT_EQ(window->CreateRootWindow(3), 0); // the main window, at (100, 50) on the screen
    window->setBounds(100, 50, 800, 600);

    auto d = LControlDescriptor::Create("Control", "settings");
    // The child is created as a real button by its own create function, giving the dialog a Cancel
    // control under that name.
    LControlDescriptor::Create("Control", "buttonCancel", d)->mCreateFunction =
        &LControl::CreateInstance<LButton>;
    RCPtr<LControl> control = LControl::CreateInstance<LDialog>(nullptr, d);
    RCPtr<LDialog> dialog(dynamic_cast<LDialog*>(control.Get()));
    ASSERT_TRUE(dialog);
    // Where it would be placed in the active window (the fake peer never
    // makes the main window active).
    dialog->SetRectangle({20, 30, 300, 200});
    dialog->SetLabel(String("Settings"), false);
    RCPtr<ClosingRecorder> recorder(new ClosingRecorder);
    recorder->Subscribe(RCPtr<LNotificationDistributor>(dialog.Get()), "NID_DIALOG_CLOSING");

    // The main window's root has index 0, so the dialog's is 1. Show returns at once and does not
    // wait for the dialog to close.
    ASSERT_EQ(dialog->Show(), 1) << "the new root window's index";
    const RCPtr<LRootWindow> root = app->GetRootWindow(1);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetRootControl().Get(), dialog.Get());
    auto* dialogWindow = dynamic_cast<OSWindow*>(root->GetOSServices());
    ASSERT_NE(dialogWindow, nullptr);
    ASSERT_NE(dialogWindow, window);
    // The cast holds because the fixture's factory is still set and so made this window's peer
    // too.
    auto& dialogPeer = *static_cast<FakePeer*>(dialogWindow->getPeer());
    EXPECT_TRUE(dialogPeer.getStyleFlags() & juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ(dialogPeer.mTitle, "Settings");
    EXPECT_TRUE(dialogPeer.mVisible);
    EXPECT_GT(dialogPeer.mToFront, 0);
    // The main window is at (100, 50) and the dialog's rectangle starts at (20, 30), which gives
    // (120, 80). The size is kept.
    EXPECT_EQ(dialogPeer.mBounds, juce::Rectangle<int>(120, 80, 300, 200))
        << "placed from the main window's client";

    // Its close button is the dialog's Cancel; the window goes at the next pass.
    juce::Component::SafePointer<OSWindow> alive(dialogWindow);
    static_cast<juce::DocumentWindow*>(dialogWindow)->closeButtonPressed();
    // The notification arrives during the close call itself, with 2 as the dialog's result, before
    // any queue is processed.
    EXPECT_EQ(recorder->names, std::vector<std::string>{"NID_DIALOG_CLOSING 2"});
    // The window cannot be deleted inside its own close handler, so its removal waits for this
    // pass.
    app->ProcessNotifications(false);
    EXPECT_EQ(alive.getComponent(), nullptr);
    EXPECT_EQ(app->GetRootWindowCount(), 1);
    recorder->UnsubscribeAll();

    // Without any root window to open it from there is no window.
    delete window;
    // The fixture's destructor deletes this pointer again, so it has to be null from here on.
    window = nullptr;
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(dialog->Show(), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("Application/ApplicationBaseJuce", 966));
    // The failed Show must not leave a half-made root window in the application's list.
    EXPECT_EQ(app->GetRootWindowCount(), 0);
    app->ReleaseServices();
}

} // namespace
