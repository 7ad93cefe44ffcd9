// The player's windowing under JUCE: there is no window system. Every
// window's peer is a rectangle of the desktop painted into the display
// device's screens; displays, the pointer, cursors, the clipboard and key
// state come from the port. Compiled inside JUCE's gui_basics module in
// place of its X11 files.

#include "QFFramework/DisplayPort/Clipboard.h"
#include "QFFramework/DisplayPort/DrmDevice.h"
#include "QFFramework/DisplayPort/LinuxFbComponentPeer.h"
#include "QFFramework/DisplayPort/PortPlatform.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <iostream>

namespace juce {

namespace {
// The file name given to the assertion reports of the drag-and-drop functions below.
const char* const kPortWindowingFile = "modules/juce_gui_basics/native/juce_linuxfb_Windowing.cpp";

// Gives the device only if it already exists and never opens one, so callers must expect null.
QF::Port::DrmDevice* portDevice()
{
    return QF::Port::DrmDevice::GetInstanceWithoutCreating();
}

// Keeps a keysym's low byte and adds a flag bit, so a special key cannot be taken for the
// character with the same low byte. Codes made here must match those of the port's key
// translation, or comparisons with the KeyPress constants fail.
constexpr int extended(int keysym)
{
    return (keysym & 0xff) | 0x10000000;
}
} // namespace

bool juce_areThereAnyAlwaysOnTopWindows()
{
    return false;
}

//==============================================================================
ComponentPeer* Component::createNewPeer(int styleFlags, void*)
{
    // The platform start opened the device, or ended the process.
    auto* device = portDevice();
    // A peer cannot do without the screens, so unlike the other users of portDevice() this one has
    // no fallback for a missing device.
    jassert(device != nullptr);
    return new QF::Port::LinuxFbComponentPeer(*this, styleFlags, device->Screens());
}

// Without a window system no other application can take the foreground, so the answer is fixed and
// the two calls below have nothing to do.
JUCE_API bool JUCE_CALLTYPE Process::isForegroundProcess()
{
    return true;
}
JUCE_API void JUCE_CALLTYPE Process::makeForegroundProcess() {}
JUCE_API void JUCE_CALLTYPE Process::hide() {}

//==============================================================================
void Desktop::setKioskComponent(Component* comp, bool enableOrDisable, bool)
{
    // Only entering kiosk mode acts: the component is stretched over the total area of the display
    // it lies on. Leaving it does not touch the bounds here, nor does a component for which no
    // display is found.
    if (enableOrDisable)
        if (auto* display = getDisplays().getDisplayForRect(comp->getScreenBounds()))
            comp->setBounds(display->totalArea);
}

// Turns the device's screens into JUCE's display list. Without a device nothing is added.
void Displays::findDisplays(float masterScale)
{
    auto* device = portDevice();
    if (device == nullptr)
        return;

    // FindDisplays works on plain rectangles, so the screens' bounds are copied out first, in the
    // device's order.
    std::vector<Rectangle<int>> screens;
    for (auto* screen : device->Screens().Screens()) {
        const auto& b = screen->GetBounds();
        screens.emplace_back(b.x, b.y, b.width, b.height);
    }

    // The port works out areas, scale, dpi and the main display from the rectangles and the master
    // scale; the results are copied over field by field.
    for (const auto& found : QF::Port::FindDisplays(screens, masterScale)) {
        Display d;
        d.userArea = found.userArea;
        d.totalArea = found.totalArea;
        d.scale = found.scale;
        d.dpi = found.dpi;
        d.isMain = found.isMain;
        displays.add(d);
    }
}

bool Desktop::canUseSemiTransparentWindows() noexcept
{
    return true;
}

// JUCE's Desktop expects a detector object. There is no system theme to watch here, so it keeps no
// state and sends no change messages.
class Desktop::NativeDarkModeChangeDetectorImpl
{
public:
    bool isDarkModeEnabled() const noexcept { return false; }
};

std::unique_ptr<Desktop::NativeDarkModeChangeDetectorImpl> Desktop::createNativeDarkModeChangeDetectorImpl()
{
    return std::make_unique<NativeDarkModeChangeDetectorImpl>();
}

// Must agree with the detector's isDarkModeEnabled() above.
bool Desktop::isDarkModeActive() const
{
    return false;
}

// Only remembers the last setting so that isScreenSaverEnabled() can return it; the setter does
// nothing else. It starts as allowed.
static bool screenSaverAllowed = true;
void Desktop::setScreenSaverEnabled(bool isEnabled)
{
    screenSaverAllowed = isEnabled;
}
bool Desktop::isScreenSaverEnabled()
{
    return screenSaverAllowed;
}

// There is no desktop setting to take a scale from, so JUCE starts unscaled.
double Desktop::getDefaultMasterScale()
{
    return 1.0;
}
// The orientation is fixed, which is why a change of the allowed orientations needs no handling
// below.
Desktop::DisplayOrientation Desktop::getCurrentOrientation() const
{
    return upright;
}
void Desktop::allowedOrientationsChanged() {}

//==============================================================================
// The mouse is source 0; each finger of the touch panel is the source of its slot.
bool MouseInputSource::SourceList::addSource()
{
    // The first call creates the mouse and returns true. Later calls find the list filled and
    // return false, meaning that no source was added; touch sources do not come from this
    // overload.
    if (sources.isEmpty()) {
        addSource(0, MouseInputSource::InputSourceType::mouse);
        return true;
    }

    return false;
}

bool MouseInputSource::SourceList::canUseTouch()
{
    return true;
}

// The pointer as the device tracks it, in the device's own coordinates; the origin when there is
// no device.
Point<float> MouseInputSource::getCurrentRawMousePosition()
{
    if (auto* device = portDevice())
        return {(float)device->GetMouseX(), (float)device->GetMouseY()};

    return {};
}

// Fractions are cut off toward zero, so 10.9 becomes 10. Without a device or without screens the
// call does nothing.
void MouseInputSource::setRawMousePosition(Point<float> newPosition)
{
    // Only the first screen's cursor moves; the device's pointer stays.
    if (auto* device = portDevice())
        if (device->Screens().Size() > 0)
            device->Screens().Screen(0).SetCursorPosition((int)newPosition.x, (int)newPosition.y);
}

//==============================================================================
class MouseCursor::PlatformSpecificHandle
{
public:
    // JUCE's cursor type goes to the port as its plain number, so CreateStandard must count the
    // types as JUCE does. Without a device the cursor stays null, and showInWindow then hands null
    // to the peer.
    explicit PlatformSpecificHandle(const MouseCursor::StandardCursorType type)
    {
        if (auto* device = portDevice())
            cursor = QF::Port::DrmCursor::CreateStandard(device->Screens().Cursors(), (int)type, std::cerr);
    }

