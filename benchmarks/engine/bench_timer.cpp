// The engine timer's posted calls: 10^6 posts from four threads (goal: under 200 ms), and the
// idle step that runs them.

#include <engine/root/TesselTimer.h>

#include "core/statetree/StateMap.h"
#include "core/statetree/TranslatorFactory.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Four threads each post 250000 callbacks to one timer, 10^6 in all. The measured span runs from
// before the first thread starts until the last is joined, so creating the threads counts too.
void BM_TimerPostFromFourThreads(benchmark::State& state)
{
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    auto timer = vey::makeRefcounted<TesselTimer>(map);
    timer->setPostingEnabled(true);
    std::atomic<long> ran{0};
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 250000; ++i)
                    timer->post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
            });
        // Joined before the vector goes out of scope, since destroying a std::thread that is still
        // joinable ends the program.
        for (auto& thread : threads)
            thread.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        state.PauseTiming();
        // Runs the queued callbacks after seconds was taken, so their cost stays out of the manual
        // time.
        timer->serviceMainThread();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst * 1000.0;
    // 0.2 is the 200 ms goal in seconds: a worst run of 150 ms gives 0.75, and a value above 1
    // misses the goal.
    state.counters["goal_ratio"] = worst / 0.2;
    benchmark::DoNotOptimize(ran.load());
}
BENCHMARK(BM_TimerPostFromFourThreads)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
