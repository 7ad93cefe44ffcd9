// The audio device client's state table and the manager's pairing, failure
// unwinding and late-data log, over the virtual sound card.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ListedAudioDevices.h"
#include "tests/support/VirtualSoundCard.h"

#include "Engine/TestAppCommon/AudioDeviceClient.h"
#include "Engine/TestAppCommon/AudioManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::VirtualSoundCard;

// Most client tests open this device. Only the failure test changes the identifier: it keeps the
// name and swaps the class, so that the class alone decides the outcome.
const LAudioDevice::AudioDeviceID kRaw{String(VirtualSoundCard::kRawDevice), LAudioDevice::ALSA};
const LAudioDevice::AudioDeviceID kJack{String(VirtualSoundCard::kJackDevice), LAudioDevice::JACK};

// Counts what the client reports. lastClient is a raw pointer on purpose: a counted one would add
// a reference to the client, and the test later expects exactly one, its own.
class CountingReceiver : public LAudioDeviceClientCallbackReceiver
{
public:
    void RenderSamples(const RCPtr<LAudioDeviceClient>& client, int, int frames, const BufferSet&) override
    {
        lastClient = client.Get();
        ++renders;
        lastFrames = frames;
    }
    void AudioDeviceAboutToStart(const RCPtr<LAudioDeviceClient>&, AudioIODevice*) override { ++starts; }
    void AudioDeviceStopped(const RCPtr<LAudioDeviceClient>&) override { ++stops; }
    void RenderDataLate(const RCPtr<LAudioDeviceClient>&, int) override {}
    void AudioDeviceError(const RCPtr<LAudioDeviceClient>&, const String&) override {}
    LAudioDeviceClient* lastClient = nullptr;
    int renders = 0, starts = 0, stops = 0, lastFrames = 0;
};

TEST(AudioDeviceClient, FollowsItsStateTable)
{
    VirtualSoundCard card;
    RCPtr<LAudioDeviceClient> client = LAudioDeviceClient::Create(kRaw);
    ASSERT_TRUE(client);
    // Three kinds of result recur below: 0 for a call that did its work, 1 for a call that found
    // nothing to do, and this code for a call that the current state refuses.
    constexpr QFRESULT kNotNow = QF_E_UNEXPECTED;
    {
        SCOPED_TRACE("created");
        // The recorder lives only in this block, so it is gone before the legal calls of the later
        // states are made.
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(client->StartStreaming(), kNotNow);
        // Stopping or unpreparing a client that never got that far counts as already done, while
        // starting it is refused. Cleanup code can therefore call both without asking for the
        // state first.
        EXPECT_EQ(client->StopStreaming(), 1);
        EXPECT_EQ(client->UnprepareStreaming(), 1);
        BufferSet none;
        EXPECT_EQ(client->WriteRenderSamples(0, 16, none), 0);
        EXPECT_EQ(client->GetSampleRate(), 0.0);
        EXPECT_EQ(client->GetBufferSize(), 0);
        EXPECT_EQ(client->GetCaptureChannelCount(), 0);
        EXPECT_EQ(client->GetRenderChannelCount(), 0);
        // The numbers are positions in the client's source. An edit there that moves the
        // assertions up or down breaks this check although the behaviour is unchanged, and the
        // numbers must then be updated.
        for (int line : {267, 284, 301, 318, 335})
            EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/AudioDeviceClient", line)) << line;
    }
    RCPtr<CountingReceiver> receiver(new CountingReceiver);
    // The receiver has to be in place before streaming starts, because the client refuses to
    // change it afterwards, as the streaming block shows.
    EXPECT_EQ(client->SetCallbackReceiver(receiver), 0);
    {
        SCOPED_TRACE("prepared");
        ASSERT_EQ(client->PrepareStreaming(256, 44100.0), 0);
        EXPECT_EQ(client->GetState(), 1);
        EXPECT_TRUE(card[VirtualSoundCard::kRawDevice].open);
        EXPECT_EQ(client->GetBufferSize(), 256);
        EXPECT_EQ(client->GetSampleRate(), 44100.0);
        EXPECT_EQ(client->GetCaptureChannelCount(), 2);
        EXPECT_EQ(client->GetRenderChannelCount(), 6);
        // A repeated prepare is compared with the rate and size in use. Equal values give 1; if
        // either one differs the call is refused, and the size read back stays 256 rather than
        // 512.
        EXPECT_EQ(client->PrepareStreaming(256, 44100.0), 1) << "the stored rate and size";
        EXPECT_EQ(client->PrepareStreaming(512, 44100.0), kNotNow);
        EXPECT_EQ(client->PrepareStreaming(256, 48000.0), kNotNow);
        EXPECT_EQ(client->GetBufferSize(), 256);
        EXPECT_EQ(client->StopStreaming(), 1);
    }
    {
        SCOPED_TRACE("streaming");
        ASSERT_EQ(client->StartStreaming(), 0);
        EXPECT_EQ(client->GetState(), 2);
        EXPECT_EQ(receiver->starts, 1);
        EXPECT_EQ(client->StartStreaming(), 1);
        // Even the matching rate and size, which gave 1 in the prepared state, are refused once
        // the client streams.
        EXPECT_EQ(client->PrepareStreaming(256, 44100.0), kNotNow);
        EXPECT_EQ(client->SetCallbackReceiver(nullptr), kNotNow);
        // One pumped period gives one render call of the prepared size. The counters are read
        // without waiting, so the render pass must be over when Pump returns.
        ASSERT_TRUE(card.Pump(VirtualSoundCard::kRawDevice));
        EXPECT_EQ(receiver->renders, 1);
        EXPECT_EQ(receiver->lastClient, client.Get());
        EXPECT_EQ(receiver->lastFrames, 256);
    }
    {
        SCOPED_TRACE("unprepare while streaming stops, then closes");
        // No stop comes first. The call has to go from state 2 straight to 0, and the receiver
        // must still get its one stop notice on the way.
        EXPECT_EQ(client->UnprepareStreaming(), 0);
        EXPECT_EQ(client->GetState(), 0);
        EXPECT_EQ(receiver->stops, 1);
        EXPECT_FALSE(card[VirtualSoundCard::kRawDevice].open);
        EXPECT_EQ(client->GetContainedRefCount(), 0);
        EXPECT_EQ(client->GetRefCount(), 1) << "the device let go of the client";
    }
}

