// The jog-wheel display controller and test engine against virtual displays
// that echo the image-decoding enable and check every uploaded picture, with
// the engine's waits on a test clock.

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/VirtualMidiPorts.h"

#include "Engine/KB90Common/JogWheelDisplayController.h"
#include "Engine/KB90Common/JogWheelDisplayTestEngine.h"
#include "Engine/KB90Common/JogWheelDisplayTestImageProvider.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using Bytes = AnsweringMidiDevices::Bytes;
using Payload = JogWheelDisplayTestEngineChangedNotificationPayload;

// Waits end at once at their deadline unless held; a held wait lasts until
// the engine is asked to stop.
struct TestClock : JogWheelDisplayTestClock
{
    // The clock has its own mutex because the engine's worker and the test thread both come here;
    // time moves only when WaitUntil or Sleep is called.
    TimePoint Now() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return now;
    }
    void WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override
    {
        // A held wait leaves now where it is, so by this clock the deadline does not come nearer.
        // wait_for gives up the caller's lock for up to 5 ms and then returns, which lets the
        // caller look at its stop condition and come back here.
        if (hold) {
            holding = true;
            condition.wait_for(lock, std::chrono::milliseconds(5));
            return;
        }
        // The lock passed in belongs to the caller and does not cover the clock's fields, so they
        // need the clock's own mutex.
        std::lock_guard<std::mutex> own(mutex);
        // What is recorded is the time left, so it must be worked out before now jumps to the
        // deadline. With now at 0 and a deadline of 1000 ms it stores 1000; a following deadline
        // 500 ms later stores 500, not 1500.
        waits.push_back(static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
        now = deadline;
    }
    // Returns without real delay, moving the clock on by the requested time. The mutex is released
    // before the hook runs, because the hook may block on other threads that need Now or Waits.
    void Sleep(uint32_t milliseconds) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sleeps.push_back(milliseconds);
            now += std::chrono::milliseconds(milliseconds);
        }
        // Once, on the sleeping thread: what happens meanwhile elsewhere.
        if (auto once = std::exchange(duringSleep, nullptr))
            once();
    }
    // Runs within the next Sleep and is cleared by it, so it has to be set right before the call
    // whose pause is meant; an earlier Sleep would use it up. The mutex does not cover it.
    std::function<void()> duringSleep;
    std::vector<uint32_t> Waits()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waits;
    }

    // Guards now, waits and sleeps. The two flags below are atomics instead, because WaitUntil
    // reads and sets them without taking this mutex.
    std::mutex mutex;
    TimePoint now{};
    std::vector<uint32_t> waits;
    std::vector<uint32_t> sleeps;
    std::atomic<bool> hold{false};
    // Set once a held wait has been entered, so a test can tell that the worker is really waiting
    // before it goes on.
    std::atomic<bool> holding{false};
};

// What the engine tells its view.
struct ChangeRecorder : LNotificationClient
{
    // Notifications with a payload of another type fail the cast and are dropped, so seen holds
    // just the engine's changes, in the order they were delivered.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& notification) override
    {
        if (const auto* p = dynamic_cast<const JogWheelDisplayTestEngineChangedNotification*>(
                notification->GetPayload().Get()))
            seen.emplace_back(p->kind, p->value);
    }
    std::vector<std::pair<int, int>> seen;
};

// Builds the same kind and value pair that ChangeRecorder stores, so expected lists can be
// compared directly with Changes().
constexpr std::pair<int, int> State(int s)
{
    return {Payload::StateChanged, s};
}
constexpr std::pair<int, int> Verdict(int v)
{
    return {Payload::Verification, v};
}

