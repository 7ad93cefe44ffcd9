// Deck audio reading: the per-block direct path, beat-grid bisection, decoding of
// one-second blocks and time-stretched playback. budget_pct is the time of one call in
// per cent of the real-time length of the audio it renders (or of the goal named).
#include "benchmarks/common/AllocationCount.h"
#include "engine/tests/fixtures/AudioFixtures.h"

#include <engine/audiofile/BeatGrid.h>
#include <engine/audiofile/veyAudioFormatReader.h>
#include <engine/deck/track/BeatAudioReader.h>
#include <engine/deck/track/DirectAccessSource.h>
#include <engine/deck/track/ElastiqueFader.h>
#include <engine/deck/track/SampleProviders.h>

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double Rate = 44100.0;
constexpr int Block = 512;

void reportBudget(benchmark::State& state, double seconds)
{
    state.counters["budget_pct"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * seconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Files
{
    Files()
    {
        fixtures::writeFlac(dir.path() + "/t.flac", 2, 20 * 44100);
        fixtures::writeWithFfmpeg(dir.path() + "/t.mp3", "mp3", "libmp3lame", 2, 20 * 44100);
    }
    QString flac() const { return dir.path() + "/t.flac"; }
    QString mp3() const { return dir.path() + "/t.mp3"; }
    QTemporaryDir dir;
};

Files& files()
{
    static Files f;
    return f;
}

// Four decks, each reading 512 frames per block on the direct (unstretched) path.
void BM_ReadAtBeatFourDecks(benchmark::State& state)
{
    veyFileFormats formats;
    std::vector<std::unique_ptr<DeckDirectAccessSource>> sources;
    std::vector<std::unique_ptr<BeatAudioReader>> readers;
    auto grid = BeatGrid::create(Rate, 20 * Rate, 0.0, true, 0.0);
    for (int d = 0; d < 4; ++d) {
        sources.push_back(
            std::make_unique<DeckDirectAccessSource>(createAudioReader(formats, files().flac())));
        for (int s = 0; s < 4; ++s) {
            while (!sources.back()->canPlayAt(s * 44100 + 10))
                QThread::msleep(1);
        }
        readers.push_back(std::make_unique<BeatAudioReader>(sources.back().get(), false, grid));
        readers.back()->setSampleRate(Rate);
        readers.back()->setMuted(false);
    }
    const double beatsPerFrame = 1.0 / 22050.0 * 1.03;
    double beat = 0.0;
    float out[2];
    for (auto _ : state) {
        for (auto& r : readers) {
            double b = beat;
            for (int i = 0; i < Block; ++i) {
                r->readAtBeat(b, 2, out);
                b += beatsPerFrame;
            }
            benchmark::DoNotOptimize(out[0]);
        }
        beat += Block * beatsPerFrame;
        if (beat > 6.0) // stay inside the decoded seconds
            beat = 0.0;
    }
    reportBudget(state, Block / Rate);
}
BENCHMARK(BM_ReadAtBeatFourDecks);

void BM_AnchorBisection(benchmark::State& state)
{
    BeatAnchorCollection::Anchors anchors;
    double position = 0.0;
    for (int i = 0; i < 1000; ++i) {
        anchors.push_back({position, int64_t(i) * 4, i == 999 ? 0u : 4u, 0});
        position += 4 * (21000.0 + (i % 7) * 150.0);
    }
    BeatGrid grid(anchors, Rate, position);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> beats(0.0, 3995.0);
    std::vector<double> queries(4096);
    for (double& q : queries)
        q = beats(random);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(grid.anchors.samplePositionOfBeat(queries[i++ & 4095]));
    }
}
BENCHMARK(BM_AnchorBisection);

// One second of audio decoded sequentially; the goal is 5 ms per block.
void decodeBlocks(benchmark::State& state, const QString& path)
{
    veyFileFormats formats;
    auto reader = createAudioReader(formats, path);
    std::vector<float> l(44100), r(44100);
    float* two[] = {l.data(), r.data()};
    uint64_t at = 0;
    for (auto _ : state) {
        if (reader->readStereo(two, at, 44100) < 44100)
            at = 0;
        else
            at += 44100;
    }
    reportBudget(state, 0.005);
}
void BM_DecodeFlacBlock(benchmark::State& state)
{
    decodeBlocks(state, files().flac());
}
void BM_DecodeMp3Block(benchmark::State& state)
{
    decodeBlocks(state, files().mp3());
}
BENCHMARK(BM_DecodeFlacBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3Block)->Unit(benchmark::kMillisecond);

// A seek to a random second and one block; the goal is 20 ms.
void seekBlocks(benchmark::State& state, const QString& path)
{
    veyFileFormats formats;
    auto reader = createAudioReader(formats, path);
    std::vector<float> l(44100), r(44100);
    float* two[] = {l.data(), r.data()};
    std::mt19937 random(3);
    std::uniform_int_distribution<int> second(0, 18);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader->readStereo(two, uint64_t(second(random)) * 44100 + 123, 44100));
    reportBudget(state, 0.020);
}
void BM_SeekAndBlockFlac(benchmark::State& state)
{
    seekBlocks(state, files().flac());
}
void BM_SeekAndBlockMp3(benchmark::State& state)
{
    seekBlocks(state, files().mp3());
}
BENCHMARK(BM_SeekAndBlockFlac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekAndBlockMp3)->Unit(benchmark::kMillisecond);

