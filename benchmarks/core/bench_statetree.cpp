// Hot paths of the state tree, each next to a baseline measured in the same run.

#include "statetree/Property.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "statetree/StringTranslator.h"
#include "statetree/TranslatorFactory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QVector>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Counts heap allocations, so that the read path can show it makes none.
std::atomic<long> g_allocations{0};

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_core";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

vey::refptr<TesselStateMap> makeMap()
{
    ensureApplication();
    return vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
}

struct CountingObserver : Property::Observer, vey::refcounted
{
    void stateChanged(Property*) override { ++count; }
    long count = 0;
};

QVector<QByteArray> paths(int n)
{
    QVector<QByteArray> result;
    result.reserve(n);
    for (int i = 0; i < n; ++i)
        result.append("/Engine/Deck" + QByteArray::number(i % 4 + 1) + "/Control" + QByteArray::number(i));
    return result;
}

void allocationsPerIteration(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

} // namespace

void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

static void BM_Baseline_MutexLockUnlock(benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_Baseline_MutexLockUnlock);

static void BM_TranslatorSnapshot(benchmark::State& state)
{
    auto translator = vey::makeRefcounted<StringTranslator>(vey::WeakRef<Property>());
    translator->storeValue(StateValue::makeString("Track title"));
    const long before = g_allocations.load();
    for (auto _ : state) {
        ::State s = translator->snapshot();
        benchmark::DoNotOptimize(s.data);
    }
    allocationsPerIteration(state, before);
}
BENCHMARK(BM_TranslatorSnapshot);

static void BM_TranslatorSetState(benchmark::State& state)
{
    auto translator = vey::makeRefcounted<StringTranslator>(vey::WeakRef<Property>());
    const ::State a = StateValue::makeString("A");
    const ::State b = StateValue::makeString("B");
    const long before = g_allocations.load();
    bool flip = false;
    for (auto _ : state) {
        translator->setState(flip ? a : b);
        flip = !flip;
    }
    allocationsPerIteration(state, before);
}
BENCHMARK(BM_TranslatorSetState);

static void BM_PropertySetStateOneObserver(benchmark::State& state)
{
    auto map = makeMap();
    auto property = map->findProperty("/Engine/Deck1/Title");
    const ::State a = StateValue::makeString("A");
    const ::State b = StateValue::makeString("B");
    property->setState(a);
    auto observer = vey::makeRefcounted<CountingObserver>();
    property->addObserver(observer.get());
    const long before = g_allocations.load();
    bool flip = false;
    for (auto _ : state) {
        property->setState(flip ? a : b);
        flip = !flip;
    }
    allocationsPerIteration(state, before);
    benchmark::DoNotOptimize(observer->count);
}
BENCHMARK(BM_PropertySetStateOneObserver);

static void BM_Baseline_QHashLookupAmong100000(benchmark::State& state)
{
    const QVector<QByteArray> keys = paths(100000);
    QHash<QByteArray, int> hash;
    for (int i = 0; i < keys.size(); ++i)
        hash.insert(keys[i], i);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash.value(keys[i]));
        i = (i + 7919) % keys.size();
    }
}
BENCHMARK(BM_Baseline_QHashLookupAmong100000);

static void BM_FindPropertyAmong100000(benchmark::State& state)
{
    auto map = makeMap();
    const QVector<QByteArray> keys = paths(100000);
    for (const QByteArray& key : keys)
        map->findProperty(key);
    int i = 0;
    for (auto _ : state) {
        vey::refptr<Property> p = map->findProperty(keys[i]);
        benchmark::DoNotOptimize(p.get());
        i = (i + 7919) % keys.size();
    }
}
BENCHMARK(BM_FindPropertyAmong100000)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_Baseline_QHashInsert100000(benchmark::State& state)
{
    const QVector<QByteArray> keys = paths(100000);
    for (auto _ : state) {
        QHash<QByteArray, int> hash;
        for (int i = 0; i < keys.size(); ++i)
            hash.insert(keys[i], i);
        benchmark::DoNotOptimize(hash.size());
    }
}
BENCHMARK(BM_Baseline_QHashInsert100000)->Unit(benchmark::kMillisecond);

static void BM_Create100000Properties(benchmark::State& state)
{
    const QVector<QByteArray> keys = paths(100000);
    for (auto _ : state) {
        auto map = makeMap();
        for (const QByteArray& key : keys)
            benchmark::DoNotOptimize(map->findProperty(key).get());
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Create100000Properties)->Unit(benchmark::kMillisecond);
