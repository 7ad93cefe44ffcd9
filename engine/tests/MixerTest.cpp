#include "engine/tests/CollectorWait.h"

#include <engine/mixer/Mixer.h>

#include "engine/nodes/AudioDelegate.h"
#include "core/thread/Thread.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

// Adds a channel-dependent saw of its own amplitude to what it is given.
class ToneNode : public vey::Dsp
{
public:
    explicit ToneNode(float amplitude) : m_amplitude(amplitude) {}
    static float tone(float amplitude, int channel, long frame)
    {
        return amplitude * float(channel + 1) * float(frame % 11 - 5) * 0.01f;
    }
    void process(int, float** inputs, int, float** outputs, int frames, int*, float**) override
    {
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < frames; ++f)
                outputs[c][f] = (inputs ? inputs[c][f] : 0.0f) + tone(m_amplitude, c, m_frame + f);
        m_frame += frames;
    }
    void processEvents() override {}
    void processTempo(int, double) override {}

private:
    float m_amplitude;
    long m_frame = 0;
};

struct Pair
{
    explicit Pair(unsigned frames, float value = 0.0f) : left(frames, value), right(frames, value) {}
    ChannelPair pair() { return {left.data(), right.data()}; }
    std::vector<float> left, right;
};

vey::refptr<Mixer> mixerWithTones(unsigned channels, float previewAmplitude = 0.0f)
{
    auto mixer = vey::makeRefcounted<Mixer>(channels);
    mixer->setSampleRate(44100.0);
    for (unsigned i = 0; i < mixer->channelCount(); ++i)
        mixer->channel(i).setNode(vey::makeRefcounted<ToneNode>(float(i + 1)).get(), 0);
    if (previewAmplitude != 0.0f)
        mixer->preview().setNode(vey::makeRefcounted<ToneNode>(previewAmplitude).get(), 0);
    return mixer;
}

float channelSum(unsigned channels, int channel, long frame)
{
    float sum = 0.0f;
    for (unsigned i = 0; i < channels; ++i)
        sum += ToneNode::tone(float(i + 1), channel, frame);
    return sum;
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif
#else
constexpr bool SanitizedBuild = false;
#endif

// A tone that takes its time: it spins for a while on each block, notes the thread it ran on and,
// when told to, waits until the other channels' nodes have started their block.
class BusyNode : public ToneNode
{
public:
    BusyNode(float amplitude, std::function<int64_t()> spinNs)
        : ToneNode(amplitude), m_spinNs(std::move(spinNs))
    {
    }
    void process(int inputs, float** in, int outputs, float** out, int frames, int* value,
                 float** extra) override
    {
        thread = std::this_thread::get_id();
        flushed = vey::denormalsFlushed();
        started.fetch_add(1);
        if (waitFor) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!waitFor() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        if (const int64_t spin = m_spinNs()) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(spin);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        ToneNode::process(inputs, in, outputs, out, frames, value, extra);
    }
    std::atomic<std::thread::id> thread{};
    std::atomic<bool> flushed{false};
    std::atomic<int> started{0};
    std::function<bool()> waitFor;

private:
    std::function<int64_t()> m_spinNs;
};

} // namespace

TEST(MixerTest, SerialInternalMixAddsTheOutputChainIntoTheMainPair)
{
    auto mixer = mixerWithTones(3);
    Pair main(256, 0.25f);
    const ChannelPair none{nullptr, nullptr};
    mixer->render(main.pair(), nullptr, none, none, none, none, 256);
    for (long f : {0L, 7L, 255L}) {
        EXPECT_FLOAT_EQ(main.left[size_t(f)], 0.25f + channelSum(3, 0, f));
        EXPECT_FLOAT_EQ(main.right[size_t(f)], 0.25f + channelSum(3, 1, f));
    }

    // One buffer for both sides: half of each.
    auto mono = mixerWithTones(2);
    std::vector<float> one(64, 0.0f);
    mono->render({one.data(), one.data()}, nullptr, none, none, none, none, 64);
    for (long f : {0L, 3L, 63L})
        EXPECT_NEAR(one[size_t(f)], 0.5f * channelSum(2, 0, f) + 0.5f * channelSum(2, 1, f), 1e-6);
}

