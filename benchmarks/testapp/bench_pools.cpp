// The framework's object pools, warm: one allocate/free pair of a
// control-parameter pool (no lock), of the MIDI capture record pool (its own
// lock, uncontended) and of the region node pool (under its recursive
// mutex). Baseline: malloc/free of the same size in the same run. "heap/iter"
// counts every heap call of the pair: a warm pool makes none.
#include "benchmarks/common/AllocationCount.h"

#include "testapp/QFFramework/ControlBase/ControlParams.h"
#include "testapp/QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"
#include "testapp/QFFramework/Utilities/Graphics/RgnLight.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

template <class Pool> void AllocateFreePairs(benchmark::State& state, Pool& pool, size_t size)
{
    pool.Free(pool.Allocate(size)); // warm: one block
    const long before = bench::heapCalls();
    for (auto _ : state) {
        void* p = pool.Allocate(size);
        benchmark::DoNotOptimize(p);
        pool.Free(p);
    }
    bench::heapCallsPerIteration(state, before);
}

void BM_ControlParamPool_Pair(benchmark::State& state)
{
    AllocateFreePairs(state, QF::LValueParam::Pool(), sizeof(QF::LValueParam));
}
BENCHMARK(BM_ControlParamPool_Pair);

void BM_MidiCapturePool_Pair(benchmark::State& state)
{
    AllocateFreePairs(state, QF::LMidiCaptureNotificationData::GetPool(),
                      sizeof(QF::LMidiCaptureNotificationData));
}
BENCHMARK(BM_MidiCapturePool_Pair);

void BM_RegionNodePool_Pair(benchmark::State& state)
{
    QF::RgnLight::FreeNode(QF::RgnLight::AllocNode());
    const long before = bench::heapCalls();
    for (auto _ : state) {
        QF::RgnLight::RectNode* node = QF::RgnLight::AllocNode();
        benchmark::DoNotOptimize(node);
        QF::RgnLight::FreeNode(node);
    }
    bench::heapCallsPerIteration(state, before);
}
BENCHMARK(BM_RegionNodePool_Pair);

void BM_Baseline_MallocFree(benchmark::State& state)
{
    const long before = bench::heapCalls();
    for (auto _ : state) {
        void* p = std::malloc(sizeof(QF::LValueParam));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    bench::heapCallsPerIteration(state, before);
}
BENCHMARK(BM_Baseline_MallocFree);

} // namespace