TEST(AudioDeviceClient, TakesTheDefaultSizeForAnUnlistedOne)
{
    VirtualSoundCard card;
    RCPtr<LAudioDeviceClient> client = LAudioDeviceClient::Create(kRaw);
    // The card does not list 128, so the client prepares with 512 and still reports success. A
    // caller must read the size back: asking for 128 again is compared with 512 and refused, while
    // 512 gives 1.
    ASSERT_EQ(client->PrepareStreaming(128, 44100.0), 0);
    EXPECT_EQ(client->GetBufferSize(), 512);
    EXPECT_EQ(client->PrepareStreaming(128, 44100.0), QF_E_UNEXPECTED)
        << "the first size is not the one in use";
    EXPECT_EQ(client->PrepareStreaming(512, 44100.0), 1);
}

TEST(AudioDeviceClient, FailuresLeaveTheStateAndTheReferencesAsTheyWere)
{
    VirtualSoundCard card;
    {
        SCOPED_TRACE("a rate the device lacks");
        RCPtr<LAudioDeviceClient> client = LAudioDeviceClient::Create(kRaw);
        // Only the sign is checked, so the exact error code for a missing rate is not fixed by
        // this test.
        EXPECT_LT(client->PrepareStreaming(256, 22050.0), 0);
        EXPECT_EQ(client->GetState(), 0);
    }
    {
        SCOPED_TRACE("a device class other than ALSA or JACK");
        // Creating the client does not check the class; the refusal comes from the prepare, with
        // the state still 0.
        RCPtr<LAudioDeviceClient> client =
            LAudioDeviceClient::Create(LAudioDevice::AudioDeviceID{kRaw.mName, LAudioDevice::CoreAudio});
        EXPECT_EQ(client->PrepareStreaming(256, 44100.0), QF_E_FAIL);
        EXPECT_EQ(client->GetState(), 0);
    }
    {
        SCOPED_TRACE("a device that will not start");
        // The card is shared by all the blocks, so the count goes back to zero to keep earlier
        // opens out of it. The open made by the prepare then succeeds and the one made by the
        // start fails.
        card[VirtualSoundCard::kRawDevice].opens = 0;
        card[VirtualSoundCard::kRawDevice].failOpenFrom = 2; // the open in LAudioDevice::Start
        RCPtr<LAudioDeviceClient> client = LAudioDeviceClient::Create(kRaw);
        ASSERT_EQ(client->PrepareStreaming(256, 44100.0), 0);
        EXPECT_EQ(client->StartStreaming(), -204);
        // A failed start falls back to prepared, not to created, so the client still has a device
        // to give up. That is why the unprepare below returns 0 and not 1.
        EXPECT_EQ(client->GetState(), 1);
        EXPECT_EQ(client->GetContainedRefCount(), 0);
        EXPECT_EQ(client->GetRefCount(), 1) << "the device holds no reference back";
        EXPECT_EQ(client->UnprepareStreaming(), 0);
    }
}

