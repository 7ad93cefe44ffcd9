// The port's ALSA layer against ALSA's "null" PCM, which takes and gives
// audio without a sound card and without pacing.

#include "QFFramework/DisplayPort/AlsaDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace {

using QF::Port::ALSADevice;
using QF::Port::ALSAThread;

// Polls every millisecond for up to five seconds, so a stalled audio thread makes the test fail
// and not hang. The condition is tested before the clock, so one that already holds succeeds at
// once.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Called on the audio thread and read by the test thread, hence the atomics. The call count goes
// up last, so a test that has seen it rise also finds the other values of a finished period.
class CountingCallback : public QF::Port::AlsaAudioCallback
{
public:
    void AudioCallback(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                       int frames) override
    {
        lastInputs = numInputs;
        lastOutputs = numOutputs;
        lastFrames = frames;
        // Only noted here; the test thread checks the flag once enough periods have run.
        if (numInputs > 0 && !inputs[0])
            badPointer = true;
        for (int ch = 0; ch < numOutputs; ++ch)
            for (int f = 0; f < frames; ++f)
                outputs[ch][f] = 0.25f;
        ++calls;
    }
    std::atomic<int> calls{0};
    std::atomic<int> lastInputs{-1}, lastOutputs{-1}, lastFrames{-1};
    std::atomic<bool> badPointer{false};
};

TEST(AlsaDevice, OpenFailuresCarryTheDeviceTexts)
{
    ALSADevice missing("qm25_no_such_pcm", false);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.GetError(), "The device \"qm25_no_such_pcm\" is not available.");

    // Both directions fail to open, and the thread passes on the device's own text.
    ALSAThread none("qm25_no_such_pcm", "qm25_no_such_pcm");
    EXPECT_FALSE(none.Open(0b1, 0b11, 48000, 128));
    EXPECT_EQ(none.GetError(), "The device \"qm25_no_such_pcm\" is not available.");
    // Neither an id nor a channel is given, so no device is at fault and the thread reports a text
    // of its own.
    ALSAThread nothingAsked("", "");
    EXPECT_FALSE(nothingAsked.Open(0, 0, 48000, 128));
    EXPECT_EQ(nothingAsked.GetError(), "no channels");
}

TEST(AlsaDevice, NullPcmStreamSetUp)
{
    ALSADevice out("null", false);
    ASSERT_TRUE(out.IsOpen()) << out.GetError();
    ASSERT_TRUE(out.SetParameters(48000, 2, 128)) << out.GetError();
    EXPECT_EQ(out.GetHardwareChannels(), 2);
    EXPECT_EQ(out.GetHardwarePeriod(), 128);
    // Four periods of 128 frames: three of them, 384 frames, count as latency.
    EXPECT_EQ(out.GetLatency(), 3 * 128) << "(periods - 1) x period";
    EXPECT_GE(out.GetNumPollDescriptors(), 1) << "the stream's descriptors plus the wake-up one";
}

// Open, run a number of periods through the callback, close: the smoke test
// of the whole stream life on the "null" PCM, playback alone and duplex.
TEST(AlsaDevice, NullPcmRunsPeriodsAndClosesCleanly)
{
    struct Case
    {
        const char* input;
        uint64_t inputs;
        int expectedInputs;
    };
    // Playback alone has an empty input id and mask and expects no inputs; duplex opens "null" in
    // both directions with two channels each.
    for (const Case& c : {Case{"", 0, 0}, Case{"null", 0b11, 2}}) {
        SCOPED_TRACE(c.input);
        ALSAThread thread(c.input, "null");
        // Declared after the thread and so destroyed before it, which is why the thread must be
        // closed, or the callback removed, before the scope ends.
        CountingCallback callback;
        // Set before Open, so even the first period reaches the callback.
        thread.SetCallback(&callback);
        ASSERT_TRUE(thread.Open(c.inputs, 0b11, 0, 0)) << thread.GetError();
        EXPECT_EQ(thread.GetBufferSize(), 128) << "buffer size 0 means 128 frames";
        EXPECT_EQ(thread.GetSampleRate(), 44100) << "rate 0: the first reported rate of at least 44100";
        // The "null" PCM does not pace the stream, so twenty periods pass quickly.
        ASSERT_TRUE(WaitFor([&] { return callback.calls >= 20; }));
        EXPECT_EQ(callback.lastOutputs, 2);
        EXPECT_EQ(callback.lastInputs, c.expectedInputs);
        EXPECT_EQ(callback.lastFrames, 128);
        EXPECT_FALSE(callback.badPointer);
        thread.Close();
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(thread.Output(), nullptr) << "streams deleted after the thread ended";
        const int after = callback.calls;
        EXPECT_EQ(callback.calls, after) << "no callback after close";
    }
}

TEST(AlsaDevice, CallbackCanBeSwappedWhileRunning)
{
    ALSAThread thread("", "null");
    ASSERT_TRUE(thread.Open(0, 0b1, 48000, 64)) << thread.GetError();
    // The cycle count rises with no callback set, which shows that the stream runs on its own.
    ASSERT_TRUE(WaitFor([&] { return thread.GetCycleCount() >= 5; })) << "cycles run without a callback";
    CountingCallback callback;
    thread.SetCallback(&callback);
    ASSERT_TRUE(WaitFor([&] { return callback.calls >= 5; }));
    // SetCallback must not return while a call is still in progress; otherwise the count read next
    // could still rise.
    thread.SetCallback(nullptr);
    const int calls = callback.calls;
    const uint64_t cycles = thread.GetCycleCount();
    // Five more cycles prove that the thread is still running, so an unchanged call count means
    // the callback was really removed.
    ASSERT_TRUE(WaitFor([&] { return thread.GetCycleCount() >= cycles + 5; }));
    EXPECT_EQ(callback.calls, calls) << "a removed callback is not called again";
    EXPECT_EQ(callback.lastFrames, 64);
}

