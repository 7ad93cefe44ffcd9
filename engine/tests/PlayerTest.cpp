// The preview and zone players driven by the events their controllers post and send, rendered
// block by block as the mixer's chains render them.

#include <engine/audiofile/veyAudioFormatReader.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/mixer/SimplePlayer.h>
#include <engine/mixer/ZonePlayer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int Frames = 512;

// Held readers make the decoder wait until the test lets them go.
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait_for(lock, std::chrono::seconds(10), [this] { return !held; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        opened.notify_all();
    }
};

// A stereo file whose frame f reads as (1 + f / 1000, -(1 + f / 1000)): never silent, and
// every sample tells where it came from.
class RampReader : public veyAudioFormatReader
{
public:
    RampReader(uint64_t frames, unsigned rate, std::shared_ptr<Gate> gate = {})
        : veyAudioFormatReader(nullptr), m_frames(frames), m_rate(rate), m_gate(std::move(gate))
    {
        m_opened = true;
    }
    bool open() override { return true; }
    std::unique_ptr<veyAudioFormatReader> clone() override
    {
        return std::make_unique<RampReader>(m_frames, m_rate, m_gate);
    }
    void close() override {}
    unsigned numChannels() override { return 2; }
    unsigned sampleRate() override { return m_rate; }
    uint64_t lengthInFrames() override { return m_frames; }
    unsigned readInterleaved(float* destination, uint64_t startSample, unsigned numSamples) override
    {
        if (m_gate)
            m_gate->wait();
        unsigned n = 0;
        for (; n < numSamples && (startSample + n) / 2 < m_frames; ++n) {
            const float v = 1.0f + float((startSample + n) / 2) / 1000.0f;
            destination[n] = (startSample + n) % 2 ? -v : v;
        }
        return n;
    }
    static float at(double frame) { return 1.0f + float(frame) / 1000.0f; }

private:
    uint64_t m_frames;
    unsigned m_rate;
    std::shared_ptr<Gate> m_gate;
};

// Records what the player tells its controller, and the answers of the posted events.
struct Listener
{
    void trackEnded(const PlayerEvents::TrackEnded&) { ++ended; }
    void onZoneEnded(const ZonePlayerEvents::TrackEnded&) { ++zoneEnded; }
    void nextTrack(const ZonePlayerEvents::LoadTrackToFade&) { ++nextRequests; }
    void playPause(const PlayerEvents::PlayPause& e) { answers.push_back(e.playing); }
    int ended = 0, zoneEnded = 0, nextRequests = 0;
    std::vector<bool> answers;
};

template <class Player> struct PlayerRig
{
    explicit PlayerRig(int blockSize = Frames, int channels = 2)
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(blockSize);
        stream.setOutputChannels(channels);
        player.setStreamInfo(&stream);
        events->subscribe(&listener, &Listener::trackEnded);
        events->subscribe(&listener, &Listener::onZoneEnded);
        events->subscribe(&listener, &Listener::nextTrack);
        events->subscribe(&listener, &Listener::playPause);
    }
    ~PlayerRig()
    {
        events->unsubscribe(&listener, &Listener::trackEnded);
        events->unsubscribe(&listener, &Listener::onZoneEnded);
        events->unsubscribe(&listener, &Listener::nextTrack);
        events->unsubscribe(&listener, &Listener::playPause);
    }
    void load(uint64_t frames, unsigned rate = 44100, std::shared_ptr<Gate> gate = {})
    {
        PlayerEvents::Load event(std::make_unique<RampReader>(frames, rate, std::move(gate)));
        events->send(event);
    }
    // Waits until the decoder has the data at the play position.
    bool ready(PlayerStream& s)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!s.ready()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    // One block as the chain renders it, then the idle step's event pass. Returns the peak.
    float block(int frames = Frames)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        float* outs[2] = {left.data(), right.data()};
        player.process(0, nullptr, 2, outs, frames, nullptr, nullptr);
        player.processEvents();
        float peak = 0.0f;
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }

    std::shared_ptr<EventManager> events = std::make_shared<EventManager>();
    Player player{events};
    wzStreamInfo stream;
    Listener listener;
    std::vector<float> left, right;
};

} // namespace

