// From LOAD TO DECK to sound, and from PLAY to sound, through the whole engine with the
// player's own configuration and its threads as they run in the player: a paced audio thread
// renders one period at a time, the main thread takes the load worker's signals as they come
// and runs the engine's idle step every 40 ms. A deck gets a five-minute FLAC; PLAY is pressed
// as soon as the deck says the song is loaded. Goals: load to sound under 1 s, play to sound
// within two periods.

#include "engine/tests/EngineRig.h"

#include "core/statetree/KeyValueTextFile.h"

#include "benchmarks/engine/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned Period = 512;
constexpr double Rate = 44100.0;
// -60 dBFS: the track's first audible samples.
constexpr float Audible = 1e-3f;
constexpr auto IdleInterval = std::chrono::milliseconds(40);

// The device's audio thread: one block every period, on time, into eight channels of which
// the first pair is the main output. Notes the first audible sample once armed.
class PacedAudio
{
public:
    explicit PacedAudio(TesselEngine& engine) : m_engine(engine), m_thread([this] { run(); }) {}
    ~PacedAudio()
    {
        m_stop = true;
        m_thread.join();
    }
    // From the next block on, the first audible frame is recorded.
    void arm()
    {
        m_soundFrame = -1;
        m_armed = true;
    }
    int64_t soundFrame() const { return m_soundFrame.load(); }
    Clock::time_point soundTime() const { return Clock::time_point(Clock::duration(m_soundTime.load())); }
    bool silent() const { return m_silent.load(); }

private:
    void run()
    {
        std::array<std::vector<float>, 8> channels;
        for (auto& c : channels)
            c.assign(Period, 0.0f);
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Period / Rate));
        auto next = Clock::now();
        while (!m_stop.load()) {
            next += period;
            std::this_thread::sleep_until(next);
            float* outputs[8];
            for (size_t c = 0; c < channels.size(); ++c) {
                std::fill(channels[c].begin(), channels[c].end(), 0.0f);
                outputs[c] = channels[c].data();
            }
            const Clock::time_point started = Clock::now();
            const bool armed = m_armed.load();
            m_engine.processBlock({outputs[0], outputs[1]}, outputs, {}, {}, {}, nullptr, nullptr, Period);
            const int64_t first = m_frames.load();
            bool silent = true;
            for (unsigned i = 0; i < Period; ++i) {
                if (std::fabs(outputs[0][i]) < Audible && std::fabs(outputs[1][i]) < Audible)
                    continue;
                silent = false;
                if (armed) {
                    const auto at = started + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(i / Rate));
                    m_soundTime = at.time_since_epoch().count();
                    m_soundFrame = first + i;
                    m_armed = false;
                }
                break;
            }
            m_silent = silent;
            m_frames = first + Period;
        }
    }

    TesselEngine& m_engine;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_silent{true};
    std::atomic<int64_t> m_frames{0};
    std::atomic<int64_t> m_soundFrame{-1};
    std::atomic<Clock::rep> m_soundTime{0};
    std::thread m_thread;
};

struct Player
{
    Player()
        : rig({2, "QM25", {".flac"}, [](StateMap& map) {
                   loadStateTextFile(QStringLiteral(QM25_DEVICE_CONFIGURATION), &map, {});
               }})
    {
    }

    // The main thread for a while: signals as they arrive, the idle step on its timer.
    template <class Done>
    bool runUntil(Done done, std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        const auto end = Clock::now() + deadline;
        while (Clock::now() < end) {
            QCoreApplication::processEvents();
            if (Clock::now() >= nextIdle) {
                rig.engine->idle();
                nextIdle += IdleInterval;
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    bool loaded() { return deckprops::isOn(rig.at(enginetest::EngineRig::deck(0, "Track/SongLoaded"))); }
    void press(const char* name)
    {
        Property* button = rig.at(enginetest::EngineRig::deck(0, name));
        deckprops::setOn(button, true);
        deckprops::setOn(button, false);
    }
    // Paused and unloaded, with the output silent again.
    bool reset()
    {
        if (!audio.silent())
            press("Track/PlayPause");
        if (!runUntil([&] { return audio.silent(); }))
            return false;
        deckprops::setOn(rig.at(enginetest::EngineRig::deck(0, "Track/Unload")), true);
        return runUntil([&] { return !loaded(); });
    }

    enginetest::EngineRig rig;
    PacedAudio audio{*rig.engine};
    Clock::time_point nextIdle = Clock::now();
};

const QString& fiveMinuteFlac()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + "/five-minutes.flac";
        fixtures::writeFlac(path, 2, 5 * 60 * 44100);
    }
    return path;
}

void BM_LoadToDeckToSound(benchmark::State& state)
{
    benchApplication();
    const QString path = fiveMinuteFlac();
    Player player;
    double worst = 0.0, loadWorst = 0.0;
    for (auto _ : state) {
        if (!player.reset()) {
            state.SkipWithError("the deck did not pause and unload");
            return;
        }
        player.audio.arm();
        const Clock::time_point start = Clock::now();
        deckprops::setText(player.rig.at(enginetest::EngineRig::deck(0, "Track/TrackName")), path);
        Clock::time_point loadedAt{};
        const bool sounded = player.runUntil([&] {
            if (loadedAt == Clock::time_point{} && player.loaded()) {
                loadedAt = Clock::now();
                player.press("Track/PlayPause");
            }
            return player.audio.soundFrame() >= 0;
        });
        if (!sounded) {
            state.SkipWithError("no sound within 10 s");
            return;
        }
        const double seconds = std::chrono::duration<double>(player.audio.soundTime() - start).count();
        worst = std::max(worst, seconds);
        loadWorst = std::max(loadWorst, std::chrono::duration<double>(loadedAt - start).count());
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["to_loaded_ms"] = loadWorst * 1000.0;
    state.counters["budget_ratio"] = worst / 1.0;
    state.SetLabel("budget 1 s");
}
BENCHMARK(BM_LoadToDeckToSound)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PlayToSound(benchmark::State& state)
{
    benchApplication();
    const QString path = fiveMinuteFlac();
    Player player;
    deckprops::setText(player.rig.at(enginetest::EngineRig::deck(0, "Track/TrackName")), path);
    if (!player.runUntil([&] { return player.loaded(); })) {
        state.SkipWithError("the track did not load");
        return;
    }
    // Presses land anywhere in a period, as a finger's do.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> phase(0, int(Period / Rate * 1e6));
    double worst = 0.0;
    for (auto _ : state) {
        if (!player.audio.silent())
            player.press("Track/PlayPause");
        if (!player.runUntil([&] { return player.audio.silent(); })) {
            state.SkipWithError("the deck did not pause");
            return;
        }
        player.runUntil([] { return false; }, std::chrono::milliseconds(30));
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
        player.audio.arm();
        const Clock::time_point start = Clock::now();
        player.press("Track/PlayPause");
        if (!player.runUntil([&] { return player.audio.soundFrame() >= 0; })) {
            state.SkipWithError("no sound within 10 s");
            return;
        }
        // In frames of the output from the touch to the first audible one.
        const double seconds = std::chrono::duration<double>(player.audio.soundTime() - start).count();
        worst = std::max(worst, seconds * Rate);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_frames"] = worst;
    state.counters["budget_ratio"] = worst / (2.0 * Period);
    state.SetLabel("budget two periods of 512 frames");
}
BENCHMARK(BM_PlayToSound)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
