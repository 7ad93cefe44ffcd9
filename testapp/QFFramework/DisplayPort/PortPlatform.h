#pragma once

// The player's platform under JUCE: the message loop with its system event
// thread, the display device and the input devices, opened at the message
// manager's platform start and closed at its shutdown. The JUCE overlay's
// platform functions call this class; everything it decides is here, so
// that it runs under test with fake devices.

#include "QFFramework/DisplayPort/DrmDevice.h"
#include "QFFramework/DisplayPort/InputDelivery.h"
#include "QFFramework/DisplayPort/InputSource.h"
#include "QFFramework/DisplayPort/InputTranslation.h"
#include "QFFramework/DisplayPort/SystemEventQueue.h"

#include <functional>
#include <memory>
#include <mutex>

namespace QF {
namespace Port {

class PortPlatform : public SystemEventSources
{
public:
    // What the platform start opens. Unset: libinput on seat "seat0" and the
    // card through libdrm. Tests install fakes before the message manager
    // starts.
    using InputSourceFactory = std::function<std::unique_ptr<InputSource>()>;
    static void SetInputSourceFactory(InputSourceFactory factory);

    enum class OpenResult
    {
        Ok,
        InputFailed,   // the process ends with status 1
        DisplayFailed, // the process aborts
        KeymapFailed,  // the process aborts
    };

    // MessageManager::doPlatformSpecificInitialisation: a stand-alone
    // program routes Ctrl+C to a keyboard break, which shuts the platform
    // down (console restored) and ends the process with status 1. A device
    // that cannot be set up ends the process.
    static void Initialise(bool standalone);
    // MessageManager::doPlatformSpecificShutdown.
    static void Shutdown();
    static PortPlatform* Get();

    // Opens the input source, the display device and the keyboard; on
    // success the system event thread runs.
    OpenResult Open(std::unique_ptr<InputSource> input);

    SystemEventQueue& Queue() { return mQueue; }
    Input::Keyboard* Keyboard() { return mKeyboard.get(); }
    // The shared modifier flags of keyboard and touch (JUCE's flags).
    int Modifiers() const { return mModifiers; }

    // handleLibinputEvent: one input event to the window it belongs to.
    void HandleInputEvent(const InputEvent& event);
    // A display was plugged or unplugged: screens scanned again, JUCE's
    // display list refreshed.
    void HandleDisplayChange();

    // SystemEventSources
    int LibinputFd() const override;
    int UdevFd() const override;
    int DrmFd() const override;
    int RgaFd() const override;
    void DispatchLibinput() override;
    bool HandleDrmEvents() override;
    bool HandleRgaEvents() override;
    bool HandleUdevEvents() override;
    bool HandleLibinputEvents(std::mutex& libinputLock) override;

    PortPlatform();
    ~PortPlatform() override;

private:
    void HandleKey(const InputEvent& event);
    void HandlePointer(const InputEvent& event);
    void HandleAxis(const InputEvent& event);
    void HandleTouch(const InputEvent& event);

    std::unique_ptr<InputSource> mInput;
    std::unique_ptr<Input::Keyboard> mKeyboard;
    Input::TouchTracker mTouches;
    InputDelivery mDelivery;
    int mModifiers = 0;
    SystemEventQueue mQueue; // last: its thread stops before the sources go
};

} // namespace Port
} // namespace QF