// Fixture for a surface with the encoder, a fence port used for synchronising and, if wanted, a
// wheel display. A test calls Start first and creates the engine itself; TearDown then takes
// everything down in the reverse order.
struct JogDisplays : testing::Test, qm25ta::VirtualMidiPorts
{
    void Start(bool withDisplay)
    {
        std::vector<AnsweringMidiDevices::Pair> pairs{{"Surface", 0}, {"Fence", -1}};
        if (withDisplay) {
            AnsweringMidiDevices::Pair wheel{"Wheel", 1};
            wheel.jogDisplay = true;
            pairs.push_back(wheel);
        }
        // Without detection the port table is empty: no display at all.
        ASSERT_NO_FATAL_FAILURE(OpenMidi(pairs, withDisplay));
        if (withDisplay) {
            // Later code addresses the display as port 1, in Display(), so the test stops here if
            // the ports were numbered in another order.
            ASSERT_STREQ(GetMidiOutputPortName(0, 0).GetCString(), "Surface");
            ASSERT_STREQ(GetMidiOutputPortName(1, 0).GetCString(), "Wheel");
        }
        // The recorder subscribes before a test can create an engine, so the first state change is
        // not missed.
        recorder = RCPtr<ChangeRecorder>(new ChangeRecorder);
        recorder->Subscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                            LJogWheelDisplayTestEngine::kChangedNotification);
        clock = std::make_shared<TestClock>();
    }
    void TearDown() override
    {
        // The engine goes first, and what it posted while ending is delivered while the recorder
        // is still subscribed. Only then are the recorder and the MIDI ports released.
        engine = nullptr;
        Drain();
        // Start may have stopped at a failed assertion before it created the recorder.
        if (recorder)
            recorder->Unsubscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                                  LJogWheelDisplayTestEngine::kChangedNotification);
        recorder = nullptr;
        CloseMidi();
        Drain();
    }
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }

    // The two encoder messages must match the bytes that Turn injects: B0 06 7F steps back and B0
    // 06 01 steps forward.
    JogWheelDisplayTestEngineSettings Settings(bool displayID)
    {
        JogWheelDisplayTestEngineSettings settings;
        settings.displayIDSubtestEnabled = displayID;
        settings.decrementMessages.Add(MidiMessage(String("B0067F")));
        settings.incrementMessages.Add(MidiMessage(String("B00601")));
        return settings;
    }
    // Injects a byte on the fence port and waits until it has been counted. Since deliveries are
    // handled in turn, whatever was injected before it has been handled by then. The count is read
    // before the injection, or a fast delivery would be missed.
    void Sync()
    {
        const int before = fence->seen;
        ASSERT_TRUE(midi->Inject("Fence", {0xF8}));
        ASSERT_TRUE(qm25ta::WaitFor([&] { return fence->seen > before; }));
    }
    // Returns after the step has been handled, so the caller can look at the engine and the sent
    // messages at once.
    void Turn(bool forward)
    {
        ASSERT_TRUE(midi->Inject("Surface", forward ? Bytes{0xB0, 0x06, 0x01} : Bytes{0xB0, 0x06, 0x7F}));
        Sync();
    }
    // The worker posts the change just after it sets the state: both are waited for, so that
    // the changes read next hold it.
    bool Initialized()
    {
        // Each poll drains the notification centre first, because the recorder sees a posted
        // change only when it is processed. The recorded changes are left in place, so a following
        // Changes() still returns the whole start-up sequence.
        return qm25ta::WaitFor([&] {
            Drain();
            return engine->GetState() == LJogWheelDisplayTestEngine::Initialized &&
                   std::find(recorder->seen.begin(), recorder->seen.end(),
                             State(LJogWheelDisplayTestEngine::Initialized)) != recorder->seen.end();
        });
    }
    // Reading also clears, so each call covers what came since the previous one. Tests call it
    // with the result unused to discard changes that they do not want to compare.
    std::vector<std::pair<int, int>> Changes()
    {
        Drain();
        auto seen = recorder->seen;
        recorder->seen.clear();
        return seen;
    }
    // Hex of what went to the display since the mark, identity requests left out.
    std::vector<std::string> SentSince(size_t mark)
    {
        std::vector<std::string> out;
        const auto sent = midi->SentTo("Wheel");
        for (size_t i = mark; i < sent.size(); ++i)
            if (!(sent[i].size() == 6 && sent[i][1] == 0x7E))
                out.emplace_back(MidiBytesToHex(sent[i].data(), sent[i].size()).GetCString());
        return out;
    }
    // Counts identity requests too, because SentSince uses the mark as an index into the
    // unfiltered list.
    size_t Mark() { return midi->SentTo("Wheel").size(); }
    // Puts the header for device 01 in front and F7 behind; the argument supplies the message id,
    // the two length bytes and the payload. Frame("100000") gives F000020B010A100000F7.
    static std::string Frame(const char* idAndPayload)
    {
        return std::string("F000020B010A") + idAndPayload + "F7";
    }
    // Elements (mask, slot) then brightness, as entering a subtest sends them.
    static std::vector<std::string> Look(const char* elements, const char* level)
    {
        // The element message has four payload bytes: two for the mask, one for the slot and a
        // closing 00. For "140000" and "7F" the bodies are 0A000414000000 and 7C00017F.
        return {Frame((std::string("0A0004") + elements + "00").c_str()),
                Frame((std::string("7C0001") + level).c_str())};
    }
    // Takes the detected properties of port 1 and replaces just the device ID, so it needs a
    // Start(true) before it. A different ID shows up in the fifth byte of the messages sent.
    static MidiPortProperties Display(int8_t deviceID)
    {
        MidiPortProperties port;
        GetMidiPortProperties(1, 0, port);
        port.deviceID = deviceID;
        return port;
    }

    RCPtr<ChangeRecorder> recorder;
    std::shared_ptr<TestClock> clock;
    RCPtr<LJogWheelDisplayTestEngine> engine;
};