TEST(PlayerTest, PlayPausePairsAndDeactivateKeepASilentPlayerSilent)
{
    PlayerRig<SimplePlayer> rig;
    rig.load(44100);
    ASSERT_TRUE(rig.ready(rig.player.mainStream()));
    // Both reach the audio side before the same block: nothing is heard.
    rig.events->post(new PlayerEvents::PlayPause);
    rig.events->post(new PlayerEvents::PlayPause);
    EXPECT_EQ(rig.block(), 0.0f);
    EXPECT_EQ(rig.listener.answers, (std::vector<bool>{true, false}));
    EXPECT_FALSE(rig.player.playing());
    EXPECT_EQ(rig.block(), 0.0f);
    rig.events->post(new PlayerEvents::Deactivate);
    EXPECT_EQ(rig.block(), 0.0f);

    // Play: a ramp over the first block, then the file as it is; stop: a ramp down to silence.
    rig.events->post(new PlayerEvents::PlayPause);
    rig.block();
    EXPECT_EQ(rig.left[0], 0.0f);
    EXPECT_GT(rig.left[Frames - 1], 0.9f * RampReader::at(Frames - 1));
    rig.block();
    EXPECT_FLOAT_EQ(rig.left[0], RampReader::at(Frames));
    EXPECT_FLOAT_EQ(rig.right[10], -RampReader::at(Frames + 10));
    rig.events->post(new PlayerEvents::Deactivate);
    rig.block();
    EXPECT_GT(rig.left[0], 0.9f);
    EXPECT_LT(std::fabs(rig.left[Frames - 1]), 0.01f);
    EXPECT_EQ(rig.block(), 0.0f);
}

TEST(PlayerTest, AFadeInWaitsForTheDataAndTheEndIsToldOnce)
{
    PlayerRig<SimplePlayer> rig;
    auto gate = std::make_shared<Gate>();
    gate->held = true;
    rig.load(3 * Frames, 44100, gate);
    rig.events->post(new PlayerEvents::PlayPause);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rig.block(), 0.0f) << "nothing is decoded yet";
    EXPECT_EQ(rig.player.mainStream().position(), 0.0);
    gate->letGo();
    ASSERT_TRUE(rig.ready(rig.player.mainStream()));
    rig.block();
    EXPECT_EQ(rig.left[0], 0.0f);
    EXPECT_GT(rig.left[Frames - 1], 0.9f);
    // Three blocks of file: the end is reported after the third and never again.
    for (int i = 0; i < 5; ++i)
        rig.block();
    EXPECT_EQ(rig.listener.ended, 1);
    EXPECT_EQ(rig.block(), 0.0f) << "past the end the player reads silence";

    // A new load tells its own end again.
    rig.load(Frames);
    ASSERT_TRUE(rig.ready(rig.player.mainStream()));
    for (int i = 0; i < 3; ++i)
        rig.block();
    EXPECT_EQ(rig.listener.ended, 2);
}

TEST(PlayerTest, OneOutputChannelWritesChannelZeroAndResamplingStaysInsideTheFile)
{
    PlayerRig<SimplePlayer> rig;
    // A 22.05 kHz file played at 44.1 kHz: every other output frame lies between two frames.
    rig.load(300, 22050);
    ASSERT_TRUE(rig.ready(rig.player.mainStream()));
    rig.events->post(new PlayerEvents::PlayPause);
    rig.block();
    std::vector<float> left(Frames, 0.0f), untouched(Frames, 7.0f);
    float* outs[2] = {left.data(), untouched.data()};
    rig.player.process(0, nullptr, 1, outs, Frames, nullptr, nullptr);
    EXPECT_EQ(untouched, std::vector<float>(Frames, 7.0f));
    EXPECT_FLOAT_EQ(left[0], RampReader::at(256));
    EXPECT_NEAR(left[1], RampReader::at(256.5), 1e-5);
    // The first block ended on frame 255.5. At the end the missing neighbours are the last
    // frame: the curve bends a little over it but never reads past the file.
    const float last = RampReader::at(299);
    for (int i = 0; i < 88; ++i) {
        EXPECT_LE(left[size_t(i)], last + 1e-4f) << i;
        EXPECT_GE(left[size_t(i)], RampReader::at(256) - 1e-5f) << i;
    }
    EXPECT_EQ(left[100], 0.0f) << "past the end";
}

