/*
 * Hosts a framework root window inside a JUCE document window and translates between the two.
 * AttachRenderer creates the render context and the root window; until then painting shows the
 * plain background and input goes nowhere. Afterwards JUCE's paint, mouse, key, resize and close
 * callbacks are passed on to the root window, which calls back through the window services
 * implemented here. The last pointer position, the held buttons and the pinned fingers are kept
 * between callbacks, and button events are sent from that stored position, so handlers update it
 * before forwarding. Destroy deletes the window, and the destructor unhooks the root window from
 * the application.
 */
#include "QFFramework/Application/OSWindowJuce.h"

#include "QFFramework/Application/CursorNames.h"

#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Renderer/JUCE/JUCERenderContextInfo.h"
#include "QFFramework/Renderer/JUCE/JUCERenderer.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/System/KeyCode.h"
#include "QFFramework/Utilities/Graphics/RgnLight.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace QF {

namespace {

const char* const kWindowFile = "Application/OSWindowJuce";
const char* const kShellFile = "Application/ApplicationBaseJuce";

// A function-local static, so the lock exists even when a factory is installed from another
// static's constructor.
std::mutex& PeerFactoryLock()
{
    static std::mutex lock;
    return lock;
}

OSWindow::PeerFactory& PeerFactorySlot()
{
    static OSWindow::PeerFactory* factory = new OSWindow::PeerFactory;
    return *factory;
}

// Turns on two substitutes for panel hardware: F12 acts as the power key, and Ctrl with the left
// button puts down a finger that stays until Ctrl is released.
std::atomic<bool> gDesktopStandIns{false};

// Never destroyed: a cursor released after JUCE's shutdown would reach into
// a window system that is gone.
std::unique_ptr<juce::MouseCursor>& PreviousCursorSlot()
{
    static auto* cursor = new std::unique_ptr<juce::MouseCursor>;
    return *cursor;
}

} // namespace

void OSWindow::SetDesktopStandIns(bool on)
{
    gDesktopStandIns.store(on);
}

void OSWindow::SetPeerFactory(PeerFactory factory)
{
    std::lock_guard<std::mutex> lock(PeerFactoryLock());
    PeerFactorySlot() = std::move(factory);
}

// Added to the desktop here rather than by the base constructor, so that the
// peer comes from this class's createNewPeer.
OSWindow::OSWindow()
    : juce::DocumentWindow("Root window", juce::Colours::black, juce::DocumentWindow::allButtons, false)
{
    addToDesktop(getDesktopWindowStyleFlags());
    setRepaintsOnMouseActivity(false);
    centreWithSize(getWidth(), getHeight());
    setUsingNativeTitleBar(true);
}

OSWindow::~OSWindow()
{
    // The root window is reference counted and may outlive this object, so the application forgets
    // it and its link back to these services is cut before the members go. The context is released
    // before the renderer that made it.
    clearContentComponent();
    if (mRootWindow) {
        if (gApplication)
            gApplication->RemoveRootWindow(mRootWindow);
        mRootWindow->DetachOSServices();
    }
    mRenderContext = nullptr;
    mRenderer = nullptr;
    mRootWindow = nullptr;
}