TEST_F(JogDisplays, AClosedControllerSendsNothingAndASecondOpenReaddressesTheMessages)
{
    Start(true);
    const RCPtr<LJogWheelDisplayController> controller = LJogWheelDisplayController::Create();
    const QFRESULT closed = static_cast<QFRESULT>(0x8000FFFFu);
    EXPECT_EQ(controller->SetDisplayBrightness(1.0), closed);
    EXPECT_EQ(controller->EnableImageDecoding(), closed);
    EXPECT_EQ(controller->UploadAlbumArtworkPNG(1, nullptr, 0), closed);
    // Counting from 0 covers the whole run, so none of the three refused calls may have left a
    // message behind.
    EXPECT_TRUE(SentSince(0).empty());

    ASSERT_GE(controller->Open(Display(0x01)), 0);
    // Opened again without a Close in between: the second device ID must replace the first, which
    // the 05 in the expected message below shows.
    ASSERT_GE(controller->Open(Display(0x05)), 0);
    EXPECT_TRUE(controller->IsOpen());
    const size_t mark = Mark();
    controller->SetDisplayBrightness(1.0);
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{"F000020B050A7C00017FF7"}));
    controller->Close();
    EXPECT_FALSE(controller->IsOpen());
    EXPECT_EQ(controller->SetDisplayBrightness(1.0), closed);
    // The one message since the mark is the brightness sent while open. Neither Close nor the
    // refused call after it adds another.
    EXPECT_EQ(midi->SentTo("Wheel").size(), mark + 1);
}

TEST_F(JogDisplays, OnlyTheExactEchoOfTheDecodingEnableIsLogged)
{
    Start(true);
    const RCPtr<LJogWheelDisplayController> controller = LJogWheelDisplayController::Create();
    ASSERT_GE(controller->Open(Display(0x01)), 0);
    const std::string line =
        "Received \"Enable Images Decoding\" message back from wheel display: deviceID=01";
    struct Case
    {
        const char* what;
        Bytes echo; // empty: the display's own echo
        bool logged;
    };
    // Only the first case makes the controller send the enable, which the virtual display answers
    // itself. The other two are injected as if the display had sent them: one has 11 in place of
    // the message id 10, the other an extra 00 before F7.
    const Case cases[] = {
        {"the display's echo", {}, true},
        {"one byte changed", {0xF0, 0x00, 0x02, 0x0B, 0x01, 0x0A, 0x11, 0x00, 0x00, 0xF7}, false},
        {"longer", {0xF0, 0x00, 0x02, 0x0B, 0x01, 0x0A, 0x10, 0x00, 0x00, 0x00, 0xF7}, false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        if (c.echo.empty())
            controller->EnableImageDecoding();
        else
            midi->Inject("Wheel", c.echo);
        // The log line is written while the message is being delivered, so the capture must not
        // end before the fence has come through.
        Sync();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find(line) != std::string::npos, c.logged) << c.what;
    }
}