TEST(MixerTest, ThreadedVariantsAreBitIdenticalToSerial)
{
    const ChannelPair none{nullptr, nullptr};
    for (unsigned n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        auto serial = mixerWithTones(n);
        auto threaded = mixerWithTones(n);
        threaded->setVariant(Mixer::InternalThreaded);
        for (int block = 0; block < 5; ++block) {
            Pair a(512), b(512);
            serial->render(a.pair(), nullptr, none, none, none, none, 512);
            threaded->render(b.pair(), nullptr, none, none, none, none, 512);
            ASSERT_EQ(a.left, b.left);
            ASSERT_EQ(a.right, b.right);
        }
        // The external variants agree the same way, channel by channel.
        auto external = mixerWithTones(n);
        auto externalThreaded = mixerWithTones(n);
        external->setVariant(Mixer::External);
        externalThreaded->setVariant(Mixer::ExternalThreaded);
        std::vector<Pair> x, y;
        for (unsigned i = 0; i < n; ++i) {
            x.emplace_back(256);
            y.emplace_back(256);
        }
        std::vector<ChannelPair> xs, ys;
        for (unsigned i = 0; i < n; ++i) {
            xs.push_back(x[i].pair());
            ys.push_back(y[i].pair());
        }
        external->render(none, xs.data(), none, none, none, none, 256);
        externalThreaded->render(none, ys.data(), none, none, none, none, 256);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(x[i].left, y[i].left) << i;
    }
}

TEST(MixerTest, ExternalMixingRoutesChannelsAndThePreview)
{
    const ChannelPair none{nullptr, nullptr};
    auto mixer = mixerWithTones(3, 10.0f);
    mixer->setVariant(Mixer::External);
    mixer->setPreviewChannelIndex(1);
    std::vector<Pair> pairs{Pair(128), Pair(128), Pair(128)};
    std::vector<ChannelPair> outputs{pairs[0].pair(), pairs[1].pair(), pairs[2].pair()};
    mixer->render(none, outputs.data(), none, none, none, none, 128);
    for (unsigned i = 0; i < 3; ++i) {
        const float preview = i == 1 ? ToneNode::tone(10.0f, 0, 9) : 0.0f;
        EXPECT_FLOAT_EQ(pairs[i].left[9], ToneNode::tone(float(i + 1), 0, 9) + preview) << i;
    }

    // A preview index without a pair is skipped: beyond the channels, or a pair the device
    // does not have.
    mixer->setPreviewChannelIndex(7);
    std::vector<Pair> again{Pair(128), Pair(128), Pair(128)};
    std::vector<ChannelPair> outputs2{again[0].pair(), again[1].pair(), again[2].pair()};
    mixer->render(none, outputs2.data(), none, none, none, none, 128);
    EXPECT_FLOAT_EQ(again[1].left[9], ToneNode::tone(2.0f, 0, 128 + 9));
    mixer->setPreviewChannelIndex(1);
    std::vector<Pair> third{Pair(128), Pair(128), Pair(128)};
    std::vector<ChannelPair> outputs3{third[0].pair(), none, third[2].pair()};
    mixer->render(none, outputs3.data(), none, none, none, none, 128);
    for (unsigned i : {0u, 2u})
        EXPECT_FLOAT_EQ(third[i].left[9], ToneNode::tone(float(i + 1), 0, 256 + 9)) << i;
}

TEST(MixerTest, LongBlocksRenderInSubBlocksAndChannelCountsAreClamped)
{
    const ChannelPair none{nullptr, nullptr};
    auto mixer = mixerWithTones(2);
    mixer->setVariant(Mixer::InternalThreaded);
    ASSERT_EQ(mixer->capacity(), 1024u);
    Pair main(3000);
    mixer->render(main.pair(), nullptr, none, none, none, none, 3000);
    for (long f : {0L, 1023L, 1024L, 2999L})
        EXPECT_FLOAT_EQ(main.left[size_t(f)], channelSum(2, 0, f)) << f;

    auto wide = vey::makeRefcounted<Mixer>(6);
    EXPECT_EQ(wide->channelCount(), 4u);
    EXPECT_EQ(wide->threadCount(), 3u);
    wide->setVariant(Mixer::InternalThreaded);
    Pair block(256);
    wide->render(block.pair(), nullptr, none, none, none, none, 256);
    // Destroying a mixer whose threads wait for the next block ends them (they are woken).
    std::vector<vey::WeakHandle<Mixer>> gone(1);
    vey::makeWeakRef(gone[0], wide.get());
    wide = nullptr;
    EXPECT_TRUE(decktest::waitUntilCollected(gone));
}

