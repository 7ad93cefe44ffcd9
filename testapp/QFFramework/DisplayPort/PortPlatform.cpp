/*
 * Brings up and tears down the one platform instance and turns input events into deliveries to
 * windows. Initialise publishes the instance in gPlatform and calls Open, which sets up input,
 * display and keyboard before it starts the queue's event thread; Shutdown deletes the instance
 * before it closes the display device. HandleLibinputEvents pulls events from mInput, and
 * HandleInputEvent routes them by type. The handlers share mModifiers and the mouse position kept
 * in the display device, so a pointer or touch event decides where a later key or wheel event
 * lands.
 */
#include "QFFramework/DisplayPort/PortPlatform.h"

#include "QFFramework/DisplayPort/LinuxDrm.h"
#include "QFFramework/DisplayPort/LinuxFbComponentPeer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace QF {
namespace Port {

namespace {

// Owns the platform once Initialise has released its unique_ptr. Shutdown swaps in null and
// deletes the old value, so null means that no platform is running.
std::atomic<PortPlatform*> gPlatform{nullptr};

// A function-local static is built on first use, so a factory can be set from another file's
// static initialiser without depending on initialisation order.
PortPlatform::InputSourceFactory& InputFactory()
{
    static PortPlatform::InputSourceFactory factory;
    return factory;
}

// The card through libdrm: one system layer behind every interface the
// display device uses, released after the device.
struct SystemDrmLayer
{
    LinuxDrm drm;
};

// The layer must stay the first base: bases are built in the order listed, so drm exists before
// DrmDevice's constructor receives references to it.
class SystemDrmDevice : private SystemDrmLayer, public DrmDevice
{
public:
    SystemDrmDevice() : DrmDevice(drm, drm, drm, drm, drm, drm) {}
};

// The frame cycle's 1 ms one-shot timer on the message thread.
class ScreenTimer : public juce::Timer
{
public:
    explicit ScreenTimer(FrameScreen& screen) : mScreen(screen) {}
    void timerCallback() override
    {
        // A JUCE timer repeats until stopped. Stopping it before the callback makes it fire once
        // and leaves the callback free to start it again.
        stopTimer();
        if (mScreen.IsTimerRunning())
            mScreen.TimerCallback();
    }

private:
    FrameScreen& mScreen;
};

} // namespace

void PortPlatform::SetInputSourceFactory(InputSourceFactory factory)
{
    InputFactory() = std::move(factory);
}

PortPlatform::PortPlatform() : mQueue(*this) {}

PortPlatform::~PortPlatform() = default;

PortPlatform* PortPlatform::Get()
{
    return gPlatform.load();
}

void PortPlatform::Initialise(bool standalone)
{
    if (gPlatform.load())
        return;
    auto platform = std::make_unique<PortPlatform>();
    if (standalone) {
        platform->Queue().SetKeyboardBreakHandler([] {
            Shutdown(); // the console shows text again
            std::exit(1);
        });
        platform->Queue().InstallKeyboardBreakSignal();
    }
    // A factory may return null; Open then reports InputFailed and the process exits with status
    // 1.
    std::unique_ptr<InputSource> input = InputFactory() ? InputFactory()() : OpenSeatInputSource(std::cerr);
    // Published first: the screens' first timers post to the queue while
    // the device opens.
    gPlatform.store(platform.get());
    const OpenResult result = platform->Open(std::move(input));
    // Ownership passes to gPlatform here; the delete in Shutdown is the counterpart.
    platform.release();
    // Looks the platform up at each call instead of capturing it, so the modifiers read as 0 when
    // there is none.
    LinuxFbComponentPeer::SetRealtimeModifiers([] {
        PortPlatform* p = Get();
        return juce::ModifierKeys(p ? p->Modifiers() : 0);
    });
    switch (result) {
    case OpenResult::Ok:
        return;
    case OpenResult::InputFailed:
        std::exit(1);
    case OpenResult::DisplayFailed:
    case OpenResult::KeymapFailed:
        std::abort();
    }
}

PortPlatform::OpenResult PortPlatform::Open(std::unique_ptr<InputSource> input)
{
    if (!input)
        return OpenResult::InputFailed;
    mInput = std::move(input);
    // A device factory installed beforehand, such as a test's, is kept.
    if (!DrmDevice::HasInstanceFactory())
        DrmDevice::SetInstanceFactory([] { return std::make_unique<SystemDrmDevice>(); });
    DrmDevice* device = DrmDevice::GetInstance();
    if (!device || !device->Open())
        return OpenResult::DisplayFailed;
    // std::function needs a copyable target, so the timer is held by shared_ptr and lives as long
    // as a starter that captured it. It refers to the screen without owning it, so the screen must
    // outlive it.
    device->Screens().SetTimerStarterFactory([](FrameScreen& screen) -> std::function<void()> {
        auto timer = std::make_shared<ScreenTimer>(screen);
        return [timer] { timer->startTimer(1); };
    });
    mKeyboard = std::make_unique<Input::Keyboard>();
    if (!mKeyboard->IsValid())
        return OpenResult::KeymapFailed;
    // Started last because the event sources it serves need the input source and display device
    // opened above.
    mQueue.StartEventThread();
    return OpenResult::Ok;
}

void PortPlatform::Shutdown()
{
    // Asking without creating keeps a shutdown that has no display from building a device just to
    // close it.
    if (DrmDevice* device = DrmDevice::GetInstanceWithoutCreating())
        device->ForgetPointerDevices();
    LinuxFbComponentPeer::SetRealtimeModifiers(nullptr);
    // The event thread stops before the input devices are released.
    delete gPlatform.exchange(nullptr);
    DrmDevice::ShutdownInstance();
}

void PortPlatform::HandleInputEvent(const InputEvent& event)
{
    switch (event.type) {
    case InputEvent::KeyboardKey:
        HandleKey(event);
        break;
    case InputEvent::PointerMotionAbsolute:
        HandlePointer(event);
        break;
    case InputEvent::PointerAxis:
        HandleAxis(event);
        break;
    case InputEvent::TouchDown:
    case InputEvent::TouchUp:
    case InputEvent::TouchMotion:
    case InputEvent::TouchCancel:
        HandleTouch(event);
        break;
    default:
        break; // relative motion, buttons, touch frames, devices coming and going
    }
}

void PortPlatform::HandleKey(const InputEvent& event)
{
    if (!mKeyboard)
        return;
    const Input::KeyResult key = mKeyboard->HandleKey(event.key, event.pressed, mModifiers);
    DrmDevice* device = DrmDevice::GetInstanceWithoutCreating();
    // A key event has no position of its own, so it goes out with the last stored mouse position,
    // or 0, 0 without a device.
    mDelivery.DeliverKey(key, device ? device->GetMouseX() : 0, device ? device->GetMouseY() : 0, mModifiers,
                         std::cerr);
}

void PortPlatform::HandlePointer(const InputEvent& event)
{
    DrmDevice* device = DrmDevice::GetInstanceWithoutCreating();
    if (!device || device->Screens().Size() == 0)
        return;
    // Absolute positions arrive as fractions of the screen and are scaled by the first screen's
    // size: 0.5 on a width of 1920 gives 960.
    const RectT<int>& first = device->Screens().Screen(0).GetBounds();
    const Input::Point at = Input::AbsolutePointerPosition(event.x * first.width, event.y * first.height);
    const int x = static_cast<int>(at.x);
    const int y = static_cast<int>(at.y);
    // Stored before delivery, because key and wheel events read this position back.
    device->SetMousePosition(x, y);
    mDelivery.DeliverPointer(x, y, mModifiers, event.timeMs);
    device->UpdateCursor();
}

void PortPlatform::HandleAxis(const InputEvent& event)
{
    DrmDevice* device = DrmDevice::GetInstanceWithoutCreating();
    if (!device)
        return;
    mDelivery.DeliverWheel(
        device->GetMouseX(), device->GetMouseY(),
        Input::WheelFromAxes(event.hasHorizontal, event.horizontal, event.hasVertical, event.vertical),
        mModifiers, event.timeMs);
}

void PortPlatform::HandleTouch(const InputEvent& event)
{
    DrmDevice* device = DrmDevice::GetInstanceWithoutCreating();
    if (!device || device->Screens().Size() == 0)
        return;
    FrameScreen& screen = device->Screens().Screen(0);
    // Read once, so that the tracker and the early return below act on the same answer.
    const bool firstFrameShown = screen.GetFlipper().HasShownFirstFrame();
    Input::TouchTracker::Kind kind = Input::TouchTracker::Down;
    switch (event.type) {
    case InputEvent::TouchUp:
        kind = Input::TouchTracker::Up;
        break;
    case InputEvent::TouchMotion:
        kind = Input::TouchTracker::Motion;
        break;
    case InputEvent::TouchCancel:
        kind = Input::TouchTracker::Cancel;
        break;
    default:
        break;
    }
    Input::Point at;
    // Up and cancel pass a default point to the tracker, since only down and motion have their
    // coordinates read.
    if (kind == Input::TouchTracker::Down || kind == Input::TouchTracker::Motion) {
        const RectT<int>& b = screen.GetBounds();
        at = Input::RotateTouch(device->Screens().TouchRotation(0), static_cast<float>(event.x),
                                static_cast<float>(event.y), b.width, b.height);
    }
    // The tracker sees touches even before the first frame is shown, but the events it returns are
    // then dropped.
    const std::vector<Input::TouchEvent> events =
        mTouches.Handle(kind, event.slot, at, firstFrameShown, mModifiers);
    if (!firstFrameShown)
        return;
    // Only slot 0 moves the stored mouse position; further fingers leave it alone.
    if (event.slot == 0) {
        const Input::Point mouse = mTouches.GetMousePosition();
        device->SetMousePosition(static_cast<int>(mouse.x), static_cast<int>(mouse.y));
    }
    mDelivery.DeliverTouch(kind, event.slot, events, event.timeMs);
}

void PortPlatform::HandleDisplayChange()
{
    if (DrmDevice* device = DrmDevice::GetInstanceWithoutCreating())
        device->ScanScreens();
    // JUCE hands out its display list as const, while refresh changes it, hence the cast.
    const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).refresh();
}