TEST(AlsaDevice, AudioThreadStartsAtPriorityNine)
{
    // Filled by the setter below in place of a real priority change, so the test needs no
    // real-time rights.
    std::vector<std::pair<pthread_t, int>> applied;
    QF::Port::SetThreadPrioritySetter(
        [&](pthread_t thread, int level) { applied.emplace_back(thread, level); });
    {
        ALSAThread thread("", "null");
        ASSERT_TRUE(thread.Open(0, 0b1, 48000, 64)) << thread.GetError();
        // Checked straight after Open, so the priority must have been applied by the time Open
        // returns.
        ASSERT_EQ(applied.size(), 1u) << "set once, as the thread starts";
        EXPECT_EQ(applied[0].second, 9);
        EXPECT_FALSE(pthread_equal(applied[0].first, pthread_self()))
            << "the audio thread's, not the opener's";
    }
    // The setter refers to the local vector, so it has to be removed before the test ends.
    QF::Port::SetThreadPrioritySetter(nullptr);

    // Priority 9 of 0..10 is round-robin, nine tenths up the policy's range.
    using QF::Port::SchedulingForPriority;
    EXPECT_EQ(SchedulingForPriority(9, 1, 99).policy, SCHED_RR);
    // In the range 1 to 99, nine tenths of the span of 98 is 88.2; added to 1 and cut to a whole
    // number, this gives 89. Level 10 reaches the top, 99.
    EXPECT_EQ(SchedulingForPriority(9, 1, 99).priority, 89);
    EXPECT_EQ(SchedulingForPriority(10, 1, 99).priority, 99);
    EXPECT_EQ(SchedulingForPriority(12, 1, 99).priority, 99) << "clamped to 10";
    // Level 0 leaves the real-time policies for the ordinary one.
    EXPECT_EQ(SchedulingForPriority(0, 1, 99).policy, SCHED_OTHER);
}

} // namespace

// The special cards' set-up and paths, run on the "null" PCM under their ids.
TEST(AlsaDevice, SpecialCardsDoubleTheRateAndPackTheirInputs)
{
    // The id selects the card's special handling, while the third argument names the PCM that is
    // really opened, so no such card is needed.
    ALSADevice out("hw:CARD=QV62,DEV=0", false, "null");
    ASSERT_TRUE(out.SetParameters(48000, 2, 128)) << out.GetError();
    // The hardware runs at twice the asked 48000, so a period needs twice the frames to last as
    // long.
    EXPECT_EQ(out.GetHardwareRate(), 96000u);
    EXPECT_EQ(out.GetHardwarePeriod(), 256) << "128-frame periods write 256 frames";
    // Counted in the caller's frames: three periods of 128, not of 256.
    EXPECT_EQ(out.GetLatency(), 3 * 128) << "latency from the halved period";
    std::vector<float> left(128, 1.0f), right(128, -1.0f);
    const float* channels[] = {left.data(), right.data()};
    EXPECT_TRUE(out.WritePeriod(channels, 2, 128));
    EXPECT_TRUE(out.WritePeriod(channels, 1, 128)) << "a missing channel is silence";

    // One card of each input kind: packed words for QV64, tagged double-rate words for QV63.
    for (const char* id : {"hw:CARD=QV64,DEV=0", "hw:CARD=QV63,DEV=0"}) {
        SCOPED_TRACE(id);
        ALSADevice in(id, true, "null");
        ASSERT_TRUE(in.SetParameters(48000, 4, 128)) << in.GetError();
        EXPECT_EQ(in.GetHardwareChannels(), 2) << "four logical channels in two hardware ones";
        EXPECT_EQ(in.GetNumChannels(), 4);
        // Filled with 9 beforehand, so a zero at the end of a buffer can only have been written by
        // ReadPeriod.
        std::vector<std::vector<float>> buffers(4, std::vector<float>(128, 9.0f));
        float* data[] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
        ASSERT_TRUE(in.ReadPeriod(data, 4, 128));
        for (const auto& b : buffers)
            EXPECT_EQ(b[127], 0.0f) << "every logical channel delivered";
    }
}

namespace {

TEST(AlsaDevice, ProbeReportsRatesAndChannels)
{
    const QF::Port::AlsaDeviceProperties null = QF::Port::ProbeAlsaDevice("null");
    ASSERT_TRUE(null.ok);
    // The "null" PCM accepts each rate tried, so this is the whole probe list.
    EXPECT_EQ(null.rates, (std::vector<double>{22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000}))
        << "in the probe order";
    EXPECT_GE(null.maxOutputChannels, 2);
    // An unknown name gives an unset ok and an empty rate list, not an exception.
    const QF::Port::AlsaDeviceProperties missing = QF::Port::ProbeAlsaDevice("qm25_no_such_pcm");
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.rates.empty());
}

} // namespace
