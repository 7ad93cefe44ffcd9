// The whole engine block step with one, two or four playing decks, as a set is played: each deck its own
// five-minute FLAC at +6 %, the full mixer, 128-frame blocks paced like a sound card on an audio
// thread of their own, the main thread taking signals and running the idle step every 40 ms.
// Reported per run of 6 000 blocks (20 000 for the long key-lock run), as shares of the block's
// 2.9 ms budget: the mean and the 99th percentile of the wall time of a block step, and the
// audio thread's own CPU time (over the run, and per block: its p99, maximum and the blocks
// over the budget on CPU time alone); and
// the heap calls made on the audio path (the audio thread and the mixer's channel threads)
// while the decks play, which must stay at zero. Goals: key lock off, mean 2 % and p99 10 %;
// key lock on all four, mean 25 % and p99 under the budget. A third run holds the same set
// loaded and paused, for what the blocks cost before any deck reads; a fourth paces key lock off
// by spinning instead of sleeping, for the block's own work on a core that stays awake, and a
// fifth holds the paused set spinning.

#include "benchmarks/common/AllocationCount.h"
#include "engine/tests/EngineRig.h"

#include <engine/deck/track/BeatAudioReader.h>
#include <engine/deck/track/ElastiqueFader.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/mixer/Mixer.h>

#include "core/statetree/KeyValueTextFile.h"
#include "core/thread/Thread.h"

#include "benchmarks/engine/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned Period = 128;
constexpr double Rate = 44100.0;
constexpr int MostDecks = 4;
constexpr int TrackSeconds = 300;
constexpr double BudgetUs = Period / Rate * 1e6;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Marks the mixer's channel threads as they start, so that their heap calls count with the
// audio thread's.
class MarkChannelThreads : public vey::Thread::ThreadInitializer
{
public:
    void threadStarted(int kind) override
    {
        if (kind == MixerChannelThread::Kind)
            bench::markRealtimeThread();
    }
    void threadFinished(int) override {}
};

// Music-like enough for the stretcher: two tones and a decaying click on every beat, different
// on each deck.
fixtures::Signal deckSignal(int deck)
{
    const double bpm = 120.0 + 2.0 * deck;
    const double low = 55.0 * (deck + 2), high = 440.0 + 37.0 * deck;
    return [=](int channel, int64_t frame) -> int16_t {
        const double t = double(frame) / Rate;
        const double beat = 60.0 / bpm;
        const double since = std::fmod(t, beat);
        double v = 0.3 * std::sin(2.0 * M_PI * low * t) + 0.15 * std::sin(2.0 * M_PI * high * t + channel);
        v += 0.4 * std::exp(-since / 0.01) * std::sin(2.0 * M_PI * 1800.0 * since);
        return int16_t(std::lround(20000.0 * std::clamp(v, -1.0, 1.0)));
    };
}

const std::vector<QString>& trackFiles()
{
    static QTemporaryDir dir;
    static std::vector<QString> paths;
    if (paths.empty())
        for (int d = 0; d < MostDecks; ++d) {
            paths.push_back(dir.path() + QStringLiteral("/deck%1.flac").arg(d + 1));
            fixtures::writeFlac(paths.back(), 2, TrackSeconds * int(Rate), deckSignal(d), {});
        }
    return paths;
}

// The device's audio thread: a block every period, on time, raised and pinned as the device
// raises its own unless QM25_REALTIME=0.
class PacedAudio
{
public:
    struct Figures
    {
        std::vector<double> wallUs;
        // The audio thread's own CPU time in each timed block, beside its wall time: a block
        // late on the wall but not on the CPU waited for the core, not for its work.
        std::vector<double> cpuUs;
        // The longest render of a channel job on a channel thread in each timed block (0 when the
        // audio thread rendered them all): a late block whose channel job alone took the budget
        // was late for its work, not for a thread that did not run.
        std::vector<double> channelUs;
        double cpuSeconds = 0.0;
        double wallSeconds = 0.0;
        long heapCalls = 0;
    };