class SineProvider : public ElastiqueSampleProvider
{
public:
    static float at(double p) { return float(0.5 * std::sin(2.0 * M_PI * 440.0 * p / Rate)); }
    void readFrames(float** channels, int channelCount, int64_t first, int count) override
    {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channelCount; ++c)
                channels[c][i] = at(double(first + i));
    }
    int readFrameAt(int64_t frame, int n, float* out) override
    {
        for (int c = 0; c < n; ++c)
            out[c] = at(double(frame));
        return 1;
    }
    void readInterpolated(int n, float* out, double p) override
    {
        for (int c = 0; c < n; ++c)
            out[c] = at(p);
    }
    double sampleRate() override { return Rate; }
    double lengthInFrames() override { return 1e12; }
    void prefetch(double) override {}
    bool hasSource() override { return true; }
    int numChannels() override { return 2; }
    void setDirection(int, double) override {}
    double forwardPosition(double p) override { return p; }
};

// The key-locked deck's stretcher (the fader over Rubber Band) at a speed of arg / 100, in
// 512-frame callbacks: the mean against the budget, and the worst single callback, since
// Rubber Band does a whole fed block's work in one call.
void BM_StretchedBlock(benchmark::State& state)
{
    const double speed = double(state.range(0)) / 100.0;
    SineProvider provider;
    ElastiqueFader fader(&provider, 2);
    fader.setSampleRate(Rate);
    fader.requestedRatio = speed;
    fader.stretchedRequested = true;
    double x = 1000.0;
    float out[2];
    for (int i = 0; i < 44100; ++i) {
        fader.read(x, 2, out);
        x += speed;
    }
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Block; ++i) {
            fader.read(x, 2, out);
            x += speed;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, took);
        benchmark::DoNotOptimize(out[0]);
    }
    reportBudget(state, Block / Rate);
    state.counters["worst_block_pct"] = worst / (Block / Rate) * 100.0;
}
BENCHMARK(BM_StretchedBlock)->Arg(92)->Arg(105)->Arg(150);

