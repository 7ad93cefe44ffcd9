// Every registered unit type rendering one block inside a patch (heap use must stay at zero),
// and building the default drum-deck patch, as the screen does when a DJ opens the deck.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Patch.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 128;
constexpr float kRate = 48000.0f;
constexpr double kBlockBudget = kFrames / static_cast<double>(kRate); // seconds
constexpr int kChannels = 8;

struct Released
{
    void operator()(wzDSP* d) const { d->release(); }
};

// One block of every type in turn; the counters give heap calls per pass (all types) and the
// share of one block's real-time budget that a pass takes.
void BM_ProcessEveryRegisteredUnit(benchmark::State& state)
{
    wzStreamInfo info;
    info.setSampleRate(kRate);
    info.setBlockSize(kFrames);
    info.setTempo(120.0);
    X7Patch patch;
    std::vector<std::unique_ptr<wzDSP, Released>> units;
    X7UnitRegistry& registry = X7UnitRegistry::instance();
    for (int i = 0; i < registry.count(); ++i)
        if (wzDSP* unit = x7CreateUnit(registry.at(i)->name, &patch, &info))
            units.emplace_back(unit);
    std::vector<std::vector<float>> buffers(kChannels, std::vector<float>(kFrames, 0.0f));
    float* channels[kChannels];
    for (int c = 0; c < kChannels; ++c)
        channels[c] = buffers[size_t(c)].data();
    auto pass = [&] {
        for (auto& unit : units) {
            for (auto& b : buffers)
                std::fill(b.begin(), b.end(), 0.0f);
            buffers[0][0] = buffers[1][0] = 0.5f;
            int flags = 0;
            unit->process(channels, channels, kFrames, &flags, 0);
        }
    };
    for (int warm = 0; warm < 4; ++warm)
        pass(); // first blocks may settle lazily built state off the measured path
    const long before = bench::allocations();
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(buffers[0][1]);
    }
    bench::allocationsPerIteration(state, before);
    state.counters["units"] = static_cast<double>(units.size());
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessEveryRegisteredUnit)->Unit(benchmark::kMicrosecond);

// The default drum deck: its sequencer and its drum module in one patch (goal: under 50 ms; the
// "of_goal" counter is the share of it).
void BM_CreateDrumDeckPatch(benchmark::State& state)
{
    wzStreamInfo info;
    info.setSampleRate(kRate);
    info.setBlockSize(kFrames);
    X7Instance instance(nullptr, &info);
    instance.setStreamInfo(&info);
    const std::string doc = "<X7Patch><X7Part Type=\"BPCSequencer\" Name=\"Seq\"/>"
                            "<X7Part Type=\"DrumModule\" Name=\"Drums\"/></X7Patch>";
    for (auto _ : state) {
        X7Patch* patch = instance.loadPatch(doc.data(), static_cast<int>(doc.size()));
        benchmark::DoNotOptimize(patch);
        if (patch)
            patch->release();
    }
    state.counters["of_goal"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.050,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateDrumDeckPatch)->Unit(benchmark::kMillisecond);

} // namespace