    // Builds a cursor from the caller's image and hotspot. As with the standard cursors, no device
    // leaves it null.
    explicit PlatformSpecificHandle(const CustomMouseCursorInfo& info)
    {
        auto* device = portDevice();
        if (device == nullptr)
            return;

        // Kept with the handle: the cursor cache knows an image by its pixels' address.
        image = info.image.getImage().convertedToFormat(Image::ARGB);
        // The ARGB conversion above makes each pixel four bytes, which is what allows reading the
        // rows as uint32_t below.
        const Image::BitmapData pixels(image, Image::BitmapData::readOnly);
        // lineStride counts bytes while the port wants pixels per row, hence the division by 4: a
        // stride of 128 bytes is 32 pixels. The stride may exceed the width, so the width cannot
        // stand in for it.
        cursor = QF::Port::DrmCursor::CreateFromImage(
            device->Screens().Cursors(), reinterpret_cast<const uint32_t*>(pixels.data), image.getWidth(),
            image.getHeight(), pixels.lineStride / 4, info.hotspot.x, info.hotspot.y, std::cerr);
    }

    // The peer gets its new cursor first and the device is then told to update, so that the update
    // can see the choice. A null handle sets a null cursor; a peer of another type, or none, skips
    // the first step but still updates the device.
    static void showInWindow(PlatformSpecificHandle* handle, ComponentPeer* peer)
    {
        if (auto* fbPeer = dynamic_cast<QF::Port::LinuxFbComponentPeer*>(peer))
            fbPeer->SetCursor(handle != nullptr ? handle->cursor : nullptr);

        if (auto* device = portDevice())
            device->UpdateCursor();
    }

private:
    // Stays empty for standard cursors.
    Image image;
    // Shared because showInWindow also hands it to peers. Null when no device existed at
    // construction.
    std::shared_ptr<QF::Port::DrmCursor> cursor;

