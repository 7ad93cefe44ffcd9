// Hot paths of the test application's framework: one idle tick's worth of
// notifications posted and drained, the pool lock, pooled allocation. Each
// is paired with a plain baseline measured in the same run.
#include "testapp/QFFramework/Notification/NotificationCenter.h"
#include "testapp/QFFramework/Utilities/Storage/ReuseAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>

namespace {

struct CountingClient : QF::LNotificationClient
{
    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>&,
                             const QF::ConstRCPtr<QF::LNotification>&) override
    {
        ++received;
    }
    long received = 0;
};

void BM_PostAndDrain1000(benchmark::State& state)
{
    QF::LNotification::SetPoolingEnabled(true);
    QF::RCPtr<QF::LNotificationCenter> centre = QF::GetNotificationCenter(QF::String("bench"));
    QF::RCPtr<CountingClient> client(new CountingClient);
    client->Subscribe(QF::RCPtr<QF::LNotificationDistributor>(centre.Get()), "NID_MIDI_DATA_CAPTURED");
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            centre->Post("NID_MIDI_DATA_CAPTURED", nullptr);
        centre->ProcessNotifications(true);
    }
    benchmark::DoNotOptimize(client->received);
    client->UnsubscribeAll();
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PostAndDrain1000)->Unit(benchmark::kMicrosecond);

// Baseline: the same number of callbacks through a locked std::deque.
void BM_Baseline_DequeOfCallbacks1000(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    long received = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.emplace_back([&received] { ++received; });
        }
        while (!queue.empty()) {
            std::function<void()> f;
            {
                std::lock_guard<std::mutex> lock(mutex);
                f = std::move(queue.front());
                queue.pop_front();
            }
            f();
        }
    }
    benchmark::DoNotOptimize(received);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Baseline_DequeOfCallbacks1000)->Unit(benchmark::kMicrosecond);

void BM_FastMutexUncontended(benchmark::State& state)
{
    QF::FastMutex mutex;
    for (auto _ : state) {
        mutex.Lock();
        mutex.Unlock();
    }
}
BENCHMARK(BM_FastMutexUncontended);

void BM_Baseline_StdMutexUncontended(benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_Baseline_StdMutexUncontended);

struct Param
{
    char bytes[48];
};

void BM_PooledAllocateFree(benchmark::State& state)
{
    QF::ReuseAllocator<Param, 32> pool(true);
    pool.Free(pool.Allocate(sizeof(Param))); // warm-up: one slot
    for (auto _ : state) {
        void* p = pool.Allocate(sizeof(Param));
        benchmark::DoNotOptimize(p);
        pool.Free(p);
    }
}
BENCHMARK(BM_PooledAllocateFree);

void BM_Baseline_MallocFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* p = std::malloc(sizeof(Param));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_Baseline_MallocFree);

} // namespace
