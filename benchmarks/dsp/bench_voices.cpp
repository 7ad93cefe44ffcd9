// The sampler's inner loops against the real-time budget of 1024 frames at 44.1 kHz (23.2 ms):
// the crossfading reader on four heads, a voice taken from a full shared pool, and a block of
// sixteen pads of which one plays.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/units/dj/DJSampler.h"
#include "dsp/units/dj/DJStretcher.h"
#include "dsp/units/voices/SampleReader.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// Each benchmark builds its objects once, reads the allocation count just before the timed loop
// and passes that earlier value to the bench helper afterwards, so set-up allocations stay out of
// the result. The three share no state and can run in any order. DoNotOptimize on the output keeps
// the compiler from dropping work whose result nobody reads.
static void BM_SampleReaderFourHeads1024Stereo(benchmark::State& state)
{
    std::vector<float> data(2 * 44100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin(0.01f * float(i));
    std::vector<float> l(1024), r(1024);
    SampleReader reader;
    reader.start(data.data(), 2, 44100, 40000);
    reader.outGain2 = reader.inGain2 = 0.5f;
    reader.outHead2 = 2000;
    reader.inHead1 = 4000;
    reader.inHead2 = 6000;
    reader.rate = 1e-6f; // a crossfade that never completes inside the run
    const long before = bench::allocations();
    for (auto _ : state) {
        int done = 0;
        while (done < 1024) {
            const int n = reader.render(l.data() + done, r.data() + done, 1024 - done, 1.01f);
            // A return of 0 leaves done where it is, so without this rewind the while loop would
            // spin forever once the reader has ended.
            if (n == 0) {
                reader.phase = -0.5f;
                reader.ended = false;
            }
            done += n;
        }
        benchmark::DoNotOptimize(l.data());
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_SampleReaderFourHeads1024Stereo)->Unit(benchmark::kMicrosecond);

static void BM_AllocateVoiceFullPool(benchmark::State& state)
{
    auto pool = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    patch.pool = pool.get();
    X7VoiceUser a, b;
    a.attachToPatch(&patch);
    b.attachToPatch(&patch);
    // One request per voice in the pool, so that none is left free when b asks. The scores run
    // from 0 to 96 and then start again at 0.
    for (int i = 0; i < X7VoiceManager::Voices; ++i)
        a.allocateVoice(0, nullptr)->stealScore = float(i % 97);
    const long before = bench::allocations();
    for (auto _ : state) {
        X7Voice* v = b.allocateVoice(0, nullptr);
        // The taken voice gets a fixed score inside the 0 to 96 range, so later iterations still
        // choose among comparable values.
        v->stealScore = 50.0f;
        benchmark::DoNotOptimize(v);
    }
    bench::allocationsPerIteration(state, before);
    a.releaseAllVoices();
    b.releaseAllVoices();
}
BENCHMARK(BM_AllocateVoiceFullPool)->Unit(benchmark::kMicrosecond);

static void BM_SamplerBlockSixteenPadsIdle(benchmark::State& state)
{
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(1024);
    DJSampler sampler(nullptr, &stream);
    std::vector<std::unique_ptr<DJStretcher>> pads;
    for (int i = 0; i < DJSampler::Pads; ++i) {
        // The vector owns the pads and the sampler gets raw pointers; these stay valid while the
        // vector grows because only the unique_ptrs move.
        pads.push_back(std::make_unique<DJStretcher>(nullptr, &stream));
        sampler.setPad(i, pads.back().get());
    }
    sampler.setStreamInfo(&stream);
    std::vector<std::vector<float>> out(DJSampler::Channels, std::vector<float>(1024));
    float* o[DJSampler::Channels];
    for (int c = 0; c < DJSampler::Channels; ++c)
        o[c] = out[size_t(c)].data();
    const long before = bench::allocations();
    for (auto _ : state) {
        // Cleared for each block so that nothing written to it carries over.
        int flags = 0;
        sampler.process(nullptr, o, 1024, &flags, 0);
        benchmark::DoNotOptimize(o[0]);
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_SamplerBlockSixteenPadsIdle)->Unit(benchmark::kMicrosecond);