void OSWindow::paint(juce::Graphics& g)
{
    if (!mRootWindow || !mRenderer || !mRenderContext) {
        // Nothing of ours to show yet: the window's background.
        juce::DocumentWindow::paint(g);
        return;
    }
    const juce::Rectangle<int> clip = g.getClipBounds();
    // Two sets are kept apart from here on: invalid is what must be drawn anew, while shown also
    // takes in the clip and is what must reach the screen.
    const std::vector<RectT<int>> invalid = mRootWindow->TakeDirtyRegion();
    RgnLight& shown = mRenderContext->GetDirtyRegion();
    shown.Clear();
    for (const RectT<int>& r : invalid)
        shown.AddRect(r.x, r.y, r.Right(), r.Bottom());
    // AddRect takes edges, not sizes: a clip at (10, 20) of 30 by 40 goes in as 10, 20, 40, 60.
    shown.AddRect(clip.getX(), clip.getY(), clip.getRight(), clip.getBottom());
    auto* juceContext = dynamic_cast<LJUCERenderContextInfo*>(mRenderContext.Get());
    if (juceContext)
        juceContext->SetGraphics(&g);

    // The whole window when the invalid region and the clip cover exactly
    // it; otherwise the invalid region only (the rest of the clip is shown
    // from the image as it is).
    Array<RectT<int>> shownRects;
    shown.GetRectangles(shownRects);
    const RectT<int>& full = mRenderContext->GetBounds();
    std::vector<RectT<int>> toRender = invalid;
    // With a window of 800 by 480, an invalid top half and a clip on the bottom half together
    // cover 0, 0, 800, 480; if the region holds that as one rectangle, the whole window is
    // rendered, although only half was invalid.
    if (shownRects.GetCount() == 1 && shownRects[0].x == 0 && shownRects[0].y == 0 &&
        shownRects[0].width == full.width && shownRects[0].height == full.height)
        toRender.assign(1, shownRects[0]);
    // Starts as "nothing drawn", so an empty list goes straight to the start and finish pair
    // below. A negative result is reported and skips that pair.
    QFRESULT rendered = 1;
    if (!toRender.empty()) {
        // Drawn from the rectangles taken, not handed back as invalid: that
        // would ask the window for the next frame, and an idle window would
        // draw itself for ever.
        rendered = mRootWindow->Render(mRenderContext, toRender);
        if (rendered < 0)
            AssertionFailure(kWindowFile, 745);
    }
    if (rendered == 1) { // nothing drawn: the clip area still comes from the image
        if (mRenderer->RenderStart(mRenderContext) < 0)
            AssertionFailure(kWindowFile, 745);
        if (mRenderer->RenderFinish(mRenderContext) < 0)
            AssertionFailure(kWindowFile, 760);
    }
    // The graphics object belongs to this one paint call, so the context must not keep its address
    // afterwards.
    if (juceContext)
        juceContext->SetGraphics(nullptr);
    shown.Clear();
}

// Maps a JUCE key code to the Windows virtual-key number. The special keys go by JUCE's constants
// because their values differ between platforms.
int VirtualKeyFromJuceKeyCode(int code)
{
    struct Row
    {
        int juce;
        int vkey;
    };
    static const Row rows[] = {
        {juce::KeyPress::leftKey, 37},   {juce::KeyPress::upKey, 38},       {juce::KeyPress::rightKey, 39},
        {juce::KeyPress::downKey, 40},   {juce::KeyPress::homeKey, 36},     {juce::KeyPress::endKey, 35},
        {juce::KeyPress::pageUpKey, 33}, {juce::KeyPress::pageDownKey, 34}, {juce::KeyPress::insertKey, 45},
        {juce::KeyPress::deleteKey, 46}, {juce::KeyPress::escapeKey, 27},   {juce::KeyPress::returnKey, 13},
        {juce::KeyPress::tabKey, 9},     {juce::KeyPress::backspaceKey, 8}, {juce::KeyPress::spaceKey, 32},
        {juce::KeyPress::F1Key, 112},    {juce::KeyPress::F2Key, 113},      {juce::KeyPress::F3Key, 114},
        {juce::KeyPress::F4Key, 115},    {juce::KeyPress::F5Key, 116},      {juce::KeyPress::F6Key, 117},
        {juce::KeyPress::F7Key, 118},    {juce::KeyPress::F8Key, 119},      {juce::KeyPress::F9Key, 120},
        {juce::KeyPress::F10Key, 121},   {juce::KeyPress::F11Key, 122},     {juce::KeyPress::F12Key, 123},
        {juce::KeyPress::F13Key, 124},   {juce::KeyPress::F14Key, 125},     {juce::KeyPress::F15Key, 126},
        {juce::KeyPress::F16Key, 127},   {juce::KeyPress::F17Key, 128},     {juce::KeyPress::F18Key, 129},
        {juce::KeyPress::F19Key, 130},   {juce::KeyPress::F20Key, 131},     {juce::KeyPress::F21Key, 132},
        {juce::KeyPress::F22Key, 133},   {juce::KeyPress::F23Key, 134},     {juce::KeyPress::F24Key, 135},
    };
    for (const Row& row : rows)
        if (row.juce == code)
            return row.vkey;
    if (code >= 'A' && code <= 'Z')
        return code;
    // Lower case is folded to upper, since virtual keys know no case: 'c' (99) becomes 'C' (67).
    if (code >= 'a' && code <= 'z')
        return code - 'a' + 'A';
    if (code >= '0' && code <= '9')
        return code;
    // Zero means no mapping, as for punctuation. keyPressed still sends the zero virtual key, and
    // the character that follows carries the text.
    return 0;
}

