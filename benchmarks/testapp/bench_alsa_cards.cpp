// Double-rate conversion of one 128-frame stereo period, against the
// period's real-time budget at 48 kHz (2.67 ms) and a plain copy baseline.
#include "testapp/QFFramework/DisplayPort/AlsaCardHandling.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times two interpolators, one per channel, that each turn the same 128 input samples into 256
// output samples, so one iteration stands for one stereo period. Preparation and buffer allocation
// stay outside the timed loop. The second benchmark just copies a block to each of two channels.
void BM_DoubleRateStereoPeriod128(benchmark::State& state)
{
    QF::AlsaCards::DoubleRateInterpolator left, right;
    left.Prepare(128);
    right.Prepare(128);
    std::vector<float> in(128, 0.25f), outL(256), outR(256);
    for (auto _ : state) {
        left.Process(in.data(), 128, outL.data());
        right.Process(in.data(), 128, outR.data());
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
}
BENCHMARK(BM_DoubleRateStereoPeriod128)->Unit(benchmark::kMicrosecond);

void BM_Baseline_StereoPeriodCopy256(benchmark::State& state)
{
    // 256 samples is the period's length after doubling, so both benchmarks write the same amount.
    std::vector<float> in(256, 0.25f), outL(256), outR(256);
    for (auto _ : state) {
        std::memcpy(outL.data(), in.data(), 256 * sizeof(float));
        std::memcpy(outR.data(), in.data(), 256 * sizeof(float));
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
}
BENCHMARK(BM_Baseline_StereoPeriodCopy256)->Unit(benchmark::kMicrosecond);

} // namespace