TEST(AudioDeviceClient, TheLastReferenceOfAStreamingClientClosesTheDevice)
{
    VirtualSoundCard card;
    RCPtr<LAudioDeviceClient> client = LAudioDeviceClient::Create(kRaw);
    ASSERT_EQ(client->PrepareStreaming(256, 44100.0), 0);
    ASSERT_EQ(client->StartStreaming(), 0);
    // Nothing stops or unprepares the client here, so its destruction has to do both. A lasting
    // counted reference from the device back to the client would prevent that destruction and
    // leave the callback installed.
    client = nullptr;
    EXPECT_EQ(card[VirtualSoundCard::kRawDevice].callback, nullptr);
    EXPECT_FALSE(card[VirtualSoundCard::kRawDevice].open);
}

// Fills every render channel with its channel number + 1; counts captures.
class ChannelNumberReceiver : public LAudioManagerCallbackReceiver
{
public:
    void OnCaptureSamples(const IArray<RCPtr<LIBuffer>>& capture, int32_t, int32_t frames) override
    {
        captures += 1;
        captureChannels = capture.GetCount();
        captureFrames = frames;
    }
    void OnRenderSamples(IArray<RCPtr<LIBuffer>>& render, int32_t, int32_t frames) override
    {
        for (int32_t c = 0; c < render.GetCount(); ++c) {
            float* f = static_cast<float*>(render.GetData()[c]->GetData());
            // Counting from 1 keeps channel 0 distinct from silence, and a swapped channel shows
            // up as a wrong value. Each buffer must hold at least this many floats.
            for (int32_t i = 0; i < frames; ++i)
                f[i] = static_cast<float>(c + 1);
        }
    }
    int captures = 0, captureChannels = 0, captureFrames = 0;
};

// Both names are search patterns, not exact names. The class defaults to ALSA on both sides, and
// the rate and size are ones the raw device accepts unchanged.
AudioStreamingParameters Parameters(const char* input, const char* output, int type = LAudioDevice::ALSA,
                                    int outputType = LAudioDevice::ALSA)
{
    AudioStreamingParameters p;
    p.inputDevicePattern = LAudioDevice::AudioDeviceID{String(input), type};
    p.outputDevicePattern = LAudioDevice::AudioDeviceID{String(output), outputType};
    p.sampleRate = 44100.0;
    p.bufferSize = 256;
    return p;
}

