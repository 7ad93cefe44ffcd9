// Region compaction as a repaint prepares it: 100 overlapping rectangles are
// added (not timed) and optimised. The grid is a typical dirty area; the
// scattered set fragments into ~300 nodes, beyond the 512-node pool during the
// cuts. Baseline: adding the same rectangles, in the same run.
#include "testapp/QFFramework/Utilities/Graphics/RgnLight.h"

#include <benchmark/benchmark.h>

namespace {

void AddGrid(QF::RgnLight& region)
{
    for (int i = 0; i < 100; ++i)
        region.AddRect((i % 10) * 50, (i / 10) * 30, (i % 10) * 50 + 60, (i / 10) * 30 + 40);
}

void AddScattered(QF::RgnLight& region)
{
    for (int i = 0; i < 100; ++i) {
        const int x = (i * 37) % 700;
        const int y = (i * 53) % 500;
        region.AddRect(x, y, x + 80 + i % 30, y + 40 + i % 20);
    }
}

template <void (*Add)(QF::RgnLight&)> void BM_RegionOptimize100(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QF::RgnLight region;
        Add(region);
        state.ResumeTiming();
        region.Optimize();
        benchmark::DoNotOptimize(region.GetCount());
        state.PauseTiming();
        region.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK_TEMPLATE(BM_RegionOptimize100, AddGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RegionOptimize100, AddScattered)->Unit(benchmark::kMicrosecond);

template <void (*Add)(QF::RgnLight&)> void BM_Baseline_RegionAdd100(benchmark::State& state)
{
    for (auto _ : state) {
        QF::RgnLight region;
        Add(region);
        benchmark::DoNotOptimize(region.GetCount());
    }
}
BENCHMARK_TEMPLATE(BM_Baseline_RegionAdd100, AddGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Baseline_RegionAdd100, AddScattered)->Unit(benchmark::kMicrosecond);

} // namespace
