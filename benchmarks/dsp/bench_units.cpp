// The unit framework's hot paths: parameter get, set and lookup (per block, per parameter),
// building the largest unit, and the type objects built before main.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/instruments/DrumModule.h"
#include "dsp/units/instruments/Sampler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Taken before any other static object of the program is built, and again in main: the span
// holds every table file's type objects (and the rest of the program's static set-up).
Clock::time_point g_staticStart;
__attribute__((constructor(101))) void markStaticStart()
{
    g_staticStart = Clock::now();
}

// The baseline of a value access: one relaxed atomic float, as a unit's value array holds it.
void BM_BaselineAtomicFloat(benchmark::State& state)
{
    std::atomic<float> value{0.5f};
    float x = 0.0f;
    for (auto _ : state) {
        value.store(x, std::memory_order_relaxed);
        x = value.load(std::memory_order_relaxed) + 1e-7f;
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_BaselineAtomicFloat);

void BM_SetParameterValue(benchmark::State& state)
{
    DrumModule unit;
    const long before = bench::allocations();
    int index = 0;
    for (auto _ : state) {
        unit.setParameterValue(index, 0.25f);
        index = (index + 7) % 1544;
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_SetParameterValue);

void BM_GetParameterValue(benchmark::State& state)
{
    DrumModule unit;
    const long before = bench::allocations();
    int index = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        sum += unit.getParameterValue(index);
        index = (index + 7) % 1544;
    }
    benchmark::DoNotOptimize(sum);
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_GetParameterValue);

// A plain row of a table.
void BM_ParameterInfoTableRow(benchmark::State& state)
{
    std::unique_ptr<wzDSP> unit(x7CreateUnit("FilterTapDelay", nullptr, nullptr));
    const long before = bench::allocations();
    int index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit->parameterInfo(index));
        index = (index + 7) % 78;
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_ParameterInfoTableRow);

// Rows the lookup works out from the unit's settings: the drum module's effect slots and the
// synthesiser's switching engine rows.
void BM_ParameterInfoDrumSlot(benchmark::State& state)
{
    DrumModule unit;
    const int first = DrumModule::slotTypeRow(5, 1) + 1;
    const long before = bench::allocations();
    int p = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit.parameterInfo(first + p));
        p = (p + 1) % 6;
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_ParameterInfoDrumSlot);

void BM_ParameterInfoSynthesiser(benchmark::State& state)
{
    Sampler unit;
    const long before = bench::allocations();
    int index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit.parameterInfo(index));
        index = (index + 7) % 196;
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_ParameterInfoSynthesiser);

// Building the largest unit: 1544 rows, their defaults and the name index (goal: under 1 ms).
void BM_ConstructDrumModule(benchmark::State& state)
{
    for (auto _ : state) {
        auto unit = std::make_unique<DrumModule>();
        benchmark::DoNotOptimize(unit.get());
    }
}
BENCHMARK(BM_ConstructDrumModule)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const double staticMs = std::chrono::duration<double, std::milli>(Clock::now() - g_staticStart).count();
    std::printf(
        "Static set-up before main (all tables' type objects included): %.3f ms, %.3f of the 5 ms goal; "
        "%d tables\n",
        staticMs, staticMs / 5.0, UnitTables::count());
    // The first drum module also builds the slot rows every drum module shares.
    const Clock::time_point firstStart = Clock::now();
    auto first = std::make_unique<DrumModule>();
    const double firstMs = std::chrono::duration<double, std::milli>(Clock::now() - firstStart).count();
    first.reset();
    std::printf("First DrumModule, shared slot rows included: %.3f ms, %.3f of the 1 ms goal\n", firstMs,
                firstMs / 1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