TEST(MixerTest, ChannelsGoToTheirThreadsOnlyWhenTheirWorkOutweighsTheHandOver)
{
    const ChannelPair none{nullptr, nullptr};
    // Light channels (short blocks of a tone): the audio thread renders them itself rather than
    // wake a thread for each.
    auto light = vey::makeRefcounted<Mixer>(4);
    light->setSampleRate(44100.0);
    light->setVariant(Mixer::InternalThreaded);
    std::vector<vey::refptr<BusyNode>> tones;
    for (unsigned i = 0; i < 4; ++i) {
        tones.push_back(vey::makeRefcounted<BusyNode>(float(i + 1), [] { return int64_t(0); }));
        light->channel(i).setNode(tones.back().get(), 0);
    }
    int away = 0;
    for (int block = 0; block < 200; ++block) {
        Pair main(16);
        light->render(main.pair(), nullptr, none, none, none, none, 16);
        for (unsigned i = 0; i < 4; ++i)
            away += tones[i]->thread.load() != std::this_thread::get_id();
    }
    // Mostly only the mixer's probes of what a hand-over costs go over; a burst of preempted blocks
    // on a loaded machine may send a channel away for a few blocks more, and a mixer that hands
    // light channels over would send 600. Under a sanitizer a tone's block costs as much as a
    // hand-over: either may be right there.
    if (!SanitizedBuild)
        EXPECT_LT(away, 60) << "channel blocks rendered on a channel thread";

    // Heavy ones render on their threads, beside channel 0: once the mixer knows their cost, a
    // channel 0 that waits for the three others to start is not waited for in vain.
    auto heavy = vey::makeRefcounted<Mixer>(4);
    heavy->setSampleRate(44100.0);
    heavy->setVariant(Mixer::InternalThreaded);
    std::vector<vey::refptr<BusyNode>> busy;
    for (unsigned i = 0; i < 4; ++i) {
        busy.push_back(
            vey::makeRefcounted<BusyNode>(float(i + 1), [i] { return int64_t(i == 0 ? 0 : 20000000); }));
        heavy->channel(i).setNode(busy.back().get(), 0);
    }
    // Enough blocks for the smoothed cost to pass what a hand-over costs on a loaded machine
    // (a woken thread may be late by milliseconds there).
    constexpr int WarmUpBlocks = 40;
    for (int block = 0; block < WarmUpBlocks; ++block) {
        Pair main(128);
        heavy->render(main.pair(), nullptr, none, none, none, none, 128);
    }
    std::array<int, 4> before{};
    for (unsigned i = 1; i < 4; ++i)
        before[i] = busy[i]->started.load();
    busy[0]->waitFor = [&] {
        for (unsigned i = 1; i < 4; ++i)
            if (busy[i]->started.load() == before[i])
                return false;
        return true;
    };
    Pair main(128);
    heavy->render(main.pair(), nullptr, none, none, none, none, 128);
    for (unsigned i = 1; i < 4; ++i) {
        EXPECT_EQ(busy[i]->started.load(), before[i] + 1) << i;
        EXPECT_NE(busy[i]->thread.load(), std::this_thread::get_id()) << "channel " << i;
        EXPECT_TRUE(busy[i]->flushed.load()) << "channel thread " << i << " flushes denormals";
    }
    for (long f : {0L, 127L})
        EXPECT_FLOAT_EQ(main.left[size_t(f)], channelSum(4, 0, WarmUpBlocks * 128 + f));
}