// Call this once per window: it overwrites the root window without taking an earlier one off the
// application's list. It returns 0 even when the renderer is null; the context then stays null and
// paint falls back to the background.
int OSWindow::AttachRenderer(const RCPtr<LRenderer>& renderer)
{
    mRenderer = renderer;
    RectT<int> client;
    GetClientRect(client);
    mRenderContext = nullptr;
    if (renderer)
        renderer->CreateRenderContext({0, 0, client.width, client.height}, 0, false, mRenderContext);
    mRootWindow = LRootWindow::Create(this);
    mRootWindow->SetRenderer(renderer);
    mRootWindow->SetClientRect(client);
    // Added last, so the application first sees the root window with its renderer and client
    // rectangle in place. OpenForControl relies on this call raising the count by one.
    if (gApplication)
        gApplication->AddRootWindow(mRootWindow);
    return 0;
}

int OSWindow::CreateRootWindow(int rendererType)
{
    const int result = AttachRenderer(CreateRenderer(rendererType));
    // Checked after attaching, because the test compares this window's root with the application's
    // root window 0 and needs both to exist.
    if (!IsApplicationMainWindow())
        AssertionFailure(kWindowFile, 130);
    return result;
}

// Opens a new top-level window around the control and returns the index of its root window in the
// application's list, or QF_E_FAIL.
int OSWindow::OpenForControl(const RCPtr<LControl>& control, int style)
{
    if (!control || !gApplication)
        return QF_E_FAIL;
    // The control's rectangle is in the client coordinates of the window it
    // is opened from: the active one, else the main one.
    RCPtr<LRootWindow> owner = gApplication->GetActiveRootWindow();
    if (!owner)
        owner = gApplication->GetRootWindow(0);
    if (!owner)
        AssertionFailure(kShellFile, 966);
    IWindowOSServices* ownerServices = owner ? owner->GetOSServices() : nullptr;
    if (!ownerServices) {
        AssertionFailure(kShellFile, 969);
        return QF_E_FAIL;
    }

    const RectT<int> rect = ToIntRect(control->GetRect());
    // Moves the control's corner from the owner's client area to the screen: with the owner's
    // client origin at (100, 50), a control at (20, 30) opens at (120, 80).
    const PointT<int> origin = ownerServices->ClientToScreen({rect.x, rect.y});
    auto* window = new OSWindow;
    window->setName(juce::String::fromUTF8(control->GetLabel().GetCString()));
    window->setTitleBarButtonsRequired(style != 0 ? juce::DocumentWindow::closeButton : 0, false);
    window->recreateDesktopWindow(); // the native title bar takes its buttons from a new peer
    window->setBounds(origin.x, origin.y, rect.width, rect.height);
    // Remembered to prove that attaching really registered a root window: the count must grow by
    // exactly one, else the new window is deleted and its destructor undoes what was attached.
    const int before = gApplication->GetRootWindowCount();
    const int attached = window->AttachRenderer(CreateRenderer(3));
    const RCPtr<LRootWindow> root = window->GetRootWindow();
    if (attached < 0 || !root || gApplication->GetRootWindowCount() != before + 1) {
        delete window;
        return QF_E_FAIL;
    }
    // Handed over only after the checks, so a failed open has merely read the control and leaves
    // it where it was.
    root->SetRootControl(control);
    window->Show(5);
    window->ToFront(true);
    // Searched from the end, where a newly added window is most likely to be.
    for (int i = gApplication->GetRootWindowCount(); i-- > 0;)
        if (gApplication->GetRootWindow(static_cast<uint32_t>(i)) == root)
            return i;
    return QF_E_FAIL;
}

