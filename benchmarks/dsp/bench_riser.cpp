// The riser effect and the sampler's bus filters, as shares of the 1024-frame block budget at
// 44.1 kHz (23.2 ms), with the heap allocations per block: one riser rising (goal under
// 0.7 ms), alone and as the built-in riser patch's part with its delay and reverb, and four
// bus filters with their knobs away from the centre and moving.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/patch/X7Patch.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/dj/DJDualFilter.h"
#include "dsp/units/dj/DJRiser.h"
#include "dsp/units/dj/RiserSynth.h"

#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Frames = 1024;
constexpr double kBlockBudget = Frames / 44100.0;

void budgetShare(benchmark::State& state)
{
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RiserOnePad(benchmark::State& state)
{
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(Frames);
    stream.setTempo(128.0);
    auto patch = std::make_unique<X7Patch>(nullptr, &stream);
    patch->setChunk(x7Tag("chnk"), DJRiser::PatchXml, int(std::strlen(DJRiser::PatchXml)));
    patch->setStreamInfo(&stream);
    patch->commitPendingParts();
    auto* riser = dynamic_cast<DJRiser*>(patch->partUnit(0));
    if (!riser) {
        state.SkipWithError("no riser");
        return;
    }
    // 16 bars: the riser keeps rising for the whole run.
    riser->setParameterValue(DJRiser::Speed11, 0.0f);
    const uint8_t press[4] = {0x90, 48, 127, 0};
    riser->midiEvent(press);
    std::vector<float> left(Frames), right(Frames);
    float* outputs[2] = {left.data(), right.data()};
    const long before = bench::allocations();
    for (auto _ : state) {
        int flags = 7;
        riser->process(nullptr, outputs, Frames, &flags, 0);
        stream.advance(Frames);
        benchmark::DoNotOptimize(left.data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_RiserOnePad);

// The riser synthesiser alone (its two voices and its drop), without the part's delay and
// reverb returns.
void BM_RiserSynthRising(benchmark::State& state)
{
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(Frames);
    stream.setTempo(128.0);
    RiserSynth synth(nullptr, &stream);
    synth.setStreamInfo(&stream);
    const uint8_t press[4] = {0x90, 24, 127, 0};
    synth.midiEvent(press);
    std::vector<float> left(Frames), right(Frames);
    float* outputs[2] = {left.data(), right.data()};
    const long before = bench::allocations();
    for (auto _ : state) {
        int flags = 7;
        synth.process(outputs, outputs, Frames, &flags, 0);
        stream.advance(Frames);
        benchmark::DoNotOptimize(left.data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_RiserSynthRising);

void BM_FourActiveBusFilters(benchmark::State& state)
{
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(Frames);
    std::vector<std::unique_ptr<DJDualFilter>> buses;
    for (int b = 0; b < 4; ++b) {
        buses.push_back(std::make_unique<DJDualFilter>(nullptr, &stream));
        buses.back()->setStreamInfo(&stream);
    }
    std::vector<float> left(Frames), right(Frames);
    for (int i = 0; i < Frames; ++i)
        left[i] = right[i] = 0.3f * std::sin(0.05f * float(i));
    float* outputs[2] = {left.data(), right.data()};
    const long before = bench::allocations();
    int block = 0;
    for (auto _ : state) {
        // Knobs sweep both sides of the centre, so every bus keeps smoothing a moving cutoff.
        for (int b = 0; b < 4; ++b) {
            const float x = 0.5f + 0.45f * std::sin(0.01f * float(block + 40 * b));
            buses[b]->setParameterValue(DJDualFilter::Cutoff, x);
            int flags = 0;
            buses[b]->process(nullptr, outputs, Frames, &flags, 0);
        }
        ++block;
        benchmark::DoNotOptimize(left.data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_FourActiveBusFilters);

} // namespace
