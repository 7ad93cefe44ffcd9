// JUCE 7 running on the player's port, with the JUCE overlay linked in:
// the message manager's platform start opens a display device over fake
// DRM layers (flip completions arrive on an eventfd the system event thread
// polls) and an input source the test feeds; windows are painted into the
// scan-out buffers; input reaches components; the "ALSA" device type runs
// on the port's ALSA layer.

#include "QFFramework/DisplayPort/PortPlatform.h"
#include "QFFramework/DisplayPort/AlsaDevice.h"
#include "QFFramework/DisplayPort/Clipboard.h"
#include "QFFramework/DisplayPort/DrmDevice.h"

#include "tests/support/FakeCursorApi.h"
#include "tests/support/FakeDrmApi.h"
#include "tests/support/MemoryDumbBuffers.h"
#include "tests/support/PlainDeviceApi.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using namespace QF::Port;

// The card's descriptor is an eventfd: each page flip writes to it, and the
// message thread's DRM handler drains it and completes the flips.
struct EventFlips : FlipApi
{
    // Each write adds to the eventfd's counter and one read takes the whole sum, so three flips
    // may wake the reader just once. Non-blocking mode makes a read with nothing to take fail
    // instead of stalling the message thread.
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::mutex lock;
    std::vector<uint32_t> crtcSets, flips, pending;
    ~EventFlips() override { ::close(fd); }
    // Records the buffer but queues no id and writes no event, so setting a CRTC is never followed
    // by a completion.
    int SetCrtc(uint32_t, uint32_t fb) override
    {
        std::lock_guard<std::mutex> guard(lock);
        crtcSets.push_back(fb);
        return 0;
    }
    int PageFlip(uint32_t, uint32_t fb, uint32_t flipperId) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            flips.push_back(fb);
            // The id is queued before the descriptor is written, so a reader woken by the write
            // finds it in the list.
            pending.push_back(flipperId);
        }
        const uint64_t one = 1;
        return ::write(fd, &one, sizeof one) == sizeof one ? 0 : -1;
    }
    bool HandleEvents(int drmFd, FlipperRegistry& registry) override
    {
        uint64_t count = 0;
        // The count itself is not used: it says only that something completed, and the ids come
        // from the pending list. A flip queued between this read and the swap is completed in this
        // pass; its own wake-up then finds an empty list, which does no harm.
        if (::read(drmFd, &count, sizeof count) != sizeof count)
            return false;
        std::vector<uint32_t> done;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Taking the ids out under the lock lets the flippers be called without it. A flipper
            // that starts its next flip from PageFlipped() would come back into PageFlip(), which
            // takes this same non-recursive mutex.
            done.swap(pending);
        }
        // An id that the registry no longer finds is skipped, so a flip may outlive its flipper.
        for (uint32_t id : done)
            if (PageFlipper* flipper = registry.Find(id))
                flipper->PageFlipped();
        return true;
    }
    size_t Flips()
    {
        std::lock_guard<std::mutex> guard(lock);
        return flips.size();
    }
};

// Refuses each export, import and job with -1, so the pixels the tests read were not put into the
// buffers through this interface. Release reports success because there is nothing to give back.
struct NoRga : RgaApi
{
    int ExportDmaBuf(uint32_t, int&) override { return -1; }
    int Import(Rga2::Import&) override { return -1; }
    int SubmitJob(const Rga2::Job&) override { return -1; }
    int Release(const Rga2::Release&) override { return 0; }
    void CloseFd(int) override {}
};

