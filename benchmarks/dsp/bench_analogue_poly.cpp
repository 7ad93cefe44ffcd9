// The polyphonic analogue synthesiser against its real-time budget: seven held voices with
// doubling and Quad on both oscillators, 128-frame blocks at 44.1 kHz (2.9 ms). "of_budget" is
// the share of the block's time the render takes (goal: under 0.15); "allocs/iter" the heap
// use per block (goal: 0), notes started and let go included.

#include "benchmarks/common/AllocationCount.h"
#include "benchmarks/dsp/PoolSynthHost.h"

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/instruments/AnaloguePoly.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 128;
constexpr double kRate = 44100.0;

using Host = PoolSynthHost<kFrames>;

void budget(benchmark::State& state)
{
    state.counters["of_budget"] =
        benchmark::Counter(double(state.iterations()) * kFrames / kRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void heavy(AnaloguePoly& synth)
{
    synth.setParameterValue(9, 1.0f);  // doubling
    synth.setParameterValue(16, 1.0f); // Quad on both oscillators
    synth.setParameterValue(22, 1.0f);
    synth.setParameterValue(33, 0.8f); // saturation with its extra path
    synth.setParameterValue(62, 0.7f); // amp shape
}

} // namespace

static void BM_AnaloguePoly7VoicesQuadDoubling(benchmark::State& state)
{
    Host host;
    AnaloguePoly synth(nullptr, &host.stream);
    synth.attachToPatch(&host.patch);
    heavy(synth);
    for (int n = 0; n < 7; ++n)
        host.send(synth, 0x10, uint8_t(48 + 5 * n), 100);
    host.block(synth);
    const long before = bench::allocations();
    for (auto _ : state)
        host.block(synth);
    bench::allocationsPerIteration(state, before);
    budget(state);
}
BENCHMARK(BM_AnaloguePoly7VoicesQuadDoubling)->Unit(benchmark::kMicrosecond);

// A note started and one let go every block: voice start clears the doubling delay and takes
// nothing from the heap.
static void BM_AnaloguePolyNoteEveryBlock(benchmark::State& state)
{
    Host host;
    AnaloguePoly synth(nullptr, &host.stream);
    synth.attachToPatch(&host.patch);
    heavy(synth);
    const long before = bench::allocations();
    int note = 40;
    for (auto _ : state) {
        host.send(synth, 0x10, uint8_t(note), 100);
        host.send(synth, 0x80, uint8_t(note == 40 ? 90 : note - 1), 0);
        note = note == 90 ? 40 : note + 1;
        host.block(synth);
    }
    bench::allocationsPerIteration(state, before);
    budget(state);
}
BENCHMARK(BM_AnaloguePolyNoteEveryBlock)->Unit(benchmark::kMicrosecond);