int PortPlatform::LibinputFd() const
{
    return mInput ? mInput->LibinputFd() : -1;
}

int PortPlatform::UdevFd() const
{
    return mInput ? mInput->UdevFd() : -1;
}

int PortPlatform::DrmFd() const
{
    DrmDevice* device = DrmDevice::GetInstanceWithoutCreating();
    return device ? device->GetDrmFd() : -1;
}

int PortPlatform::RgaFd() const
{
    DrmDevice* device = DrmDevice::GetInstanceWithoutCreating();
    return device ? device->GetRgaFd() : -1;
}

void PortPlatform::DispatchLibinput()
{
    if (mInput)
        mInput->Dispatch();
}

bool PortPlatform::HandleDrmEvents()
{
    DrmDevice* device = DrmDevice::GetInstanceWithoutCreating();
    return device && device->HandleDrmEvents();
}

bool PortPlatform::HandleRgaEvents()
{
    DrmDevice* device = DrmDevice::GetInstanceWithoutCreating();
    return device && device->HandleRgaEvents();
}

bool PortPlatform::HandleUdevEvents()
{
    if (!mInput || !mInput->ReceiveDisplayChange())
        return false;
    HandleDisplayChange();
    return true;
}

// Drains the source one event at a time and returns true if at least one was handled. The lock
// covers only the fetch: holding it through HandleInputEvent would block other users of libinput
// for as long as a window takes to respond.
bool PortPlatform::HandleLibinputEvents(std::mutex& libinputLock)
{
    bool handled = false;
    for (;;) {
        InputEvent event;
        {
            std::lock_guard<std::mutex> lock(libinputLock);
            if (!mInput || !mInput->NextEvent(event))
                break;
        }
        HandleInputEvent(event);
        handled = true;
    }
    return handled;
}

} // namespace Port
} // namespace QF