// libinput and the udev monitor, fed by the test through two pipes that
// the system event thread polls.
struct FakeInput : InputSource
{
    // In both pipes index 0 is the end the platform polls and reads, and index 1 the end the test
    // writes.
    int events[2] = {-1, -1};
    int udev[2] = {-1, -1};
    std::mutex lock;
    // An event moves from pending to dispatched in Dispatch(), and only from there can NextEvent()
    // hand it out, in the order it was pushed.
    std::deque<InputEvent> pending, dispatched;
    FakeInput()
    {
        EXPECT_EQ(::pipe2(events, O_NONBLOCK | O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(udev, O_NONBLOCK | O_CLOEXEC), 0);
    }
    ~FakeInput() override
    {
        for (int fd : {events[0], events[1], udev[0], udev[1]})
            ::close(fd);
    }
    void Push(const InputEvent& event)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Queued before the byte is written, so the wake-up never comes ahead of its event. If
            // a dispatch for an earlier byte already took the event, this byte just causes an
            // empty pass.
            pending.push_back(event);
        }
        ASSERT_EQ(::write(events[1], "e", 1), 1);
    }
    void DisplayArrived() { ASSERT_EQ(::write(udev[1], "u", 1), 1); }
    int LibinputFd() const override { return events[0]; }
    void Dispatch() override
    {
        // As libinput does on the event thread: read the devices, queue their events.
        char buffer[64];
        // Reads until the non-blocking pipe is empty. Bytes are not matched to events: after three
        // pushes a single call may drain three bytes and move all three events.
        while (::read(events[0], buffer, sizeof buffer) > 0) {
        }
        std::lock_guard<std::mutex> guard(lock);
        while (!pending.empty()) {
            dispatched.push_back(pending.front());
            pending.pop_front();
        }
    }
    bool NextEvent(InputEvent& event) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (dispatched.empty())
            return false;
        event = dispatched.front();
        dispatched.pop_front();
        return true;
    }
    int UdevFd() const override { return udev[0]; }
    bool ReceiveDisplayChange() override
    {
        char c;
        // Takes one byte a call, so each DisplayArrived() is reported exactly once and a further
        // call returns false.
        return ::read(udev[0], &c, 1) == 1;
    }
};

InputEvent Key(uint32_t evdevKey, bool pressed)
{
    InputEvent e;
    e.type = InputEvent::KeyboardKey;
    e.key = evdevKey;
    e.pressed = pressed;
    return e;
}

InputEvent Touch(int type, int slot, double x, double y)
{
    InputEvent e;
    e.type = type;
    e.slot = slot;
    e.x = x;
    e.y = y;
    return e;
}

// Runs the message loop until the condition holds or five seconds pass.
bool Pump(const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    // The condition is tested before the loop first runs and again after each 2 ms slice, the last
    // one included. It runs on the same thread as the component callbacks, so what a window
    // records needs no lock.
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

class RecordingWindow : public juce::Component
{
public:
    // Without this flag JUCE would not give the component the focus that grabKeyboardFocus() asks
    // for, and no key would arrive.
    explicit RecordingWindow(juce::Colour c) : colour(c) { setWantsKeyboardFocus(true); }
    // The colour is read at paint time, so a test that changes it must also call repaint() before
    // a buffer can show it.
    void paint(juce::Graphics& g) override { g.fillAll(colour); }
    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.push_back(key.getKeyCode());
        return true;
    }
    void mouseDown(const juce::MouseEvent& e) override
    {
        // The position is relative to the component; it equals the desktop position here because
        // the window sits at the origin.
        downs.push_back(e.getPosition());
        sources.push_back(e.source.getIndex());
    }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& w) override
    {
        wheels.push_back(w.deltaY);
    }

    juce::Colour colour;
    std::vector<int> keys;
    std::vector<juce::Point<int>> downs;
    std::vector<int> sources;
    std::vector<float> wheels;
    int ups = 0;
};