TEST_F(JogDisplays, UploadsArriveWholeAndAnImageTooLargeIsRefused)
{
    Start(true);
    const RCPtr<LJogWheelDisplayController> controller = LJogWheelDisplayController::Create();
    ASSERT_GE(controller->Open(Display(0x01)), 0);
    struct Case
    {
        uint32_t size;
        size_t messages;
    };
    // An upload is a begin message, its data messages and a commit. 638 bytes fit in one data
    // message, giving 3; an empty image still sends one data message, also 3; 20589 bytes need two
    // data messages, giving 4.
    for (const Case c : {Case{638, 3}, Case{0, 3}, Case{20589, 4}}) {
        Bytes image(c.size);
        // Neighbouring bytes differ, so a shifted or misplaced part of the picture would show in
        // the comparison.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + 3);
        const size_t mark = Mark();
        EXPECT_GE(controller->UploadAlbumArtworkPNG(2, image.data(), c.size), 0) << c.size;
        EXPECT_EQ(Mark() - mark, c.messages) << c.size;
        const auto uploads = midi->Uploads("Wheel");
        ASSERT_FALSE(uploads.empty());
        EXPECT_TRUE(uploads.back().intact) << c.size;
        EXPECT_EQ(uploads.back().slot, 2);
        EXPECT_EQ(uploads.back().image, image);
    }

    const size_t before = Mark();
    // One byte more than 262144, the largest size that the protocol accepts. The refusal must come
    // before the begin message, or the display would be left with an upload that is never
    // finished.
    Bytes huge(262145, 0x55);
    EXPECT_EQ(controller->UploadAlbumArtworkPNG(1, huge.data(), static_cast<uint32_t>(huge.size())),
              static_cast<QFRESULT>(0x80000003u));
    EXPECT_EQ(Mark(), before) << "nothing of a refused upload goes out";
}

TEST_F(JogDisplays, TheTestImagesAre198SquareRGBPNGsSmallEnoughForOneUpload)
{
    const JogWheelDisplayTestImageProvider provider;
    std::vector<Bytes> seen;
    // Picture 3 is fetched for displays 0 and 1; these two land at indexes 3 and 4 of seen and are
    // compared at the end.
    for (const auto& [number, display] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}) {
        const RCPtr<LIBuffer> image = provider.GetImage(number, display);
        ASSERT_TRUE(image);
        const auto* b = static_cast<const uint8_t*>(image->GetData());
        // The PNG signature takes 8 bytes and the whole IHDR chunk 25, together 33, so the fixed
        // offsets read below lie inside the buffer.
        ASSERT_GT(image->GetSize(), 33u);
        EXPECT_EQ(Bytes(b, b + 8), (Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
        // PNG stores numbers with the high byte first. After the signature come the chunk's length
        // and type, 4 bytes each, so the width starts at 16 and the height at 20.
        const auto be32 = [b](int at) {
            return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
        };
        EXPECT_EQ(be32(16), 198);
        EXPECT_EQ(be32(20), 198);
        EXPECT_EQ(b[24], 8) << "8 bits per channel";
        EXPECT_EQ(b[25], 2) << "RGB without alpha";
        EXPECT_LE(image->GetSize(), 20589u) << number;
        seen.emplace_back(b, b + image->GetSize());
    }
    EXPECT_NE(seen[3], seen[4]) << "the displays show different numbers";
    EXPECT_NE(seen[1], seen[2]);
    // A number past the last picture gives an empty buffer rather than a null pointer, so callers
    // have to check the size.
    EXPECT_EQ(provider.GetImage(4, 0)->GetSize(), 0u);
}

TEST_F(JogDisplays, WithoutDisplaysTheEngineInitialisesAtOnceAndSendsNothing)
{
    Start(false);
    engine = LJogWheelDisplayTestEngine::Create(clock);
    EXPECT_EQ(engine->GetState(), LJogWheelDisplayTestEngine::NotInitialized);
    EXPECT_EQ(engine->Initialize(Settings(false)), 0);
    ASSERT_TRUE(Initialized());
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{State(1), Verdict(0), State(2)}));
    // Both waits are gone through even with no display present; the test clock merely makes them
    // take no real time.
    EXPECT_EQ(clock->Waits(), (std::vector<uint32_t>{1000, 20000}));
    EXPECT_EQ(engine->Initialize(Settings(false)), static_cast<QFRESULT>(0x8000FFFFu));
    EXPECT_EQ(engine->Start(), 1);
    // Called directly, because with an empty port table there is no surface port through which a
    // turn could arrive.
    engine->OnEncoderIncrement();
    EXPECT_EQ(engine->GetSubtest(), LJogWheelDisplayTestEngine::WhiteSquare);
    engine->Stop();
    EXPECT_EQ(engine->GetSubtest(), LJogWheelDisplayTestEngine::Off);
    EXPECT_EQ(engine->GetState(), LJogWheelDisplayTestEngine::Initialized);
}