TEST(PlayerTest, OnlyALongTrackAsksForTheNextAndTheCrossfadeEnds)
{
    {
        // 30 seconds exactly: no next track, the end is told.
        PlayerRig<ZonePlayer> rig;
        rig.player.setCrossfadeLength(44100 * 5);
        rig.load(30 * 44100);
        ASSERT_TRUE(rig.ready(rig.player.mainStream()));
        rig.events->post(new PlayerEvents::PlayPause);
        rig.block();
        rig.player.mainStream().setPosition(30 * 44100 - 2 * Frames);
        for (int i = 0; i < 4; ++i)
            rig.block();
        EXPECT_EQ(rig.listener.nextRequests, 0);
        EXPECT_EQ(rig.listener.zoneEnded, 1);
    }

    struct Case
    {
        unsigned length;
        unsigned blocks;
    };
    // A crossfade shorter than a block, or of none, still ends after one block.
    const Case cases[] = {{0, 1}, {256, 1}, {4 * Frames, 4}, {4 * Frames + 100, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        PlayerRig<ZonePlayer> rig;
        rig.player.setCrossfadeLength(c.length);
        rig.load(31 * 44100);
        ASSERT_TRUE(rig.ready(rig.player.mainStream()));
        rig.events->post(new PlayerEvents::PlayPause);
        rig.block();
        if (c.length > 0) {
            rig.player.mainStream().setPosition(31 * 44100 - c.length - 2 * Frames);
            for (int i = 0; i < 4 && !rig.listener.nextRequests; ++i)
                rig.block();
            ASSERT_EQ(rig.listener.nextRequests, 1)
                << "asked a crossfade, or at least a block, before the end";
        }

        // The controller's answer: the next track, then the crossfade.
        ZonePlayerEvents::LoadIdleTrack next(std::make_unique<RampReader>(44100 * 60, 44100));
        rig.events->send(next);
        ASSERT_TRUE(rig.ready(rig.player.idleStream()));
        rig.events->post(new ZonePlayerEvents::TriggerCrossfade);
        unsigned blocks = 0;
        do {
            rig.block();
            ++blocks;
        } while (rig.player.crossfading() && blocks < 20);
        EXPECT_EQ(blocks, c.blocks);
        // The new track plays from its start; the old one went idle.
        EXPECT_NEAR(rig.player.mainStream().position(), double(blocks * Frames), 1e-6);
        rig.block();
        EXPECT_FLOAT_EQ(rig.left[0], RampReader::at(blocks * Frames));
        EXPECT_EQ(rig.listener.zoneEnded, 0);
        EXPECT_EQ(rig.listener.nextRequests, c.length > 0 ? 1 : 0) << "once per track";
    }
}

TEST(PlayerTest, ALoadFromAnotherThreadThanTheRenderStartsTheNewFileAtItsStart)
{
    PlayerRig<SimplePlayer> rig;
    rig.load(60 * 44100);
    ASSERT_TRUE(rig.ready(rig.player.mainStream()));
    rig.events->post(new PlayerEvents::PlayPause);
    rig.block();

    // The audio thread renders block after block while the controller's thread loads.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(Frames), right(Frames);
        float* outs[2] = {left.data(), right.data()};
        while (!stop.load()) {
            rig.player.process(0, nullptr, 2, outs, Frames, nullptr, nullptr);
            blocks.fetch_add(1);
        }
    });
    PlayerStream& stream = rig.player.mainStream();
    const double far = 40.0 * 44100.0;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // A seek lands between two blocks; one that lands inside a block is taken back by it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stream.position() < far && std::chrono::steady_clock::now() < deadline)
            stream.setPosition(far);
        ASSERT_GE(stream.position(), far);
        const int64_t before = blocks.load();
        rig.load(uint64_t(50 * 44100 + i));
        const double position = stream.position();
        const int64_t after = blocks.load();
        // Only blocks that ended after the load began can have moved the new file on.
        EXPECT_LE(position, double(after - before + 1) * Frames)
            << "the new file starts where the old one was";
        EXPECT_EQ(stream.length(), 50 * 44100 + i);
    }
    stop.store(true);
    audio.join();
}
