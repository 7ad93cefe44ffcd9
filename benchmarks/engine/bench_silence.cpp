// The silence scan of the main output, run on the audio thread after every block: a quiet
// block is the worst case, since every sample of both channels is looked at.

#include <engine/preferences/SilenceControl.h>

#include "core/statetree/StateMap.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_SilenceScanQuietBlock(benchmark::State& state)
{
    const auto frames = unsigned(state.range(0));
    auto control = vey::makeRefcounted<SilenceControl>(vey::refptr<StateMap>());
    std::vector<float> left(frames, 0.0005f), right(frames, -0.0005f);
    for (auto _ : state) {
        control->detect(left.data(), right.data(), frames);
        benchmark::DoNotOptimize(control->silent());
        benchmark::ClobberMemory();
    }
    // Goal: 1 us per 128-frame block, whose real-time budget is 128 / 44100 s (2.9 ms).
}
BENCHMARK(BM_SilenceScanQuietBlock)->Arg(128)->Arg(512);