const RCPtr<LRootWindow>& OSWindow::GetRootWindow() const
{
    return mRootWindow;
}

uint32_t OSWindow::MouseModifiersOf(const juce::ModifierKeys& modifiers)
{
    return (modifiers.isCtrlDown() ? 0x01u : 0u) | (modifiers.isShiftDown() ? 0x08u : 0u) |
           (modifiers.isAltDown() ? 0x40u : 0u);
}

void OSWindow::mouseMove(const juce::MouseEvent& event)
{
    // Fingers left on the panel rest while the mouse goes to the next place.
    if (!mPinnedFingers.empty())
        return;
    mLastX = event.x;
    mLastY = event.y;
    if (mRootWindow)
        mRootWindow->ProcessMouseMove({mLastX, mLastY}, MouseModifiersOf(event.mods),
                                      event.source.getIndex());
}

// Kind is 0 for a press, 1 for a release and 2 for a double click. The position sent is the stored
// one, not the event's, so each caller stores the event's position first.
void OSWindow::ForwardButton(int kind, int button, const juce::MouseEvent& event)
{
    if (mRootWindow)
        mRootWindow->ProcessMouseButton(kind, button, MouseModifiersOf(event.mods), {mLastX, mLastY},
                                        event.source.getIndex());
}

void OSWindow::mouseDoubleClick(const juce::MouseEvent& event)
{
    // The held-button mask is left alone here; mouseDown and mouseUp keep it.
    mLastX = event.x;
    mLastY = event.y;
    ForwardButton(2, ButtonOf(event.mods), event);
}

bool OSWindow::keyPressed(const juce::KeyPress& key)
{
    if (!mRootWindow)
        return false;
    if (gDesktopStandIns.load() && key.getKeyCode() == juce::KeyPress::F12Key) {
        systemPowerKeyPressed();
        return true;
    }
    const juce::ModifierKeys mods = key.getModifiers();
    // Ctrl is Ctrl only here (no Cmd key): "Ctrl+..." hot keys and Ctrl
    // editing compare all bits of virtual keys.
    const uint32_t flags = (mods.isShiftDown() ? kModifierShift : 0u) |
                           (mods.isCtrlDown() ? kModifierCtrl : 0u) | (mods.isAltDown() ? kModifierAlt : 0u);
    const KeyCode virtualKey = KeyCode::FromVirtualKey(VirtualKeyFromJuceKeyCode(key.getKeyCode()), flags);
    // One press gives two messages, first the virtual key and then the character: an unshifted A
    // sends 65 and then 'a' (97). Hot keys can match the first, text input the second.
    mRootWindow->DispatchKeyParam(LKeyParam::Create(virtualKey, true));
    // Only the low 16 bits of the character are kept. A key without text sends character 0.
    const KeyCode character =
        KeyCode::FromCharacter(static_cast<uint32_t>(key.getTextCharacter()) & 0xFFFFu, flags);
    mRootWindow->DispatchKeyParam(LKeyParam::Create(character, true));
    return false; // other listeners still see the key
}

void OSWindow::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // Runs on each modifier change, but acts only when Ctrl is up and fingers are still down.
    if (modifiers.isCtrlDown() || mPinnedFingers.empty())
        return;
    // Ctrl let go: every finger it held lifts, in the order they were put down.
    const std::vector<juce::Point<int>> fingers = std::move(mPinnedFingers);
    // Emptied before the releases go out: while the list holds anything, mouseMove drops its
    // events, and a handler reached from the loop must already find the fingers gone. The explicit
    // clear gives the moved-from vector a defined state.
    mPinnedFingers.clear();
    // The position in the list is the finger's index, the same one mouseDown sent: the third
    // finger pressed as 2 is released as 2.
    for (size_t i = 0; i < fingers.size(); ++i)
        if (mRootWindow)
            mRootWindow->ProcessMouseButton(1, 1, 0, {fingers[i].x, fingers[i].y}, static_cast<int>(i));
}