TEST_F(JogDisplays, ADisplayThatMissesOneInquiryIsAskedAgainThenGetsEveryPicture)
{
    Start(true);
    // The first inquiry goes unanswered, which adds the 500 ms wait between the 1000 and 20000 ms
    // waits seen without displays.
    midi->DropInquiries("Wheel", 1);
    engine = LJogWheelDisplayTestEngine::Create(clock);
    EXPECT_EQ(engine->Initialize(Settings(false)), 0);
    ASSERT_TRUE(Initialized());
    EXPECT_EQ(clock->Waits(), (std::vector<uint32_t>{1000, 500, 20000}));
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{State(1), Verdict(0), State(2)}));

    const auto uploads = midi->Uploads("Wheel");
    ASSERT_EQ(uploads.size(), 4u);
    const JogWheelDisplayTestImageProvider provider;
    // Slots count from 1 and pictures from 0, so picture 0 belongs in slot 1 and picture 3 in slot
    // 4.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(uploads[static_cast<size_t>(i)].slot, i + 1);
        EXPECT_TRUE(uploads[static_cast<size_t>(i)].intact) << "slot " << i + 1;
        const RCPtr<LIBuffer> image = provider.GetImage(i, 0);
        const auto* b = static_cast<const uint8_t*>(image->GetData());
        EXPECT_EQ(uploads[static_cast<size_t>(i)].image, Bytes(b, b + image->GetSize()));
    }
    const std::vector<std::string> sent = SentSince(0);
    // The element colours come after the uploads, as the last three messages. Each has the element
    // number and then the ARGB value as eight nibbles: 0F0F000000000000 is FF000000, opaque black.
    const std::vector<std::string> tail(sent.end() - 3, sent.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{Frame("0B0009000F0F000000000000"), Frame("0B0009020F0F0F0F0F0F0F0F"),
                                        Frame("0B0009040F0F0F0F0F0F0F0F")}))
        << "element 0 black, the rings white";
    EXPECT_NE(std::find(sent.begin(), sent.end(), Frame("100000")), sent.end()) << "image decoding enabled";
}

TEST_F(JogDisplays, TheEncoderStepsThroughTheSubtestsAndReportsTheLastOnce)
{
    Start(true);
    engine = LJogWheelDisplayTestEngine::Create(clock);
    engine->Initialize(Settings(false));
    ASSERT_TRUE(Initialized());
    ASSERT_EQ(engine->Start(), 1);
    Changes();

    // One entry for each step. Mask 14 sets bits 2 and 4, the elements that were coloured white at
    // start-up, and uses slot 0. The last step dims to 1F, the level for a brightness of 0.25.
    const std::vector<std::vector<std::string>> looks = {Look("010001", "7F"), Look("140000", "7F"),
                                                         Look("010002", "7F"), Look("010003", "1F")};
    for (size_t i = 0; i < looks.size(); ++i) {
        const size_t mark = Mark();
        Turn(true);
        EXPECT_EQ(SentSince(mark), looks[i]) << "step " << i + 1;
        EXPECT_EQ(engine->GetSubtest(), static_cast<int>(i + 1));
    }
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{Verdict(1)})) << "once, at the fourth step";
    size_t mark = Mark();
    Turn(true);
    EXPECT_TRUE(SentSince(mark).empty()) << "no display-number subtest on this page";
    // A single step back must reach the third subtest, which shows that the extra turn at the end
    // was not counted.
    Turn(false);
    EXPECT_EQ(engine->GetSubtest(), LJogWheelDisplayTestEngine::Brightness100);
    EXPECT_TRUE(Changes().empty()) << "stepping back posts nothing";

    mark = Mark();
    engine->Stop();
    // Stopping switches the elements off and also restores 7F, so the display is not left at a
    // level set by a subtest.
    EXPECT_EQ(SentSince(mark), Look("000000", "7F"));
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{Verdict(0)}));
    EXPECT_EQ(engine->GetState(), LJogWheelDisplayTestEngine::Initialized);
    EXPECT_EQ(clock->sleeps.back(), 50u) << "the pause between switching off and the brightness";
}