    explicit PacedAudio(TesselEngine& engine) : m_engine(engine), m_thread([this] { run(); }) {}
    // Waits for each period by spinning instead of sleeping: the same blocks at the same times on
    // a core that never idles, to set against the sleeping figure; the difference is what
    // waking the thread each period costs on this machine (cold caches, the core's idle exit).
    void setSpinning(bool on) { m_spinning.store(on); }
    ~PacedAudio()
    {
        m_stop = true;
        m_thread.join();
    }
    // The next `blocks` blocks are timed; done() turns true after them.
    void measure(int blocks)
    {
        m_figures.wallUs.clear();
        m_figures.wallUs.reserve(size_t(blocks));
        m_figures.cpuUs.clear();
        m_figures.cpuUs.reserve(size_t(blocks));
        m_figures.channelUs.clear();
        m_figures.channelUs.reserve(size_t(blocks));
        m_toMeasure.store(blocks);
    }
    bool done() const { return m_toMeasure.load() == 0 && m_measuring.load() == false; }
    const Figures& figures() const { return m_figures; }

private:
    void run()
    {
        if (vey::realtimeEnabled()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(3, &set);
            pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
            sched_param param{};
            param.sched_priority = 49;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        }
        bench::markRealtimeThread();
        std::vector<std::vector<float>> channels(2 * MostDecks, std::vector<float>(Period, 0.0f));
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Period / Rate));
        auto next = Clock::now();
        double cpuStart = 0.0;
        Clock::time_point wallStart;
        long heapStart = 0;
        while (!m_stop.load()) {
            next += period;
            const auto now = Clock::now();
            if (next < now - 4 * period)
                next = now; // behind by more than a ring: restart the clock, as after an xrun
            if (m_spinning.load()) {
                while (Clock::now() < next && !m_stop.load()) {
                }
            } else {
                std::this_thread::sleep_until(next);
            }
            float* outputs[2 * MostDecks];
            for (size_t c = 0; c < channels.size(); ++c) {
                std::fill(channels[c].begin(), channels[c].end(), 0.0f);
                outputs[c] = channels[c].data();
            }
            const bool measuring = m_toMeasure.load() > 0;
            if (measuring && !m_measuring.load()) {
                m_measuring = true;
                cpuStart = threadCpuSeconds();
                wallStart = Clock::now();
                heapStart = bench::realtimeHeapCalls();
            }
            const double cpuStarted = m_measuring.load() ? threadCpuSeconds() : 0.0;
            const auto started = Clock::now();
            const int64_t startedNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
            m_engine.processBlock({outputs[0], outputs[1]}, outputs, {}, {}, {}, nullptr, nullptr, Period);
            const auto ended = Clock::now();
            if (m_measuring.load()) {
                m_figures.cpuUs.push_back((threadCpuSeconds() - cpuStarted) * 1e6);
                double channel = 0.0;
                if (const Mixer* mixer = m_engine.mixer().get())
                    for (unsigned k = 0; k < Mixer::MaxChannels - 1; ++k)
                        if (const MixerChannelThread* thread = mixer->channelThread(k)) {
                            const MixerChannelRenderer& job =
                                const_cast<MixerChannelThread*>(thread)->renderer();
                            if (job.takenAt >= startedNs)
                                channel = std::max(channel, double(job.renderNs) * 1e-3);
                        }
                m_figures.channelUs.push_back(channel);
                m_figures.wallUs.push_back(
                    std::chrono::duration<double, std::micro>(ended - started).count());
                if (m_toMeasure.fetch_sub(1) == 1) {
                    m_figures.cpuSeconds = threadCpuSeconds() - cpuStart;
                    m_figures.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
                    m_figures.heapCalls = bench::realtimeHeapCalls() - heapStart;
                    m_measuring = false;
                }
            }
        }
    }

    TesselEngine& m_engine;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_toMeasure{0};
    std::atomic<bool> m_measuring{false};
    std::atomic<bool> m_spinning{false};
    Figures m_figures;
    std::thread m_thread;
};