void OSWindow::resized()
{
    juce::DocumentWindow::resized();
    // JUCE can call this before a root window exists, for instance when the constructor centres
    // the window.
    if (!mRootWindow)
        return;
    RectT<int> client;
    GetClientRect(client);
    mRootWindow->ResizeClientArea(client.width, client.height);
    if (mRenderContext)
        mRenderContext->SetBounds({0, 0, client.width, client.height});
}

void OSWindow::closeButtonPressed()
{
    if (IsApplicationMainWindow()) {
        // The application decides; the window stays until it is closed.
        if (RCPtr<LNotification> exit = LNotification::Create("NID_APP_EXIT_REQ"))
            GetDefaultNotificationCenter()->LNotificationQueue::Post(ConstRCPtr<LNotification>(exit.Get()));
        return;
    }
    if (mRootWindow)
        mRootWindow->OnCloseButton();
}

juce::ComponentPeer* OSWindow::createNewPeer(int styleFlags, void* nativeWindowToAttachTo)
{
    // Copied under the lock and called outside it, so a factory may install another one without
    // deadlock. While none is installed, JUCE builds its usual peer.
    PeerFactory factory;
    {
        std::lock_guard<std::mutex> lock(PeerFactoryLock());
        factory = PeerFactorySlot();
    }
    if (factory)
        return factory(*this, styleFlags);
    return juce::DocumentWindow::createNewPeer(styleFlags, nativeWindowToAttachTo);
}

int OSWindow::SetTitle(const String& title)
{
    // Only the native title changes. A window that is off the desktop has no peer, so nothing
    // happens, and the result is still 0.
    if (auto* peer = getPeer())
        peer->setTitle(juce::String::fromUTF8(title.GetCString()));
    return 0;
}

int OSWindow::InvalidateClientArea()
{
    RectT<int> client;
    GetClientRect(client);
    return InvalidateRect(client);
}

// JUCE components may be touched only by the message thread or under its lock. On another thread
// the lock waits for the message thread, so a caller must not hold anything that thread is waiting
// for.
int OSWindow::InvalidateRect(const RectT<int>& rect)
{
    // Other threads may ask for a repaint.
    const juce::MessageManagerLock lock;
    repaint(rect.x, rect.y, rect.width, rect.height);
    return 0;
}

int OSWindow::GetClientRect(RectT<int>& out)
{
    const juce::BorderSize<int> border = getBorderThickness();
    // A native title bar lies outside the component and costs nothing. JUCE's own is subtracted
    // but limited to leave 4 pixels: a height of 20 with a bar of 26 takes off 16.
    const int titleBar = isUsingNativeTitleBar() ? 0 : std::min(getTitleBarHeight(), getHeight() - 4);
    // The corner is fixed at (0, 0), so only the size carries information. An 800 by 480 window
    // with a 26-pixel JUCE title bar and 4-pixel borders gives 792 by 446.
    out = RectT<int>(0, 0, getWidth() - border.getLeft() - border.getRight(),
                     getHeight() - titleBar - border.getTop() - border.getBottom());
    return 0;
}

PointT<int> OSWindow::ScreenToClient(PointT<int> point)
{
    // A null source component means screen coordinates in JUCE.
    const juce::Point<int> local = getLocalPoint(nullptr, juce::Point<int>(point.x, point.y));
    return {local.x, local.y};
}

PointT<int> OSWindow::ClientToScreen(PointT<int> point)
{
    const juce::Point<int> global = localPointToGlobal(juce::Point<int>(point.x, point.y));
    return {global.x, global.y};
}

int OSWindow::SetWindowRect(const RectT<int>& rect)
{
    setBounds(rect.x, rect.y, rect.width, rect.height);
    return 0;
}

