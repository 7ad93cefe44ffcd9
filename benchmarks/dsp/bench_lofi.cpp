// The lo-fi units on a 128-frame stereo block of noise at 48 kHz: the Decimator plain, with its
// LFO and envelope moving the hold and with the anti-alias path; the Vinyl with its surface
// noise playing. Each reports its share of the block's budget (2.67 ms) as "of_budget" and its
// heap use per block. Goal: each under 2 % of the budget, 0 allocations.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/patch/UnitRegistry.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 128;
constexpr float kRate = 48000.0f;

struct Released
{
    void operator()(wzDSP* d) const { d->release(); }
};
using Unit = std::unique_ptr<wzDSP, Released>;

void setByName(wzDSP& unit, const char* name, float value)
{
    const int index = unit.findParameter(name, 0);
    if (index >= 0)
        unit.setParameterValue(index, value);
}

void BM_LoFiUnitBlock(benchmark::State& state)
{
    static const char* const labels[] = {"Decimator", "Decimator modulated", "Decimator anti-alias", "Vinyl"};
    const int kind = static_cast<int>(state.range(0));
    state.SetLabel(labels[kind]);
    wzStreamInfo stream;
    stream.setSampleRate(kRate);
    stream.setBlockSize(kFrames);
    stream.setTempo(120.0);
    Unit unit(x7CreateUnit(kind == 3 ? "Vinyl" : "Decimator", nullptr, &stream));
    if (kind == 3) {
        setByName(*unit, "Drive", 0.6f);
        setByName(*unit, "Noise", 0.8f);
        setByName(*unit, "Density", 0.9f);
    } else {
        setByName(*unit, "BitDepth", 0.6f);
        setByName(*unit, "SampleRate", 0.4f);
        setByName(*unit, "Clip", 0.3f);
        setByName(*unit, "Noise", 0.5f);
        if (kind >= 1) {
            setByName(*unit, "LfoDepth", 0.9f);
            setByName(*unit, "EnvDepth", 0.8f);
            setByName(*unit, "LfoWave", 1.0f);
        }
        if (kind == 2)
            setByName(*unit, "AntiAlias", 1.0f);
    }
    unit->setStreamInfo(&stream);
    std::srand(1);
    std::vector<float> noise(kFrames);
    for (float& s : noise)
        s = (static_cast<float>(std::rand()) / RAND_MAX - 0.5f) * 0.5f;
    std::vector<float> work[2] = {noise, noise};
    const long before = bench::allocations();
    for (auto _ : state) {
        work[0] = noise;
        work[1] = noise;
        float* channels[2] = {work[0].data(), work[1].data()};
        int flags = 0;
        unit->process(channels, channels, kFrames, &flags, 0);
        benchmark::DoNotOptimize(work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoFiUnitBlock)->DenseRange(0, 3);

} // namespace
