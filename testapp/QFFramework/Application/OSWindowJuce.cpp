#include "Application/OSWindowJuce.h"

#include "Application/FrameworkAppServices.h"
#include "Debug/DebugTracer.h"
#include "ObjectBase/Assert.h"
#include "Utilities/Storage/StringT.h"

#include <memory>
#include <mutex>

namespace QF {

namespace {

const char* const kWindowFile = "Application/OSWindowJuce";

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

// Never destroyed: a cursor released after JUCE's shutdown would reach into
// a window system that is gone.
std::unique_ptr<juce::MouseCursor>& PreviousCursorSlot()
{
    static auto* cursor = new std::unique_ptr<juce::MouseCursor>;
    return *cursor;
}

} // namespace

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
    clearContentComponent();
}

juce::ComponentPeer* OSWindow::createNewPeer(int styleFlags, void* nativeWindowToAttachTo)
{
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
    const int titleBar = isUsingNativeTitleBar() ? 0 : std::min(getTitleBarHeight(), getHeight() - 4);
    out = RectT<int>(0, 0, getWidth() - border.getLeft() - border.getRight(),
                     getHeight() - titleBar - border.getTop() - border.getBottom());
    return 0;
}

PointT<int> OSWindow::ScreenToClient(PointT<int> point)
{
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

int OSWindow::Destroy(int result)
{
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
    return hasKeyboardFocus(true);
}

int OSWindow::GrabKeyboardFocus()
{
    grabKeyboardFocus();
    return 0;
}

const juce::MouseCursor& OSWindow::PreviousCursor()
{
    std::unique_ptr<juce::MouseCursor>& slot = PreviousCursorSlot();
    if (!slot)
        slot = std::make_unique<juce::MouseCursor>();
    return *slot;
}

const void* OSWindow::SetCursor(const void*)
{
    std::unique_ptr<juce::MouseCursor>& slot = PreviousCursorSlot();
    if (!slot)
        slot = std::make_unique<juce::MouseCursor>();
    *slot = getMouseCursor();
    setMouseCursor(juce::MouseCursor::NormalCursor);
    return slot.get();
}

PointT<int> OSWindow::GetMousePosition()
{
    const juce::Point<float> screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const juce::Point<float> local = getLocalPoint(nullptr, screen);
    mLastX = static_cast<int>(local.x);
    mLastY = static_cast<int>(local.y);
    return {mLastX, mLastY};
}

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
    mLastX = event.x;
    mLastY = event.y;
    mMouseButtons |= ButtonOf(event.mods);
}

void OSWindow::mouseUp(const juce::MouseEvent& event)
{
    mLastX = event.x;
    mLastY = event.y;
    mMouseButtons &= ~ButtonOf(event.mods);
}

bool OSWindow::IsApplicationMainWindow() const
{
    // No root window is attached yet: the null root window is the
    // application's first while it has none.
    return true;
}

int OSWindow::systemPowerKeyPressed()
{
    gDebugTracer.TraceLine(-1, "OSWindow::systemPowerKeyPressed");
    return IsApplicationMainWindow() ? AppPowerButtonPressed() : 0;
}

} // namespace QF