// A reset holds the displays' clients open while the encoder may turn: the step arriving on the
// delivery thread in the middle of it gives way, and both the reset and the delivery go on.
TEST_F(JogDisplays, AnEncoderStepDuringAResetGivesWayToIt)
{
    Start(true);
    engine = LJogWheelDisplayTestEngine::Create(clock);
    engine->Initialize(Settings(false));
    ASSERT_TRUE(Initialized());
    ASSERT_EQ(engine->Start(), 1);
    Turn(true);
    Turn(true);
    ASSERT_EQ(engine->GetSubtest(), LJogWheelDisplayTestEngine::WhiteRings);
    Changes();
    bool delivered = false;
    // The pause of the "Off" subtest, with the display clients open.
    clock->duringSleep = [&] {
        const int before = fence->seen;
        midi->Inject("Surface", {0xB0, 0x06, 0x01});
        midi->Inject("Fence", {0xF8});
        delivered = qm25ta::WaitFor([&] { return fence->seen > before; });
    };
    const size_t mark = Mark();
    engine->Stop();
    EXPECT_TRUE(delivered) << "the delivery waited for the reset";
    EXPECT_EQ(engine->GetSubtest(), LJogWheelDisplayTestEngine::Off) << "the step gave way";
    // Just the two messages of the reset: a step that had still been carried out would have added
    // its own look.
    EXPECT_EQ(SentSince(mark), Look("000000", "7F"));
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{Verdict(0)}));
    ASSERT_EQ(engine->Start(), 1);
    Turn(true);
    EXPECT_EQ(engine->GetSubtest(), LJogWheelDisplayTestEngine::WhiteSquare) << "later steps count again";
    engine->Stop();
}

TEST_F(JogDisplays, WithTheDisplayNumberSubtestTheFifthStepIsTheLast)
{
    Start(true);
    engine = LJogWheelDisplayTestEngine::Create(clock);
    engine->Initialize(Settings(true));
    ASSERT_TRUE(Initialized());
    engine->Start();
    Changes();
    for (int i = 0; i < 4; ++i)
        Turn(true);
    // With the display-number subtest enabled the fourth step is no longer the last, so no verdict
    // is requested yet.
    EXPECT_TRUE(Changes().empty());
    const size_t mark = Mark();
    Turn(true);
    EXPECT_EQ(SentSince(mark), Look("010004", "7F"));
    EXPECT_EQ(engine->GetSubtest(), LJogWheelDisplayTestEngine::DisplayID);
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{Verdict(1)}));
    engine->Stop();
}

TEST_F(JogDisplays, DestroyingTheEngineWhileItWaitsForTheDisplaysAbortsTheWorker)
{
    Start(true);
    // Set before the engine exists, so that the worker's first wait is already held.
    clock->hold = true;
    engine = LJogWheelDisplayTestEngine::Create(clock);
    EXPECT_EQ(engine->Initialize(Settings(false)), 0);
    // Without this the engine might be destroyed before its worker waits, and the abort of a
    // waiting worker would not be exercised.
    ASSERT_TRUE(qm25ta::WaitFor([&] { return clock->holding.load(); }));
    EXPECT_EQ(engine->Start(), 1) << "no second worker";
    const size_t mark = Mark();
    Turn(true);
    EXPECT_EQ(engine->GetSubtest(), LJogWheelDisplayTestEngine::Off) << "no steps before the displays answer";
    EXPECT_TRUE(SentSince(mark).empty());
    Changes();

    testing::internal::CaptureStderr();
    // Releases the engine while its worker is still held. The abort has to wake and end that
    // worker, since the clock will not bring the deadline closer.
    engine = nullptr;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("LJogWheelDisplayTestEngine: starting initDisplayWorker abort"), std::string::npos);
    EXPECT_NE(err.find("LJogWheelDisplayTestEngine: finished initDisplayWorker abort"), std::string::npos);
    EXPECT_LT(err.find("starting initDisplayWorker abort"), err.find("initDisplayWorker thread aborted: 1"));
    // Ending the engine posts the state 0 change twice. Both are delivered by this Changes(),
    // after the engine has been released.
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{State(0), State(0)}));
}

} // namespace
