// The sweep effects and the riser on one 512-frame stereo block at 44.1 kHz against its real-time budget
// (11.6 ms), as budget_pct. Goals: the wash under 50 us; all allocate nothing ("allocs/iter" 0).

#include <engine/mixer/ChannelWash.h>
#include <engine/mixer/DualFilterControl.h>
#include <engine/mixer/RiserFXControl.h>
#include <engine/mixer/WashControl.h>

#include "dsp/patch/X7Patch.h"
#include "dsp/units/dj/DJRiser.h"

#include "benchmarks/common/AllocationCount.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int Frames = 512;

// budget_pct: one block's time in per cent of its real-time length (the library prints the
// inverted rate with a spurious "s").
void reportBudget(benchmark::State& state)
{
    state.counters["budget_pct"] =
        benchmark::Counter(double(state.iterations()) * (Frames / 44100.0) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Block
{
    Block() : left(Frames), right(Frames)
    {
        for (int i = 0; i < Frames; ++i)
            left[size_t(i)] = right[size_t(i)] = 0.3f * std::sin(0.0627f * float(i));
        io[0] = left.data();
        io[1] = right.data();
    }
    std::vector<float> left, right;
    float* io[2];
};

void BM_WashBlock(benchmark::State& state)
{
    auto wash = vey::makeRefcounted<ChannelWash>();
    wash->setTargets(WashControl::targetsFor(state.range(0) / 100.0f));
    Block block;
    wash->process(2, block.io, 2, block.io, Frames, nullptr, nullptr);
    const long before = bench::allocations();
    for (auto _ : state) {
        wash->process(2, block.io, 2, block.io, Frames, nullptr, nullptr);
        benchmark::DoNotOptimize(block.left[0]);
    }
    bench::allocationsPerIteration(state, before);
    reportBudget(state);
}
// Neutral (still recording) and deep.
BENCHMARK(BM_WashBlock)->Arg(50)->Arg(95);

void BM_DualFilterBlock(benchmark::State& state)
{
    auto filter = vey::makeRefcounted<ChannelDualFilter>();
    ChannelDualFilter::Settings s;
    s.wet = 1.0f;
    s.lowPass = true;
    s.lowPassCutoff = DualFilterControl::CutoffTable[60];
    filter->setSettings(s);
    Block block;
    filter->process(2, block.io, 2, block.io, Frames, nullptr, nullptr);
    bool side = false;
    const long before = bench::allocations();
    for (auto _ : state) {
        // A knob moving across the centre every block: the crossfading step included.
        s.lowPass = side = !side;
        filter->setSettings(s);
        filter->process(2, block.io, 2, block.io, Frames, nullptr, nullptr);
        benchmark::DoNotOptimize(block.left[0]);
    }
    bench::allocationsPerIteration(state, before);
    reportBudget(state);
}
BENCHMARK(BM_DualFilterBlock);

// The riser on the main chain while it rises: its instance renders and is added over the mix.
void BM_RiserNodeBlock(benchmark::State& state)
{
    auto instance = vey::makeRefcounted<RiserFXDSP>();
    auto node = vey::makeRefcounted<RiserFXNode>(instance);
    X7Patch* patch = instance->loadPatch(DJRiser::PatchXml, int(std::strlen(DJRiser::PatchXml)));
    if (!patch) {
        state.SkipWithError("the riser patch did not load");
        return;
    }
    instance->addPatch(patch);
    patch->commitPendingParts();
    auto* riser = dynamic_cast<DJRiser*>(patch->partUnit(0));
    const uint8_t note[4] = {0x90, 48, 127, 0};
    if (riser)
        riser->midiEvent(note);
    Block block;
    node->process(2, block.io, 2, block.io, Frames, nullptr, nullptr);
    const long before = bench::allocations();
    for (auto _ : state) {
        node->process(2, block.io, 2, block.io, Frames, nullptr, nullptr);
        benchmark::DoNotOptimize(block.left[0]);
    }
    bench::allocationsPerIteration(state, before);
    reportBudget(state);
}
BENCHMARK(BM_RiserNodeBlock);

} // namespace