TEST(AudioManager, OneDeviceForBothDirectionsUsesOneClient)
{
    VirtualSoundCard card;
    // The plug device is found although "system" is the first alternative: the place in the device
    // list decides, not the place in the pattern.
    EXPECT_EQ(LAudioManager::FindDeviceName({String("system|plug"), LAudioDevice::ALSA}),
              String(VirtualSoundCard::kPlugDevice))
        << "a search in list order, ALSA before JACK";
    RCPtr<LAudioManager> manager = LAudioManager::Create();
    RCPtr<ChannelNumberReceiver> receiver(new ChannelNumberReceiver);
    manager->SetCallbackReceiver(receiver);
    // The two patterns differ in text but match the same device. Sharing one client therefore
    // depends on the names found, not on comparing the patterns.
    ASSERT_EQ(manager->StartAudioStreaming(Parameters("Direct hardware", "QM21 USB Audio, Direct")), 0);
    EXPECT_TRUE(manager->GetInputClient());
    EXPECT_FALSE(manager->GetOutputEntry()->GetClient()) << "the output entry stays unprepared";
    // With its own entry empty, the output side answers with the input's client, so callers need
    // not know whether the devices were shared.
    EXPECT_EQ(manager->GetOutputClient().Get(), manager->GetInputClient().Get());
    EXPECT_EQ(card[VirtualSoundCard::kRawDevice].opens, 3) << "opened once (two probes and the stream)";

    AudioStreamingParameters stored;
    manager->GetStreamingParameters(stored);
    EXPECT_EQ(stored.inputDevicePattern.mName, String(VirtualSoundCard::kRawDevice)) << "the matched name";
    EXPECT_EQ(stored.bufferSize, 256);

    // Period takes the channel and then the period number. Periods 0 and 1 play the priming, so
    // the block rendered first is heard in period 2, where channel 0 holds 1.0 and channel 5 holds
    // 6.0.
    ASSERT_TRUE(card.Pump(VirtualSoundCard::kRawDevice, 3));
    EXPECT_EQ(card.Period(VirtualSoundCard::kRawDevice, 0, 0), std::vector<float>(256, 0.0f))
        << "primed silence";
    EXPECT_EQ(card.Period(VirtualSoundCard::kRawDevice, 0, 1), std::vector<float>(256, 0.0f));
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(card.Period(VirtualSoundCard::kRawDevice, c, 2), std::vector<float>(256, c + 1.0f)) << c;
    // Capture has no such delay: each of the three periods delivers its input, including the two
    // that play silence.
    EXPECT_EQ(receiver->captures, 3);
    EXPECT_EQ(receiver->captureChannels, 2);
    EXPECT_EQ(receiver->captureFrames, 256);

    EXPECT_EQ(manager->StopAudioStreaming(), 0);
    EXPECT_FALSE(manager->GetInputClient());
    EXPECT_FALSE(card[VirtualSoundCard::kRawDevice].open);
}

TEST(AudioManager, TwoDevicesStreamThroughTwoEntries)
{
    VirtualSoundCard card;
    RCPtr<LAudioManager> manager = LAudioManager::Create();
    RCPtr<ChannelNumberReceiver> receiver(new ChannelNumberReceiver);
    manager->SetCallbackReceiver(receiver);
    // The devices differ in name and class, so each entry prepares a client of its own.
    ASSERT_EQ(manager->StartAudioStreaming(Parameters("Direct", VirtualSoundCard::kJackDevice,
                                                      LAudioDevice::ALSA, LAudioDevice::JACK)),
              0);
    ASSERT_TRUE(manager->GetInputClient());
    ASSERT_TRUE(manager->GetOutputClient());
    EXPECT_NE(manager->GetInputClient().Get(), manager->GetOutputClient().Get());
    // Each device advances only when it is pumped, so both need three periods before their third
    // one can be compared.
    ASSERT_TRUE(card.Pump(VirtualSoundCard::kRawDevice, 3));
    ASSERT_TRUE(card.Pump(VirtualSoundCard::kJackDevice, 3));
    EXPECT_EQ(card.Period(VirtualSoundCard::kRawDevice, 0, 2), std::vector<float>(256, 0.0f))
        << "the input-only entry plays silence";
    EXPECT_EQ(card.Period(VirtualSoundCard::kJackDevice, 1, 2), std::vector<float>(256, 2.0f));
    EXPECT_EQ(receiver->captures, 3) << "only the input entry captures";

    // A new start stops first and begins anew.
    ASSERT_EQ(manager->StartAudioStreaming(Parameters("", "")), 0)
        << "an empty pattern takes the first device";
    EXPECT_FALSE(card[VirtualSoundCard::kJackDevice].open);
    AudioStreamingParameters stored;
    manager->GetStreamingParameters(stored);
    // Both empty patterns end at the raw device, and the stored parameters carry its name in place
    // of the empty text.
    EXPECT_EQ(stored.outputDevicePattern.mName, String(VirtualSoundCard::kRawDevice));
}