int OSWindow::Show(int command)
{
    switch (command) {
    case 0:
        setVisible(false);
        break;
    case 1:
        setFullScreen(false);
        break;
    case 2:
    case 7:
    case 11:
        setMinimised(true);
        break;
    case 3:
        setFullScreen(true);
        break;
    case 4:
    case 8:
        toFront(false);
        break;
    case 5:
    case 10:
        setVisible(true);
        break;
    case 9:
        // Undoes one state per call: a window that is both minimised and full screen first comes
        // back from minimised, and a second call leaves full screen.
        if (isMinimised())
            setMinimised(false);
        else if (!isFullScreen())
            setVisible(true);
        else
            setFullScreen(false);
        break;
    default: // 6 included: whether it should minimise is open
        break;
    }
    return 0;
}

int OSWindow::RepaintWindow()
{
    repaint();
    return 0;
}

int OSWindow::BringToFront()
{
    toFront(true);
    return 0;
}

int OSWindow::ToFront(bool grabFocus)
{
    toFront(grabFocus);
    return 0;
}

// Deletes the object, so the window must have been made with new and no caller may touch it after
// this returns.
int OSWindow::Destroy(int result)
{
    // The modal loop has to be told its result while the window still exists; RunModal then
    // returns that value.
    if (mModal)
        exitModalState(result);
    delete this;
    return 0;
}

int OSWindow::RunModal()
{
    // Destroy deletes the window inside the loop: touch it after only when
    // it is still there.
    juce::Component::SafePointer<OSWindow> self(this);
    // Destroy reads this flag to decide whether a modal loop has to be ended first.
    mModal = true;
    const int result = runModalLoop();
    if (self != nullptr)
        self->mModal = false;
    return result;
}

bool OSWindow::IsActiveWindow()
{
    return isActiveWindow();
}

bool OSWindow::HasKeyboardFocus()
{
    // True counts child components as well, so focus in a child counts as focus in the window.
    return hasKeyboardFocus(true);
}

int OSWindow::GrabKeyboardFocus()
{
    grabKeyboardFocus();
    return 0;
}

const juce::MouseCursor& OSWindow::PreviousCursor()
{
    // Filled on first use, so the reference is valid before any SetCursor call. SetCursor assigns
    // to this same object, so a holder of the reference sees later changes.
    std::unique_ptr<juce::MouseCursor>& slot = PreviousCursorSlot();
    if (!slot)
        slot = std::make_unique<juce::MouseCursor>();
    return *slot;
}

// Shows the given cursor and returns the one shown before, held in a slot shared by all windows;
// the next call overwrites it, so copy it to keep it. Passing the result back swaps the two: with
// A shown, setting B returns A, and setting that result shows A again and leaves B in the slot.
const void* OSWindow::SetCursor(const void* cursor)
{
    // No cursor: the default one; the application may give none for it either.
    if (!cursor)
        cursor = QF::GetCursor(UI_CURSOR_DEFAULT);
    // Taken before the slot changes: the cursor may be the one it holds.
    const juce::MouseCursor shown = cursor ? *static_cast<const juce::MouseCursor*>(cursor)
                                           : juce::MouseCursor(juce::MouseCursor::NormalCursor);
    std::unique_ptr<juce::MouseCursor>& slot = PreviousCursorSlot();
    if (!slot)
        slot = std::make_unique<juce::MouseCursor>();
    *slot = getMouseCursor();
    setMouseCursor(shown);
    return slot.get();
}

PointT<int> OSWindow::GetMousePosition()
{
    const juce::Point<float> screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const juce::Point<float> local = getLocalPoint(nullptr, screen);
    // The casts cut toward zero, so 12.8 becomes 12 and -0.5 becomes 0. The stored position is
    // refreshed too, the one ForwardButton sends.
    mLastX = static_cast<int>(local.x);
    mLastY = static_cast<int>(local.y);
    return {mLastX, mLastY};
}