// The player's own configuration with every channel stage of the mixer on; `effects` adds the
// channel DJ effect and the sweep's dual filter, both left switched off as a set starts.
void fullMixer(StateMap& map, bool effects)
{
    loadStateTextFile(QStringLiteral(QM25_DEVICE_CONFIGURATION), &map, {});
    for (const char* key : {"Trim", "Equalizer", "SweepFx", "CueChannel", "Meter", "ChannelVolumeControl",
                            "CrossFader", "InternalMixerMode", "Limiter"})
        map.findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString("true"));
    if (effects)
        for (const char* key : {"DJFx", "SweepFx/DualFilter"})
            map.findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString("true"));
    map.findProperty("/Configuration/DefaultBufferSize")->setState(StateValue::makeString("128"));
}

struct FourDeckSet
{
    FourDeckSet(int decks, bool effects)
        : decks(decks), rig({decks, "QM25", {".flac"}, [effects](StateMap& map) { fullMixer(map, effects); }})
    {
    }
    const int decks;

    // The main thread for a while: signals as they arrive, the idle step on its timer.
    template <class Done>
    bool runUntil(Done done, std::chrono::milliseconds deadline = std::chrono::seconds(20))
    {
        const auto end = Clock::now() + deadline;
        while (Clock::now() < end) {
            QCoreApplication::processEvents();
            if (Clock::now() >= nextIdle) {
                rig.engine->idle();
                nextIdle += std::chrono::milliseconds(40);
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }
    Property* deck(int i, const char* name) { return rig.at(enginetest::EngineRig::deck(i, name)); }

    // Loads every deck, sets +6 % (in the 10 % range) and key lock, and plays unless paused.
    bool start(bool keyLock, bool play = true)
    {
        for (int d = 0; d < decks; ++d)
            deckprops::setText(deck(d, "Track/TrackName"), trackFiles()[size_t(d)]);
        if (!runUntil([&] {
                for (int d = 0; d < decks; ++d)
                    if (!deckprops::isOn(deck(d, "Track/SongLoaded")))
                        return false;
                return true;
            }))
            return false;
        // The load's own reactions come first: they restate key lock as the deck had it.
        runUntil([] { return false; }, std::chrono::milliseconds(300));
        for (int d = 0; d < decks; ++d) {
            deckprops::setSelectedIndex(deck(d, "SpeedRange"), 2);
            deckprops::setUnnormalized(deck(d, "Speed"), float(0.5 + 0.06 / 0.2));
            // The first change of key lock after a load is one the deck ignores.
            deckprops::setOn(deck(d, "Track/IgnoreNextKeyLockEvent"), false);
            deckprops::setOn(deck(d, "Track/KeyLock"), !keyLock);
            deckprops::setOn(deck(d, "Track/KeyLock"), keyLock);
            deckprops::setOn(deck(d, "Play"), play);
        }
        // Two seconds of play before the count: the stretchers and the streaming are under way.
        runUntil([] { return false; }, std::chrono::seconds(2));
        for (int d = 0; d < decks; ++d) {
            const auto& fader = rig.track(d).trackDeck()->reader()->timeStretchSource();
            if (!play)
                continue;
            if (!deckprops::isOn(deck(d, "Play")) || !fader || fader->isStretched() != keyLock)
                return false;
        }
        return true;
    }

    enginetest::EngineRig rig;
    PacedAudio audio{*rig.engine};
    Clock::time_point nextIdle = Clock::now();
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    const size_t k = std::min(values.size() - 1, size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(k), values.end());
    return values[k];
}

void BM_EngineBlockFourPlayingDecks(benchmark::State& state)
{
    benchApplication();
    // 0: key lock off, 1: key lock on, 2: the same set loaded and paused, which leaves what
    // every block costs before a deck reads a frame (the mixer's stages, the chains, the
    // controls' block work); 3: key lock off, the audio thread spinning between its blocks;
    // 4: loaded and paused, spinning: the paused blocks' own work with warm caches.
    const bool keyLock = state.range(0) == 1;
    const bool paused = state.range(0) == 2 || state.range(0) == 4;
    const bool spinning = state.range(0) == 3 || state.range(0) == 4;
    const int decks = int(state.range(1));
    const bool effects = state.range(2) != 0;
    const int measuredBlocks = int(state.range(3));
    trackFiles();
    static const bool marked = [] {
        vey::Thread::setThreadInitializer(vey::makeRefcounted<MarkChannelThreads>());
        return true;
    }();
    (void)marked;
    for (auto _ : state) {
        FourDeckSet set(decks, effects);
        if (!set.start(keyLock, !paused)) {
            state.SkipWithError("the decks did not load and play");
            return;
        }
        set.audio.setSpinning(spinning);
        set.audio.measure(measuredBlocks);
        if (!set.runUntil([&] { return set.audio.done(); },
                          std::chrono::seconds(30 + measuredBlocks / 100))) {
            state.SkipWithError("the audio thread did not finish its blocks");
            return;
        }
        const PacedAudio::Figures& f = set.audio.figures();
        double sum = 0.0;
        for (double us : f.wallUs)
            sum += us;
        const double mean = sum / double(f.wallUs.size());
        state.SetIterationTime(mean * 1e-6);
        state.counters["mean_pct"] = mean / BudgetUs * 100.0;
        state.counters["p99_pct"] = percentile(f.wallUs, 0.99) / BudgetUs * 100.0;
        state.counters["max_pct"] = percentile(f.wallUs, 1.0) / BudgetUs * 100.0;
        // Blocks over the budget: each one a dropout on the card.
        state.counters["late_blocks"] =
            double(std::count_if(f.wallUs.begin(), f.wallUs.end(), [](double us) { return us > BudgetUs; }));
        // Blocks whose own work on the audio thread (its CPU time, spinning for a channel thread
        // included) went over the budget: the late blocks the code makes, apart from those a busy
        // machine makes by taking the core away in the middle of a block.
        state.counters["late_blocks_cpu"] =
            double(std::count_if(f.cpuUs.begin(), f.cpuUs.end(), [](double us) { return us > BudgetUs; }));
        // Late blocks in which one channel job on its thread took the budget by itself.
        long lateForChannelWork = 0;
        for (size_t b = 0; b < f.wallUs.size(); ++b)
            if (f.wallUs[b] > BudgetUs && f.channelUs[b] > BudgetUs)
                ++lateForChannelWork;
        state.counters["late_blocks_channel"] = double(lateForChannelWork);
        state.counters["channel_max_pct"] = percentile(f.channelUs, 1.0) / BudgetUs * 100.0;
        state.counters["cpu_p99_pct"] = percentile(f.cpuUs, 0.99) / BudgetUs * 100.0;
        state.counters["cpu_max_pct"] = percentile(f.cpuUs, 1.0) / BudgetUs * 100.0;
        state.counters["cpu_pct"] = f.cpuSeconds / f.wallSeconds * 100.0;
        state.counters["heap_calls"] = double(f.heapCalls);
    }
    const std::string what = paused     ? (spinning ? " loaded, paused, spinning between blocks" : " loaded, paused")
                             : keyLock  ? " playing, key lock on"
                             : spinning ? " playing, key lock off, spinning between blocks"
                                        : " playing, key lock off";
    state.SetLabel(std::to_string(decks) + (decks == 1 ? " deck" : " decks") + what +
                   (effects ? ", DJ effect and dual filter configured (off)" : "") + ", " +
                   std::to_string(measuredBlocks) + " blocks; budget 2902 us");
}
// mode (0 key lock off, 1 key lock on, 2 paused, 3 spinning, 4 paused and spinning), decks, DJ
// effect and dual filter, blocks measured. The long key-lock runs look for the rare late block.
BENCHMARK(BM_EngineBlockFourPlayingDecks)
    ->ArgNames({"mode", "decks", "fx", "blocks"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 4}, {0}, {6000}})
    ->Args({0, 4, 1, 6000})
    ->Args({2, 4, 1, 6000})
    ->Args({4, 4, 0, 6000})
    ->Args({1, 4, 0, 20000})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

} // namespace
