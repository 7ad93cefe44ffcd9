// Hot paths of reference counting and the collector: acquire/release, the last-release hand-over
// and a burst of releases through the collector. Each figure has its baseline
// in the same run: an atomic increment/decrement pair, a new/delete pair.

#include "core/refcount/GarbageCollection.h"
#include "core/refcount/Refcounted.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> g_destroyed{0};
// Goes up only for destructors that run while their own thread has t_releasing set, that is,
// inside the timed release loop of BM_LastReleaseHandOver. On the collector's thread the flag
// stays false.
std::atomic<long> g_destroyedOnReleasingThread{0};
thread_local bool t_releasing = false;

struct Object : vey::refcounted
{
    ~Object() override
    {
        g_destroyed.fetch_add(1, std::memory_order_relaxed);
        if (t_releasing)
            g_destroyedOnReleasingThread.fetch_add(1, std::memory_order_relaxed);
    }
    int payload[4] = {};
};

// Has a virtual destructor and the same payload as Object, plus a counter and a pointer, so that
// the new/delete baseline handles an object of comparable make-up, not an empty one.
struct PlainObject
{
    virtual ~PlainObject() = default;
    int payload[4] = {};
    std::atomic<int32_t> count{0};
    void* weak = nullptr;
};

void BM_Baseline_AtomicIncDecPair(benchmark::State& state)
{
    std::atomic<int32_t> count{1};
    for (auto _ : state) {
        count.fetch_add(1);
        benchmark::DoNotOptimize(count.fetch_sub(1));
    }
}
BENCHMARK(BM_Baseline_AtomicIncDecPair);

void BM_RefptrAcquireReleasePair(benchmark::State& state)
{
    // The owner holds a reference throughout, so the release in the loop is never the last one and
    // no destruction is timed.
    auto owner = vey::makeRefcounted<Object>();
    Object* raw = owner.get();
    benchmark::DoNotOptimize(raw);
    for (auto _ : state) {
        vey::refptr<Object> p(raw);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_RefptrAcquireReleasePair);

// Irefcounted is a virtual base here, so its place in the object is found at run time; the
// interface benchmark shows what that adds to an acquire and release.
struct IThing : virtual vey::Irefcounted
{
};
struct Thing : IThing, vey::refcounted
{
};

void BM_RefptrAcquireReleasePair_Interface(benchmark::State& state)
{
    auto owner = vey::makeRefcounted<Thing>();
    IThing* raw = owner.get();
    benchmark::DoNotOptimize(raw);
    for (auto _ : state) {
        vey::refptr<IThing> p(raw);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_RefptrAcquireReleasePair_Interface);

void BM_WeakRefLock(benchmark::State& state)
{
    auto owner = vey::makeRefcounted<Object>();
    vey::WeakRef<Object> weak = owner;
    for (auto _ : state) {
        // The owner keeps the object alive, so the lock succeeds each time. The figure includes
        // the release of `p` at the end of the iteration.
        auto p = weak.lock();
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_WeakRefLock);

void BM_Baseline_NewDeletePair(benchmark::State& state)
{
    for (auto _ : state) {
        auto* p = new PlainObject;
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_Baseline_NewDeletePair);

// Releases are timed in groups of 100 (the clock's granularity here is near a
// single release); a sample is the group's time per release. The collector
// runs meanwhile and destroys what was handed over.
void BM_LastReleaseHandOver(benchmark::State& state)
{
    vey::GarbageCollection collector;
    collector.start(vey::Thread::KeepPriority);
    constexpr int group = 100;
    std::vector<double> samples;
    std::vector<vey::refptr<Object>> objects;
    objects.reserve(group);
    // The counter runs on over the whole program, so only the difference from this value belongs
    // to this run.
    const long onReleasingBefore = g_destroyedOnReleasingThread.load();
    for (auto _ : state) {
        // Creating the objects is left out of the library's timing; the samples exclude it too,
        // through their own clock readings.
        state.PauseTiming();
        for (int i = 0; i < group; ++i)
            objects.push_back(vey::makeRefcounted<Object>());
        state.ResumeTiming();
        t_releasing = true;
        const auto t0 = Clock::now();
        // Each pointer holds the sole reference to its object, so every reset is a last release.
        for (auto& o : objects)
            o.reset();
        const auto t1 = Clock::now();
        t_releasing = false;
        // The group's time is shared out evenly: 5000 ns for 100 releases makes a sample of 50 ns.
        // A single slow release is therefore averaged into its group.
        samples.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / group);
        state.PauseTiming();
        // The pointers are empty by now; clearing the vector lets the next round fill it from the
        // start within the reserved space.
        objects.clear();
        state.ResumeTiming();
    }
    std::sort(samples.begin(), samples.end());
    // Both figures are read by rank, hence the sort. With the 2000 iterations set below, the
    // median is element 1000 and the 99th percentile element 1980.
    state.counters["median_ns"] = samples[samples.size() / 2];
    state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
    state.counters["destructors_on_releasing_thread"] =
        double(g_destroyedOnReleasingThread.load() - onReleasingBefore);
}
BENCHMARK(BM_LastReleaseHandOver)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// 100 000 objects released in one burst: time until the collector destroyed all.
void BM_BurstOf100kDestroyed(benchmark::State& state)
{
    constexpr long count = 100000;
    for (auto _ : state) {
        // Declared before the vector, so that it outlives the pointers, and made anew for each
        // iteration.
        vey::GarbageCollection collector;
        collector.start(vey::Thread::KeepPriority);
        std::vector<vey::refptr<Object>> objects;
        objects.reserve(count);
        for (long i = 0; i < count; ++i)
            objects.push_back(vey::makeRefcounted<Object>());
        // Taken after the objects are built and just before the burst; the wait below ends once
        // the total has grown by `count`.
        const long before = g_destroyed.load();
        const auto t0 = Clock::now();
        // Drops the only reference to each object. `released` then marks when this thread is done,
        // while the collector may still be destroying.
        objects.clear();
        const auto released = Clock::now();
        // Sleeping leaves the processor to the collector, but the end is noticed up to a sleep
        // late, so the total is accurate to roughly a millisecond at best.
        while (g_destroyed.load() - before < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto t1 = Clock::now();
        // UseManualTime makes the library report this value, so creating the objects and starting
        // the collector don't count.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        // Overwritten by each iteration, so both counters show the last of the three bursts.
        state.counters["release_burst_ms"] = std::chrono::duration<double, std::milli>(released - t0).count();
        state.counters["all_destroyed_s"] = std::chrono::duration<double>(t1 - t0).count();
    }
}
BENCHMARK(BM_BurstOf100kDestroyed)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