// The 512-frame callback in which a key-locked deck at a speed of arg / 100 jumps: the stretcher
// restarts and is fed the input its first output needs, against the block's budget; the
// callbacks after it (the next feeds) are in BM_StretchedBlock.
void BM_StretchedJump(benchmark::State& state)
{
    const double speed = double(state.range(0)) / 100.0;
    SineProvider provider;
    ElastiqueFader fader(&provider, 2);
    fader.setSampleRate(Rate);
    fader.requestedRatio = speed;
    fader.stretchedRequested = true;
    double x = 1000.0;
    float out[2];
    for (int i = 0; i < 4410; ++i) {
        fader.read(x, 2, out);
        x += speed;
    }
    double worst = 0.0;
    long heapCalls = 0;
    for (auto _ : state) {
        x += 100000.0;
        fader.restartRequested = true;
        const long heapBefore = bench::heapCalls();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Block; ++i) {
            fader.read(x, 2, out);
            x += speed;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heapCalls += bench::heapCalls() - heapBefore;
        worst = std::max(worst, took);
        benchmark::DoNotOptimize(out[0]);
        state.PauseTiming();
        // Play out the restart's crossfade so that the next jump starts from steady playback.
        for (int i = 0; i < 4 * Block; ++i) {
            fader.read(x, 2, out);
            x += speed;
        }
        state.ResumeTiming();
    }
    reportBudget(state, Block / Rate);
    state.counters["worst_block_pct"] = worst / (Block / Rate) * 100.0;
    // On the audio thread: must stay at zero.
    state.counters["heap_calls"] = double(heapCalls);
}
BENCHMARK(BM_StretchedJump)->Arg(50)->Arg(92)->Arg(100)->Arg(200);

// The 512-frame callbacks of a key-locked deck at +6 % whose key goes a semitone up and back
// each iteration: the stretcher restarts with its pitch resampler in or out. The worst callback
// against the budget, and the heap calls made on the way, which must stay at zero.
void BM_StretchedKeyChange(benchmark::State& state)
{
    SineProvider provider;
    ElastiqueFader fader(&provider, 2);
    fader.setSampleRate(Rate);
    fader.requestedRatio = 1.06;
    fader.stretchedRequested = true;
    double x = 1000.0;
    float out[2];
    const auto play = [&](int blocks, double& worst) {
        for (int b = 0; b < blocks; ++b) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < Block; ++i) {
                fader.read(x, 2, out);
                x += 1.06;
            }
            worst = std::max(worst,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    };
    double worst = 0.0, ignored = 0.0;
    play(20, ignored);
    long heapCalls = 0;
    for (auto _ : state) {
        const long heapBefore = bench::heapCalls();
        for (const double pitch : {1.0594631, 1.0}) {
            fader.setPitch(pitch);
            // A key change waits for the next factor update (4096 frames) and its restart.
            play(20, worst);
        }
        heapCalls += bench::heapCalls() - heapBefore;
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["worst_block_pct"] = worst / (Block / Rate) * 100.0;
    state.counters["heap_calls"] = double(heapCalls);
}
BENCHMARK(BM_StretchedKeyChange)->Iterations(20)->Unit(benchmark::kMillisecond);

// Bare Rubber Band on the same tone at the same speed, fed and read 512 frames a callback: what
// the fader's own bookkeeping adds is the difference to BM_StretchedBlock.
void BM_BareRubberBandBlock(benchmark::State& state)
{
    const double speed = double(state.range(0)) / 100.0;
    using RubberBand::RubberBandStretcher;
    // The kit's own set-up while the key is not shifted.
    RubberBandStretcher stretcher(size_t(Rate), 2,
                                  RubberBandStretcher::OptionProcessRealTime |
                                      RubberBandStretcher::OptionPitchHighSpeed |
                                      RubberBandStretcher::OptionEngineFaster);
    stretcher.setMaxProcessSize(2048);
    stretcher.setTimeRatio(1.0 / speed);
    std::vector<float> in(2 * 2048), out(2 * 8192);
    const float* inputs[2] = {in.data(), in.data() + 2048};
    float* outputs[2] = {out.data(), out.data() + 8192};
    double x = 1000.0;
    const auto run = [&] {
        // Feed until a callback's worth of output is there, then take it.
        while (stretcher.available() < Block) {
            const size_t n = std::min<size_t>(std::max<size_t>(stretcher.getSamplesRequired(), 1), 2048);
            for (size_t i = 0; i < n; ++i, x += 1.0)
                in[i] = in[2048 + i] = SineProvider::at(x);
            stretcher.process(inputs, n, false);
        }
        stretcher.retrieve(outputs, Block);
    };
    for (int i = 0; i < 86; ++i)
        run();
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(out[0]);
    }
    reportBudget(state, Block / Rate);
}
BENCHMARK(BM_BareRubberBandBlock)->Arg(92)->Arg(105)->Arg(150);

} // namespace
