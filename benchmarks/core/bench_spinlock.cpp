// The spin lock of properties and observer lists, uncontended, with a
// std::mutex lock/unlock pair as the baseline of the same run.

#include "core/thread/SpinLock.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

void BM_Baseline_MutexLockUnlock(benchmark::State& state)
{
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        benchmark::ClobberMemory();
        m.unlock();
    }
}
BENCHMARK(BM_Baseline_MutexLockUnlock);

void BM_SpinLockLockUnlock(benchmark::State& state)
{
    vey::SpinLock lock;
    for (auto _ : state) {
        vey::SpinLocker guard(lock);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpinLockLockUnlock);

// Re-entry by the holder: no atomic write, only the holder check.
void BM_SpinLockReentry(benchmark::State& state)
{
    vey::SpinLock lock;
    vey::SpinLocker outer(lock);
    for (auto _ : state) {
        vey::SpinLocker inner(lock);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpinLockReentry);

} // namespace