    JUCE_DECLARE_NON_COPYABLE(PlatformSpecificHandle)
    JUCE_DECLARE_NON_MOVEABLE(PlatformSpecificHandle)
};

//==============================================================================
bool DragAndDropContainer::performExternalDragDropOfFiles(const StringArray&, bool, Component*,
                                                          std::function<void()>)
{
    // There is no other application to drag to. The call is reported as an assertion, false tells
    // the caller that no drag began, and the completion callback is never run.
    QF::AssertionFailure(kPortWindowingFile, 2696);
    return false;
}

bool DragAndDropContainer::performExternalDragDropOfText(const String&, Component*, std::function<void()>)
{
    // Handled as for files: reported, refused, and the callback left uncalled.
    QF::AssertionFailure(kPortWindowingFile, 2702);
    return false;
}

//==============================================================================
void SystemClipboard::copyTextToClipboard(const String& text)
{
    // Text crosses to the port as UTF-8, and getTextFromClipboard below decodes it the same way;
    // changing one side alone would garble characters beyond ASCII.
    QF::Port::CopyTextToClipboard(text.toStdString());
}

String SystemClipboard::getTextFromClipboard()
{
    // The temporary string lives until the end of the statement, long enough for fromUTF8 to copy
    // it. Reading through c_str() ends the text at the first zero character.
    return String::fromUTF8(QF::Port::GetTextFromClipboard().c_str());
}

//==============================================================================
bool KeyPress::isKeyCurrentlyDown(int keyCode)
{
    // Before the platform start, after its shutdown or without a keyboard, each key counts as up.
    auto* platform = QF::Port::PortPlatform::Get();
    return platform != nullptr && platform->Keyboard() != nullptr &&
           platform->Keyboard()->IsKeyCurrentlyDown(keyCode);
}

// Key codes as the port's key translation makes them: characters as they
// are, special keys as the low byte of their keysym with the extended flag.
const int KeyPress::spaceKey = XKB_KEY_space & 0xff;
// XKB_KEY_Return is 0xff0d, so the mask leaves 0x0d, the ASCII carriage return. Escape, BackSpace
// and Tab become 0x1b, 0x08 and 0x09 in the same way, which is why these four need no extended
// flag.
const int KeyPress::returnKey = XKB_KEY_Return & 0xff;
const int KeyPress::escapeKey = XKB_KEY_Escape & 0xff;
const int KeyPress::backspaceKey = XKB_KEY_BackSpace & 0xff;
const int KeyPress::tabKey = XKB_KEY_Tab & 0xff;
// XKB_KEY_Left is 0xff51 and becomes 0x10000051; without the flag it would be 0x51, the letter Q.
const int KeyPress::leftKey = extended(XKB_KEY_Left);
const int KeyPress::rightKey = extended(XKB_KEY_Right);
const int KeyPress::upKey = extended(XKB_KEY_Up);
const int KeyPress::downKey = extended(XKB_KEY_Down);
const int KeyPress::pageUpKey = extended(XKB_KEY_Page_Up);
const int KeyPress::pageDownKey = extended(XKB_KEY_Page_Down);
const int KeyPress::endKey = extended(XKB_KEY_End);
const int KeyPress::homeKey = extended(XKB_KEY_Home);
const int KeyPress::insertKey = extended(XKB_KEY_Insert);
const int KeyPress::deleteKey = extended(XKB_KEY_Delete);
// The function keysyms run on without a gap from 0xffbe for F1 to 0xffe0 for F35, so the codes run
// from 0x100000be to 0x100000e0.
const int KeyPress::F1Key = extended(XKB_KEY_F1);
const int KeyPress::F2Key = extended(XKB_KEY_F2);
const int KeyPress::F3Key = extended(XKB_KEY_F3);
const int KeyPress::F4Key = extended(XKB_KEY_F4);
const int KeyPress::F5Key = extended(XKB_KEY_F5);
const int KeyPress::F6Key = extended(XKB_KEY_F6);
const int KeyPress::F7Key = extended(XKB_KEY_F7);
const int KeyPress::F8Key = extended(XKB_KEY_F8);
const int KeyPress::F9Key = extended(XKB_KEY_F9);
const int KeyPress::F10Key = extended(XKB_KEY_F10);
const int KeyPress::F11Key = extended(XKB_KEY_F11);
const int KeyPress::F12Key = extended(XKB_KEY_F12);
const int KeyPress::F13Key = extended(XKB_KEY_F13);
const int KeyPress::F14Key = extended(XKB_KEY_F14);
const int KeyPress::F15Key = extended(XKB_KEY_F15);
const int KeyPress::F16Key = extended(XKB_KEY_F16);
const int KeyPress::F17Key = extended(XKB_KEY_F17);
const int KeyPress::F18Key = extended(XKB_KEY_F18);
const int KeyPress::F19Key = extended(XKB_KEY_F19);
const int KeyPress::F20Key = extended(XKB_KEY_F20);
const int KeyPress::F21Key = extended(XKB_KEY_F21);
const int KeyPress::F22Key = extended(XKB_KEY_F22);
const int KeyPress::F23Key = extended(XKB_KEY_F23);
const int KeyPress::F24Key = extended(XKB_KEY_F24);
const int KeyPress::F25Key = extended(XKB_KEY_F25);
const int KeyPress::F26Key = extended(XKB_KEY_F26);
const int KeyPress::F27Key = extended(XKB_KEY_F27);
const int KeyPress::F28Key = extended(XKB_KEY_F28);
const int KeyPress::F29Key = extended(XKB_KEY_F29);
const int KeyPress::F30Key = extended(XKB_KEY_F30);
const int KeyPress::F31Key = extended(XKB_KEY_F31);
const int KeyPress::F32Key = extended(XKB_KEY_F32);
const int KeyPress::F33Key = extended(XKB_KEY_F33);
const int KeyPress::F34Key = extended(XKB_KEY_F34);
const int KeyPress::F35Key = extended(XKB_KEY_F35);
// XKB_KEY_KP_0 is 0xffb0 and becomes 0x100000b0, so the keypad's digits stay distinct from the
// main row, where 0 is the character 0x30.
const int KeyPress::numberPad0 = extended(XKB_KEY_KP_0);
const int KeyPress::numberPad1 = extended(XKB_KEY_KP_1);
const int KeyPress::numberPad2 = extended(XKB_KEY_KP_2);
const int KeyPress::numberPad3 = extended(XKB_KEY_KP_3);
const int KeyPress::numberPad4 = extended(XKB_KEY_KP_4);
const int KeyPress::numberPad5 = extended(XKB_KEY_KP_5);
const int KeyPress::numberPad6 = extended(XKB_KEY_KP_6);
const int KeyPress::numberPad7 = extended(XKB_KEY_KP_7);
const int KeyPress::numberPad8 = extended(XKB_KEY_KP_8);
const int KeyPress::numberPad9 = extended(XKB_KEY_KP_9);
const int KeyPress::numberPadAdd = extended(XKB_KEY_KP_Add);
const int KeyPress::numberPadSubtract = extended(XKB_KEY_KP_Subtract);
const int KeyPress::numberPadMultiply = extended(XKB_KEY_KP_Multiply);
const int KeyPress::numberPadDivide = extended(XKB_KEY_KP_Divide);
const int KeyPress::numberPadSeparator = extended(XKB_KEY_KP_Separator);
const int KeyPress::numberPadDecimalPoint = extended(XKB_KEY_KP_Decimal);
const int KeyPress::numberPadEquals = extended(XKB_KEY_KP_Equal);
// Distinct from deleteKey: the keysyms 0xff9f and 0xffff give 0x1000009f and 0x100000ff.
const int KeyPress::numberPadDelete = extended(XKB_KEY_KP_Delete);
// The four transport keys are not built from XKB keysyms and bypass extended(), which would cut
// them to their low byte. The flag bit is already set in these values, so the OR leaves them as
// they are; as ints they are negative.
const int KeyPress::playKey = ((int)0xffeeff00) | 0x10000000;
const int KeyPress::stopKey = ((int)0xffeeff01) | 0x10000000;
const int KeyPress::fastForwardKey = ((int)0xffeeff02) | 0x10000000;
const int KeyPress::rewindKey = ((int)0xffeeff03) | 0x10000000;

void LookAndFeel::playAlertSound() {}

//==============================================================================
// Message boxes are JUCE's own alert windows, drawn like any other window.
#if JUCE_MODAL_LOOPS_PERMITTED
void JUCE_CALLTYPE NativeMessageBox::showMessageBox(MessageBoxIconType iconType, const String& title,
                                                    const String& message, Component*)
{
    // Blocks until the box is closed. The associated component is not passed on.
    AlertWindow::showMessageBox(iconType, title, message);
}

// Chooses the alert window by the number of buttons. The null callbacks make the boxes modal, so
// the call waits for the answer and returns it.
int JUCE_CALLTYPE NativeMessageBox::show(const MessageBoxOptions& options)
{
    switch (options.getNumButtons()) {
    // The first button gives 1; the second, or dismissing the box, gives 0.
    case 2:
        return AlertWindow::showOkCancelBox(options.getIconType(), options.getTitle(), options.getMessage(),
                                            options.getButtonText(0), options.getButtonText(1),
                                            options.getAssociatedComponent(), nullptr)
                   ? 1
                   : 0;
    // The box's own result is returned: 1 for the first button, 2 for the second, 0 for the third.
    case 3:
        return AlertWindow::showYesNoCancelBox(
            options.getIconType(), options.getTitle(), options.getMessage(), options.getButtonText(0),
            options.getButtonText(1), options.getButtonText(2), options.getAssociatedComponent(), nullptr);
    // One button, or none set. There is nothing to choose between, so the result is 0.
    default:
        AlertWindow::showMessageBox(options.getIconType(), options.getTitle(), options.getMessage(),
                                    options.getButtonText(0), options.getAssociatedComponent());
        return 0;
    }
}
#endif

// The empty button text makes the alert window use its default label. The callback may be null
// when nobody needs to know that the box was closed.
void JUCE_CALLTYPE NativeMessageBox::showMessageBoxAsync(MessageBoxIconType iconType, const String& title,
                                                         const String& message,
                                                         Component* associatedComponent,
                                                         ModalComponentManager::Callback* callback)
{
    AlertWindow::showMessageBoxAsync(iconType, title, message, {}, associatedComponent, callback);
}

// With a callback the box is shown without waiting, the return value is false and the answer
// arrives through the callback. The two empty texts select the default labels.
bool JUCE_CALLTYPE NativeMessageBox::showOkCancelBox(MessageBoxIconType iconType, const String& title,
                                                     const String& message, Component* associatedComponent,
                                                     ModalComponentManager::Callback* callback)
{
    return AlertWindow::showOkCancelBox(iconType, title, message, {}, {}, associatedComponent, callback);
}

// As with the two-button box, the real answer comes through the callback when one is given; the
// immediate result is then 0.
int JUCE_CALLTYPE NativeMessageBox::showYesNoCancelBox(MessageBoxIconType iconType, const String& title,
                                                       const String& message, Component* associatedComponent,
                                                       ModalComponentManager::Callback* callback)
{
    return AlertWindow::showYesNoCancelBox(iconType, title, message, {}, {}, {}, associatedComponent,
                                           callback);
}

// A two-button box with its labels replaced by translated ones. The bool result converts to int,
// so Yes is 1 and No is 0.
int JUCE_CALLTYPE NativeMessageBox::showYesNoBox(MessageBoxIconType iconType, const String& title,
                                                 const String& message, Component* associatedComponent,
                                                 ModalComponentManager::Callback* callback)
{
    return AlertWindow::showOkCancelBox(iconType, title, message, TRANS("Yes"), TRANS("No"),
                                        associatedComponent, callback);
}

// The answer reaches the callback alone, as nothing is returned. The callback object passes to
// JUCE's modal manager, which deletes it after use.
void JUCE_CALLTYPE NativeMessageBox::showAsync(const MessageBoxOptions& options,
                                               ModalComponentManager::Callback* callback)
{
    // An asynchronous box always has a callback, so it never runs a modal loop.
    if (callback == nullptr)
        callback = ModalCallbackFunction::create([](int) {});

    // The same choice by button count as in show(), so a box looks alike whether or not the caller
    // waits for it.
    switch (options.getNumButtons()) {
    case 2:
        AlertWindow::showOkCancelBox(options.getIconType(), options.getTitle(), options.getMessage(),
                                     options.getButtonText(0), options.getButtonText(1),
                                     options.getAssociatedComponent(), callback);
        break;
    case 3:
        AlertWindow::showYesNoCancelBox(options.getIconType(), options.getTitle(), options.getMessage(),
                                        options.getButtonText(0), options.getButtonText(1),
                                        options.getButtonText(2), options.getAssociatedComponent(), callback);
        break;
    // Takes one button as well as none set.
    default:
        AlertWindow::showMessageBoxAsync(options.getIconType(), options.getTitle(), options.getMessage(),
                                         options.getButtonText(0), options.getAssociatedComponent(),
                                         callback);
        break;
    }
}

void JUCE_CALLTYPE NativeMessageBox::showAsync(const MessageBoxOptions& options,
                                               std::function<void(int)> callback)
{
    // Wraps the function in a callback object and goes on to the overload above, so both forms
    // share one choice of box.
    showAsync(options, ModalCallbackFunction::create(callback));
}

// No icons are looked up on this platform; callers get a null image and must test it with
// isValid() before use.
Image juce_createIconForFile(const File&)
{
    return {};
}

} // namespace juce