TEST(AudioManager, FailuresUnwindBothEntries)
{
    VirtualSoundCard card;
    RCPtr<LAudioManager> manager = LAudioManager::Create();
    // The text in what is more than a label: rows that start with "no " must also produce the log
    // message checked at the end of the loop. Renaming such a row silently drops that check.
    struct Row
    {
        const char* what;
        AudioStreamingParameters parameters;
        QFRESULT result;
    };
    const Row rows[] = {
        {"no input device", Parameters("no such card", "Direct"), QF_E_FAIL},
        {"no output device", Parameters("Direct", "no such card"), QF_E_FAIL},
        {"invalid pattern", Parameters("QM21((", "Direct"), QF_E_FAIL},
        {"output will not start",
         Parameters("Direct", VirtualSoundCard::kJackDevice, LAudioDevice::ALSA, LAudioDevice::JACK), -204},
        {"output device class unknown",
         Parameters("Direct", VirtualSoundCard::kJackDevice, LAudioDevice::ALSA, LAudioDevice::ASIO),
         QF_E_FAIL},
    };
    // Lets the JACK device open once and then fail, so that the -204 row breaks on starting the
    // output, when there is already an input side to undo. The other rows fail with QF_E_FAIL.
    card[VirtualSoundCard::kJackDevice].failOpenFrom = 2;
    // One manager serves all the rows, so a row that left something behind would also disturb the
    // next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(manager->StartAudioStreaming(row.parameters), row.result);
        // Fetched for every row, even if it is not examined, because gtest allows only one capture
        // of stderr at a time.
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(manager->GetInputEntry()->GetClient());
        EXPECT_FALSE(manager->GetOutputEntry()->GetClient());
        EXPECT_FALSE(card[VirtualSoundCard::kRawDevice].open);
        EXPECT_FALSE(card[VirtualSoundCard::kJackDevice].open);
        // rfind with position 0 tests for a prefix. The invalid pattern also gives QF_E_FAIL, but
        // its log is not checked.
        if (row.result == QF_E_FAIL && std::string(row.what).rfind("no ", 0) == 0)
            EXPECT_NE(log.find("Could not find all required audio devices, returning"), std::string::npos);
    }
}

TEST(AudioManager, LateDataIsLoggedForTheFirstEightThenEverySixtyFourth)
{
    VirtualSoundCard card;
    RCPtr<LAudioManager> manager = LAudioManager::Create();
    ASSERT_EQ(manager->StartAudioStreaming(Parameters("Direct", "Direct")), 0);
    RCPtr<LAudioDeviceClientEntry> entry = manager->GetInputEntry();
    RCPtr<LAudioDeviceClient> client = entry->GetClient();
    // The reports are made before the capture begins. Lines found in the captured text must
    // therefore have been written later, by the render pass, and not by RenderDataLate itself.
    for (int i = 0; i < 200; ++i)
        entry->RenderDataLate(client, 256);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(card.Pump(VirtualSoundCard::kRawDevice)); // the next render pass writes the lines
    const std::string log = testing::internal::GetCapturedStderr();
    // The counter counts reports and not frames: 200 calls give 200, whatever the 256 says.
    EXPECT_EQ(entry->GetLateCounter(), 200);
    std::vector<int> logged;
    // The searched text is 26 characters long, so at + 26 is the first digit, and stoi stops at
    // the first character after the number.
    for (size_t at = log.find("Render data late counter: "); at != std::string::npos;
         at = log.find("Render data late counter: ", at + 1))
        logged.push_back(std::stoi(log.substr(at + 26)));
    // After 8 only multiples of 64 are logged. With 200 reports these are 64, 128 and 192; the
    // next would be 256.
    EXPECT_EQ(logged, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 64, 128, 192}));
}

TEST(AudioManager, StopWhileIdleLogsOnlyItsOwnLines)
{
    // An empty device list is enough, since the manager is never started.
    qm25ta::ListedAudioDevices::Install({});
    RCPtr<LAudioManager> manager = LAudioManager::Create();
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager->StopAudioStreaming(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("LAudioManager: StopAudioStreaming"), std::string::npos);
    size_t count = 0;
    for (size_t at = log.find("UnprepareAudioClient"); at != std::string::npos;
         at = log.find("UnprepareAudioClient", at + 1))
        ++count;
    // Two hits fit the manager's two entries, input and output: both are unprepared even when
    // neither was in use.
    EXPECT_EQ(count, 2u);
    // The factory is global and no fixture clears it, so the test does. A failed EXPECT does not
    // leave the function, so this line is still reached.
    SetAudioIODeviceTypeFactory(nullptr);
}

} // namespace