namespace {

// Keeps the mixer's channel threads from running, as a busy system does: every channel thread
// after the first `free` ones to start waits before its loop until it is let go.
class HeldChannelThreads : public vey::Thread::ThreadInitializer
{
public:
    explicit HeldChannelThreads(int free) : m_free(free) {}
    void threadStarted(int kind) override
    {
        if (kind != MixerChannelThread::Kind || m_started.fetch_add(1) < m_free)
            return;
        m_held.fetch_add(1);
        while (!m_released.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void threadFinished(int) override {}
    int held() const { return m_held.load(); }
    void letGo() { m_released.store(true); }

private:
    const int m_free;
    std::atomic<int> m_started{0};
    std::atomic<int> m_held{0};
    std::atomic<bool> m_released{false};
};

} // namespace

TEST(MixerTest, AChannelThreadThatDoesNotRunStallsNoBlock)
{
    // No channel thread runs, or only one does: every block still renders every channel once,
    // and with one thread running, that thread takes the jobs of the others while the audio
    // thread is still busy with channel 0.
    const ChannelPair none{nullptr, nullptr};
    const auto previous = vey::Thread::threadInitializer();
    for (int free : {0, 1}) {
        SCOPED_TRACE(free);
        auto holder = vey::makeRefcounted<HeldChannelThreads>(free);
        vey::Thread::setThreadInitializer(holder);
        struct Release
        {
            HeldChannelThreads& holder;
            ~Release() { holder.letGo(); }
        } release{*holder};
        auto mixer = vey::makeRefcounted<Mixer>(4);
        mixer->setSampleRate(44100.0);
        mixer->setVariant(Mixer::InternalThreaded);
        // Channels 1-3 cost 20 ms, far above what waking a thread costs even on a busy machine:
        // at 5 ms a slow wake-up could make the mixer keep some of them on the audio thread,
        // and then the running thread is never handed the jobs the last block counts on.
        std::vector<vey::refptr<BusyNode>> busy;
        for (unsigned i = 0; i < 4; ++i) {
            busy.push_back(
                vey::makeRefcounted<BusyNode>(float(i + 1), [i] { return int64_t(i == 0 ? 0 : 20000000); }));
            mixer->channel(i).setNode(busy.back().get(), 0);
        }
        ASSERT_TRUE(
            qm25test::waitUntil([&] { return holder->held() == 3 - free; }, std::chrono::seconds(30)));
        constexpr int WarmUpBlocks = 40;
        long frame = 0;
        for (int block = 0; block < WarmUpBlocks; ++block) {
            Pair main(128);
            mixer->render(main.pair(), nullptr, none, none, none, none, 128);
            ASSERT_FLOAT_EQ(main.left[7], channelSum(4, 0, frame + 7)) << block;
            frame += 128;
            for (unsigned i = 0; i < 4; ++i)
                ASSERT_EQ(busy[i]->started.load(), block + 1) << "channel " << i << ", block " << block;
        }
        if (free == 1) {
            // Channel 0 waits (ten seconds at most) for the other three to start their block: only
            // the one running channel thread can start those of the two held ones.
            busy[0]->waitFor = [&] {
                for (unsigned i = 1; i < 4; ++i)
                    if (busy[i]->started.load() == WarmUpBlocks)
                        return false;
                return true;
            };
            Pair main(128);
            mixer->render(main.pair(), nullptr, none, none, none, none, 128);
            EXPECT_FLOAT_EQ(main.left[7], channelSum(4, 0, frame + 7));
            for (unsigned i = 1; i < 4; ++i) {
                EXPECT_EQ(busy[i]->started.load(), WarmUpBlocks + 1) << i;
                EXPECT_NE(busy[i]->thread.load(), std::this_thread::get_id()) << "channel " << i;
            }
        }
    }
    vey::Thread::setThreadInitializer(previous);
}

TEST(MixerTest, HandOversOfChannelsOfEveryWeightMixAsTheSerialMixerDoes)
{
    // Channels whose cost changes from block to block go to their threads, come back, are
    // taken by the audio thread when their thread is late and so on: the mix stays the serial
    // one, to the bit, in both threaded variants.
    const ChannelPair none{nullptr, nullptr};
    std::mt19937 random(11);
    std::vector<int64_t> costs(4 * 400);
    for (int64_t& c : costs)
        c = random() % 3 == 0 ? int64_t(random() % 400000) : 0;
    auto mixer = [&](Mixer::Variant variant) {
        auto m = vey::makeRefcounted<Mixer>(4);
        m->setSampleRate(44100.0);
        m->setVariant(variant);
        for (unsigned i = 0; i < 4; ++i) {
            auto block = std::make_shared<int>(0);
            m->channel(i).setNode(
                vey::makeRefcounted<BusyNode>(
                    float(i + 1), [&costs, block, i] { return costs[size_t((*block)++ % 400) * 4 + i]; })
                    .get(),
                0);
        }
        return m;
    };
    auto serial = mixerWithTones(4);
    auto threaded = mixer(Mixer::InternalThreaded);
    auto external = mixer(Mixer::ExternalThreaded);
    for (int block = 0; block < 400; ++block) {
        Pair a(128), b(128);
        serial->render(a.pair(), nullptr, none, none, none, none, 128);
        threaded->render(b.pair(), nullptr, none, none, none, none, 128);
        ASSERT_EQ(a.left, b.left) << block;
        ASSERT_EQ(a.right, b.right) << block;
        std::vector<Pair> pairs(4, Pair(128));
        std::vector<ChannelPair> outputs;
        for (Pair& p : pairs)
            outputs.push_back(p.pair());
        external->render(none, outputs.data(), none, none, none, none, 128);
        for (unsigned i = 0; i < 4; ++i)
            ASSERT_FLOAT_EQ(pairs[i].left[5], ToneNode::tone(float(i + 1), 0, block * 128 + 5))
                << block << " " << i;
    }
}

namespace {

// In a child process started with real-time scheduling on or off: 30 blocks at least handed
// over from a thread at real-time priority 20; 0 when the channel thread took that priority (on)
// or kept its own (off).
int channelThreadPriorityAfterBlocks(bool realtime)
{
    if (vey::realtimeEnabled() != realtime)
        return 2;
    const ChannelPair none{nullptr, nullptr};
    auto mixer = vey::makeRefcounted<Mixer>(2);
    mixer->setSampleRate(44100.0);
    mixer->setVariant(Mixer::InternalThreaded);
    auto busy = vey::makeRefcounted<BusyNode>(2.0f, [] { return int64_t(2000000); });
    mixer->channel(1).setNode(busy.get(), 0);
    const auto scheduling = [&] {
        int policy = -1;
        sched_param param{};
        pthread_getschedparam(mixer->channelThread(0)->nativeHandle(), &policy, &param);
        return std::make_pair(policy, param.sched_priority);
    };
    // The channel thread takes the priority when it next wakes for a block, which a pinned thread
    // on a busy machine may do only after many: the audio thread goes on handing blocks (at a
    // card's pace) until the check has seen what it waits for, as a player's audio thread lives
    // on, and the channel thread never asks a thread that has ended.
    std::atomic<bool> seen{false};
    std::thread audio([&] {
        sched_param param{};
        param.sched_priority = 20;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        for (int block = 0; block < 30 || !seen.load(); ++block) {
            Pair main(128);
            mixer->render(main.pair(), nullptr, none, none, none, none, 128);
            if (block >= 30)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool took =
        realtime && qm25test::waitUntil([&] { return scheduling() == std::make_pair(int(SCHED_FIFO), 20); },
                                        qm25test::stageDeadline(std::chrono::seconds(60)));
    seen.store(true);
    audio.join();
    if (realtime)
        return took ? 0 : 1;
    return scheduling().first == SCHED_OTHER ? 0 : 1;
}

// The real scheduling calls, in a child process; they need the right to raise a thread. The
// child is a new run of this program that sees QM25_REALTIME as it is when the child starts,
// and reads it once (with whatever thread first asks): each variant is a test of its own, so
// the child never sees the variable change.
void expectChannelThreadPriority(bool realtime)
{
    {
        int refused = 0;
        std::thread probe([&] {
            sched_param param{};
            param.sched_priority = 1;
            refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        });
        probe.join();
        if (refused != 0)
            GTEST_SKIP() << "real-time scheduling is refused here";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray before = qgetenv("QM25_REALTIME");
    qputenv("QM25_REALTIME", realtime ? "1" : "0");
    EXPECT_EXIT(std::exit(channelThreadPriorityAfterBlocks(realtime)), testing::ExitedWithCode(0), "");
    if (before.isNull())
        qunsetenv("QM25_REALTIME");
    else
        qputenv("QM25_REALTIME", before);
}

} // namespace

TEST(MixerTest, ChannelThreadsTakeTheRealTimePriorityOfTheThreadThatHandsThemTheirBlocks)
{
    expectChannelThreadPriority(true);
}

TEST(MixerTest, WithoutRealTimeSchedulingChannelThreadsKeepTheirOwnPriority)
{
    expectChannelThreadPriority(false);
}