// Names one button even when several are held, in the order left, right, middle: left and right
// together give 1. Callers that need the full set build the mask themselves.
int OSWindow::ButtonOf(const juce::ModifierKeys& modifiers)
{
    if (modifiers.isLeftButtonDown())
        return 1;
    if (modifiers.isRightButtonDown())
        return 4;
    if (modifiers.isMiddleButtonDown())
        return 2;
    return 0;
}

int OSWindow::GetMouseButtons()
{
    if (!isActiveWindow())
        AssertionFailure(kWindowFile, 424);
    // Takes the first dragging source over this window or one of its children and stores its
    // buttons as a mask: left and right give 1 | 4 = 5. Without such a source the mask left by the
    // last press or release is returned.
    for (const juce::MouseInputSource& source : juce::Desktop::getInstance().getMouseSources()) {
        if (!source.isDragging())
            continue;
        juce::Component* under = source.getComponentUnderMouse();
        if (under != this && !isParentOf(under))
            continue;
        const juce::ModifierKeys modifiers = source.getCurrentModifiers();
        mMouseButtons = (modifiers.isLeftButtonDown() ? 1 : 0) | (modifiers.isMiddleButtonDown() ? 2 : 0) |
                        (modifiers.isRightButtonDown() ? 4 : 0);
        break;
    }
    return mMouseButtons;
}

void* OSWindow::GetNativeHandle()
{
    auto* peer = getPeer();
    return peer ? peer->getNativeHandle() : nullptr;
}

void OSWindow::mouseDown(const juce::MouseEvent& event)
{
    if (gDesktopStandIns.load() && event.mods.isCtrlDown() && event.mods.isLeftButtonDown() && mRootWindow) {
        // The number of fingers already down is the new finger's index, so the first is 0 and the
        // next is 1.
        const int index = static_cast<int>(mPinnedFingers.size());
        mPinnedFingers.emplace_back(event.x, event.y);
        // Makes mouseUp swallow the release of this click, so the finger stays down until Ctrl is
        // let go.
        mPinningPress = true;
        mRootWindow->ProcessMouseButton(0, 1, 0, {event.x, event.y}, index);
        return;
    }
    mLastX = event.x;
    mLastY = event.y;
    // The event's modifiers hold every button down: the new one is the
    // button of this press.
    const int held = (event.mods.isLeftButtonDown() ? 1 : 0) | (event.mods.isMiddleButtonDown() ? 2 : 0) |
                     (event.mods.isRightButtonDown() ? 4 : 0);
    // With the left button held (1) and the right one now pressed, held is 5, and 5 & ~1 leaves 4,
    // the right button. If the mask already holds the button, for instance because GetMouseButtons
    // read it first, nothing is left and ButtonOf decides.
    const int pressed = held & ~mMouseButtons;
    const int button = pressed ? pressed : ButtonOf(event.mods);
    mMouseButtons |= button;
    ForwardButton(0, button, event);
}

void OSWindow::mouseUp(const juce::MouseEvent& event)
{
    // Tested before all else and cleared at once. If Ctrl went up before the mouse button, the
    // finger has already been lifted, and this keeps a second release from being sent.
    if (mPinningPress) {
        mPinningPress = false;
        return;
    }
    mLastX = event.x;
    mLastY = event.y;
    // JUCE's mouse-up event still carries the button being released, so ButtonOf can name it here.
    mMouseButtons &= ~ButtonOf(event.mods);
    ForwardButton(1, ButtonOf(event.mods), event);
}

bool OSWindow::IsApplicationMainWindow() const
{
    // Without an application the lone window is the main one; an application
    // without root windows has an empty main window, as has this one before
    // its root window exists.
    if (!gApplication)
        return true;
    return gApplication->GetRootWindow(0).Get() == mRootWindow.Get();
}

int OSWindow::systemPowerKeyPressed()
{
    gDebugTracer.TraceLine(-1, "OSWindow::systemPowerKeyPressed");
    return IsApplicationMainWindow() ? AppPowerButtonPressed() : 0;
}

} // namespace QF