class PortPlatformTest : public testing::Test
{
protected:
    PortPlatformTest()
    {
        // The device polls this descriptor as its card, which is how a write in PageFlip() wakes
        // the DRM handler.
        devices.cardFd = flips.fd;
        // HDMI is added first although the tests expect the DSI panel as display 0, so the order
        // seen by JUCE cannot simply be the order of connectors.
        drm.Add(40, 11 /* HDMI */, 64, 32, 400, 0b11);
        drm.Add(50, kConnectorTypeDSI, 32, 16, 500, 0b11);
        DrmDevice::SetInstanceFactory(
            [this] { return std::make_unique<DrmDevice>(devices, drm, flips, buffers, rga, cursors); });
        PortPlatform::SetInputSourceFactory([this] {
            auto source = std::make_unique<FakeInput>();
            // Ownership goes to the caller with the returned pointer; the fixture keeps a plain
            // pointer to feed events, valid only while the source lives.
            input = source.get();
            return source;
        });
        // Comes after both factories are set, because starting JUCE's message manager already
        // opens the device and the input source through them.
        juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    ~PortPlatformTest() override
    {
        // The window goes first: JUCE needs components deleted while it is still running.
        window.reset();
        juceGui.reset(); // the platform shutdown releases the device
        DrmCursor::ForgetCache();
        // Both factories captured this fixture, so they are removed before it is gone.
        DrmDevice::SetInstanceFactory(nullptr);
        PortPlatform::SetInputSourceFactory(nullptr);
    }

    // A window on the first screen (the DSI panel, 32×16 at the desktop's origin).
    RecordingWindow& ShowWindow(juce::Colour colour, juce::Rectangle<int> bounds = {0, 0, 32, 16})
    {
        window = std::make_unique<RecordingWindow>(colour);
        window->setBounds(bounds);
        // Creates the native peer; until then getPeer() returns null. The 0 asks for no window
        // style flags.
        window->addToDesktop(0);
        window->setVisible(true);
        return *window;
    }

    // Whether any scan-out buffer of the first screen shows the pixel.
    bool ScanOutShows(uint32_t argb, int x, int y)
    {
        // The size picks out the first screen's buffers: 32 × 16 is 512 pixels, while the HDMI
        // screen's have 2048. Pixel (5, 5) is at index 5 * 32 + 5 = 165. A match means drawn, not
        // yet shown, since any of the buffers counts.
        for (auto& memory : buffers.memory)
            if (memory->size() == 32u * 16u && (*memory)[static_cast<size_t>(y * 32 + x)] == argb)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the fakes that the device refers to must stay
    // declared ahead of juceGui and window.
    qm25ta::PlainDeviceApi devices;
    qm25ta::FakeDrmApi drm;
    EventFlips flips;
    qm25ta::MemoryDumbBuffers buffers;
    NoRga rga;
    qm25ta::FakeCursorApi cursors;
    FakeInput* input = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;
    std::unique_ptr<RecordingWindow> window;
};

TEST_F(PortPlatformTest, PlatformStartOpensTheScreensAsJuceDisplaysDsiFirst)
{
    ASSERT_NE(PortPlatform::Get(), nullptr);
    ASSERT_NE(input, nullptr);
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    ASSERT_EQ(displays.displays.size(), 2);
    EXPECT_EQ(displays.displays[0].totalArea, juce::Rectangle<int>(0, 0, 32, 16));
    EXPECT_TRUE(displays.displays[0].isMain);
    // The second screen lies to the right of the first, so its x is the panel's width, 32.
    EXPECT_EQ(displays.displays[1].totalArea, juce::Rectangle<int>(32, 0, 64, 32));
    EXPECT_EQ(juce::Desktop::getMousePosition(), juce::Point<int>(16, 8))
        << "the pointer starts mid first screen";
}

TEST_F(PortPlatformTest, WindowIsPaintedIntoTheScanOutBuffersAndFlipsComplete)
{
    RecordingWindow& w = ShowWindow(juce::Colours::red);
    EXPECT_NE(dynamic_cast<LinuxFbComponentPeer*>(w.getPeer()), nullptr);
    // The first frame sets the CRTC; later ones page flip, completed by events on the card.
    ASSERT_TRUE(Pump([&] { return ScanOutShows(0xFFFF0000, 5, 5); }));
    // Counted before the colour changes, so the wait below needs a new flip as well as the blue
    // pixel.
    const size_t flipsBefore = flips.Flips();
    w.colour = juce::Colours::blue;
    w.repaint();
    ASSERT_TRUE(Pump([&] { return ScanOutShows(0xFF0000FF, 5, 5) && flips.Flips() > flipsBefore; }));
    w.colour = juce::Colours::lime;
    w.repaint();
    ASSERT_TRUE(Pump([&] { return ScanOutShows(0xFF00FF00, 5, 5); }))
        << "a completed flip lets the next one go";
}

TEST_F(PortPlatformTest, KeysAndTouchesFromTheInputSourceReachTheWindow)
{
    RecordingWindow& w = ShowWindow(juce::Colours::red);
    ASSERT_TRUE(Pump([&] { return ScanOutShows(0xFFFF0000, 5, 5); })) << "touches count from the first frame";
    w.grabKeyboardFocus();

    input->Push(Key(63 /* F5 */, true));
    // Press and release can be pushed together because keyPressed() leaves a record; the release
    // must not add a second one.
    input->Push(Key(63, false));
    ASSERT_TRUE(Pump([&] { return w.keys.size() == 1u; }));
    EXPECT_EQ(w.keys[0], juce::KeyPress::F5Key);
    // JUCE's Linux key code for F5: the low byte of the X keysym 0xFFC2 with JUCE's extended-key
    // bit 0x10000000.
    EXPECT_EQ(w.keys[0], 0x100000C2);

    input->Push(Key(42 /* left shift */, true));
    // The modifier is a state, not a record, so it has to be seen down before the release is
    // pushed; otherwise both could be handled in one slice and be missed.
    ASSERT_TRUE(Pump([] { return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown(); }));
    EXPECT_TRUE(juce::KeyPress::isKeyCurrentlyDown(0xFFE1 /* Shift_L */));
    input->Push(Key(42, false));
    ASSERT_TRUE(Pump([] { return !juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown(); }));

    // Two fingers: touch sources by slot; the button stays down until the last lifts.
    input->Push(Touch(InputEvent::TouchDown, 0, 0.25, 0.5));
    input->Push(Touch(InputEvent::TouchDown, 1, 0.75, 0.5));
    ASSERT_TRUE(Pump([&] { return w.downs.size() == 2u; }));
    EXPECT_EQ(w.downs[0], juce::Point<int>(8, 8));
    EXPECT_EQ(w.sources, (std::vector<int>{0, 1}));
    EXPECT_EQ(juce::Desktop::getMousePosition(), juce::Point<int>(8, 8)) << "slot 0 moves the pointer";
    input->Push(Touch(InputEvent::TouchUp, 0, 0, 0));
    input->Push(Touch(InputEvent::TouchUp, 1, 0, 0));
    ASSERT_TRUE(Pump([&] { return w.ups == 2; }));
    EXPECT_FALSE(juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown());

    InputEvent wheel;
    wheel.type = InputEvent::PointerAxis;
    wheel.hasVertical = true;
    wheel.vertical = 2.0;
    input->Push(wheel);
    ASSERT_TRUE(Pump([&] { return w.wheels.size() == 1u; }));
    // The sign turns over: a positive libinput value scrolls down, while a positive JUCE deltaY
    // means up.
    EXPECT_FLOAT_EQ(w.wheels[0], -2.0f);
}

TEST_F(PortPlatformTest, HotPlugRescansTheScreensAndRefreshesTheDisplays)
{
    drm.connectors.erase(drm.connectors.begin()); // the HDMI monitor is unplugged
    // Changing the connector list alone tells the platform nothing; this byte on the udev pipe is
    // what prompts the rescan.
    input->DisplayArrived();
    ASSERT_TRUE(Pump([] { return juce::Desktop::getInstance().getDisplays().displays.size() == 1; }));
    EXPECT_EQ(juce::Desktop::getInstance().getDisplays().displays[0].totalArea,
              juce::Rectangle<int>(0, 0, 32, 16));
}

TEST_F(PortPlatformTest, ClipboardAndCursorsGoThroughThePort)
{
    // Copies in both directions, JUCE to port and port to JUCE, which shows that the two share one
    // clipboard.
    juce::SystemClipboard::copyTextToClipboard("Gain 0 dB");
    EXPECT_EQ(GetTextFromClipboard(), "Gain 0 dB");
    CopyTextToClipboard("Cue");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "Cue");

    RecordingWindow& w = ShowWindow(juce::Colours::red);
    // Even the hidden cursor is expected to reach the peer as a non-null object, so the wait below
    // can take null to mean not set yet.
    w.setMouseCursor(juce::MouseCursor::NoCursor);
    InputEvent pointer;
    pointer.type = InputEvent::PointerMotionAbsolute;
    pointer.x = 0.25;
    pointer.y = 0.5;
    input->Push(pointer); // the pointer enters the window
    auto* peer = dynamic_cast<LinuxFbComponentPeer*>(w.getPeer());
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(Pump([&] { return peer->GetCursor() != nullptr; })) << "the window's cursor is the peer's";
    EXPECT_EQ(juce::Desktop::getMousePosition(), juce::Point<int>(8, 8));
    EXPECT_EQ(DrmDevice::GetInstance()->Screens().Screen(0).GetCursor(), peer->GetCursor())
        << "the screen under the pointer takes it";
}

TEST_F(PortPlatformTest, AlsaDeviceTypeRunsOnThePortsAlsaLayer)
{
    int priorityLevel = -1;
    SetThreadPrioritySetter([&](pthread_t, int level) { priorityLevel = level; });
    std::unique_ptr<juce::AudioIODeviceType> type(juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getTypeName(), "ALSA");
    type->scanForDevices();
    // "null" is ALSA's own plugin that discards what is played, so no sound card is needed. The
    // empty second name asks for no input.
    std::unique_ptr<juce::AudioIODevice> device(type->createDevice("null", ""));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getDefaultBufferSize(), 128);
    // No inputs, outputs 0 and 1, and zeros for the default rate and buffer size. An empty string
    // means success; otherwise it holds the error.
    ASSERT_EQ(device->open({}, 0b11, 0, 0), "");
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 128) << "buffer size 0 means 128 frames";
    EXPECT_EQ(device->getActiveOutputChannels().toInteger(), 0b11);
    // Checked before start(), so the priority must have been set while opening.
    EXPECT_EQ(priorityLevel, 9);

    struct Counting : juce::AudioIODeviceCallback
    {
        // Atomic because the audio thread writes these while the test thread reads them.
        std::atomic<int> calls{0};
        std::atomic<bool> started{false}, stopped{false};
        void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                              int frames, const juce::AudioIODeviceCallbackContext&) override
        {
            // JUCE does not promise cleared output buffers, so a callback with nothing to play has
            // to silence them.
            for (int ch = 0; ch < numOutputs; ++ch)
                juce::FloatVectorOperations::clear(outputs[ch], frames);
            ++calls;
        }
        void audioDeviceAboutToStart(juce::AudioIODevice*) override { started = true; }
        void audioDeviceStopped() override { stopped = true; }
    } callback;
    device->start(&callback);
    // Checked without pumping: start() must have told the callback before it returns.
    EXPECT_TRUE(callback.started);
    ASSERT_TRUE(Pump([&] { return callback.calls >= 10; }));
    device->stop();
    EXPECT_TRUE(callback.stopped);
    // Taken after stop() returns, so a period still running at that point would show up as a
    // higher count after close().
    const int calls = callback.calls;
    device->close();
    EXPECT_EQ(callback.calls, calls) << "no period after stop";
    SetThreadPrioritySetter(nullptr);
}

} // namespace
