// The zone player's render of one 128-frame stereo block at 44.1 kHz, a 48 kHz file resampled
// with the 4-point cubic, against its real-time budget (2.9 ms) as budget_pct. Goal: under
// 10 us (0.34 %); allocates nothing ("allocs/iter" 0).

#include <engine/audiofile/veyAudioFormatReader.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/mixer/ZonePlayer.h>

#include "benchmarks/common/AllocationCount.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// A ZonePlayer is driven through its event manager as far as steady playback, and then single
// blocks are timed. The load event carries a reader that computes its samples, so no file or
// decoder is involved. The order matters: load, wait until the main stream is ready, post
// PlayPause, render one block, dispatch, and only then take the allocation baseline.
constexpr int Frames = 128;

class ToneReader : public veyAudioFormatReader
{
public:
    ToneReader() : veyAudioFormatReader(nullptr) { m_opened = true; }
    bool open() override { return true; }
    // A new reader is a full substitute, since samples are computed from the arguments of each
    // read and no position is kept.
    std::unique_ptr<veyAudioFormatReader> clone() override { return std::make_unique<ToneReader>(); }
    void close() override {}
    unsigned numChannels() override { return 2; }
    unsigned sampleRate() override { return 48000; }
    uint64_t lengthInFrames() override { return 48000ull * 600; }
    unsigned readInterleaved(float* destination, uint64_t start, unsigned count) override
    {
        // A ramp that repeats every 97 values: 0 gives -0.5 and 96 gives about 0.49.
        for (unsigned i = 0; i < count; ++i)
            destination[i] = float((start + i) % 97) / 97.0f - 0.5f;
        return count;
    }
};

void BM_ZonePlayerBlock(benchmark::State& state)
{
    auto events = std::make_shared<EventManager>();
    ZonePlayer player(events);
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(Frames);
    stream.setOutputChannels(2);
    player.setStreamInfo(&stream);
    PlayerEvents::Load load(std::make_unique<ToneReader>());
    events->send(load);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for readiness while yielding the processor, for ten seconds at most.
    while (!player.mainStream().ready() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    events->post(new PlayerEvents::PlayPause);
    std::vector<float> left(Frames), right(Frames);
    float* outs[2] = {left.data(), right.data()};
    player.process(0, nullptr, 2, outs, Frames, nullptr, nullptr);
    events->dispatch();
    const long before = bench::allocations();
    for (auto _ : state) {
        // Each block uses up about 139 file frames (128 * 48000 / 44100).
        player.process(0, nullptr, 2, outs, Frames, nullptr, nullptr);
        benchmark::DoNotOptimize(left[0]);
        // Stay within the decoded start of the file.
        if (player.mainStream().position() > 40000.0)
            player.mainStream().setPosition(0.0);
    }
    bench::allocationsPerIteration(state, before);
    // The inverted rate is measured time divided by one hundredth of the audio time rendered: 10
    // us per block of 2902 us gives 0.34.
    state.counters["budget_pct"] =
        benchmark::Counter(double(state.iterations()) * (Frames / 44100.0) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZonePlayerBlock);

} // namespace
