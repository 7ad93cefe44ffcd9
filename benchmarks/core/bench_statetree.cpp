// Hot paths of the state tree, each next to a baseline measured in the same run.

#include "benchmarks/common/BenchSupport.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/statetree/TranslatorFactory.h"

#include <QByteArray>
#include <QHash>
#include <QVector>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using bench::allocationsPerIteration;
using bench::CountingObserver;

vey::refptr<TesselStateMap> makeMap()
{
    bench::ensureApplication("bench_core");
    return vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
}

// The running number keeps the n paths distinct, while the deck cycles through 1 to 4: index 5
// gives "/Engine/Deck2/Control5".
QVector<QByteArray> paths(int n)
{
    QVector<QByteArray> result;
    result.reserve(n);
    for (int i = 0; i < n; ++i)
        result.append("/Engine/Deck" + QByteArray::number(i % 4 + 1) + "/Control" + QByteArray::number(i));
    return result;
}

} // namespace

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
    // An empty weak reference stands in for the owning property, so the translator is measured
    // alone, without property or observers.
    auto translator = vey::makeRefcounted<StringTranslator>(vey::WeakRef<Property>());
    translator->storeValue(StateValue::makeString("Track title"));
    // The counter is read after the set-up, so the allocations of creating the translator and its
    // first value are not charged to the loop.
    const long before = bench::allocations();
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
    // Both values are made before the allocation count starts. The loop then switches between
    // them, so each call brings a value other than the one before it.
    const ::State a = StateValue::makeString("A");
    const ::State b = StateValue::makeString("B");
    const long before = bench::allocations();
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
    // Starts at A because the loop begins with B (flip is false). The first timed call is
    // therefore already a change, not a repeat of the present value.
    property->setState(a);
    // The local reference keeps the observer alive to the end of the function, while the property
    // notifies it through the loop.
    auto observer = vey::makeRefcounted<CountingObserver>();
    property->addObserver(observer.get());
    const long before = bench::allocations();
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
        // 7919 is prime and shares no factor with 100 000, so the index visits every key once
        // before it repeats. It goes 0, 7919, and so on up to 95 028, then wraps to 2947. The
        // jumps keep neighbouring keys from being read one after the other.
        i = (i + 7919) % keys.size();
    }
}
BENCHMARK(BM_Baseline_QHashLookupAmong100000);

static void BM_FindPropertyAmong100000(benchmark::State& state)
{
    auto map = makeMap();
    const QVector<QByteArray> keys = paths(100000);
    // Each path is requested once ahead of the loop, so the timed calls look up names the map has
    // already been asked for. The step through the keys is the same as in the QHash baseline.
    for (const QByteArray& key : keys)
        map->findProperty(key);
    int i = 0;
    for (auto _ : state) {
        vey::refptr<Property> p = map->findProperty(keys[i]);
        benchmark::DoNotOptimize(p.get());
        i = (i + 7919) % keys.size();
    }
}
// Five repetitions are run and only their aggregates, such as mean and median, are printed.
BENCHMARK(BM_FindPropertyAmong100000)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_Baseline_QHashInsert100000(benchmark::State& state)
{
    const QVector<QByteArray> keys = paths(100000);
    for (auto _ : state) {
        // The hash starts empty and without a reserve, so growing and rehashing on the way to 100
        // 000 entries is part of the time.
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
        // Releasing the map with its properties is kept out of the time; creating the empty map is
        // included.
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Create100000Properties)->Unit(benchmark::kMillisecond);

// Child nodes added under one node and removed again in the order they came, as the job
// queue does with "/Jobs": 1 000 and 10 000 children alternating in each repetition.
// tenfold_ratio is the median ratio of the two times (linear work gives 10).
static void BM_ChildNodesTenfold(benchmark::State& state)
{
    // Returns the seconds taken for n children. The clock starts once map, parent and vector
    // storage are ready and stops before the children are destroyed, so it covers creating, adding
    // and removing them.
    auto run = [](int n) {
        auto map = makeMap();
        StateNode parent(nullptr, "Jobs", map);
        std::vector<std::unique_ptr<StateNode>> children;
        children.reserve(size_t(n));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            children.push_back(std::make_unique<StateNode>(&parent, "Job" + std::to_string(i), map, 0));
        for (auto& child : children)
            parent.addChildNode(child.get(), "Node", 0);
        // Removal runs from the oldest child to the newest. A search from the end of the list or a
        // shift of all later entries would show here as time growing with the square of n.
        for (auto& child : children)
            parent.removeChild(child.get());
        const auto end = std::chrono::steady_clock::now();
        children.clear();
        return std::chrono::duration<double>(end - start).count();
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        // Both sizes run back to back, so a slow phase of the machine tends to affect both. For
        // example, 2 ms and 21 ms give 10.5, whereas quadratic work would come near 100.
        const double small = run(1000);
        const double large = run(10000);
        ratios.push_back(large / small);
        // With manual timing each iteration must report its own time. Only the large run is
        // reported; the small one counts through the ratio alone.
        state.SetIterationTime(large);
    }
    // The fixed five iterations give five ratios, and index 5 / 2 = 2 is the middle one after
    // sorting. A single disturbed run therefore does not move the counter much.
    std::sort(ratios.begin(), ratios.end());
    state.counters["tenfold_ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_ChildNodesTenfold)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
