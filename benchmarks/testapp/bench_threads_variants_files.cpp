// Hot paths of the framework base: the thread pool's hand-over from queue
// to worker (goal under 100 us), serialising and walking a 1000-element
// variant list (goal under 1 ms), CRC-32 of 16 MiB (goal under 100 ms), and
// one test log line through an engine (goal at most 20 us). Baselines in
// the same run: a condition-variable hand-over, a plain vector walk, a copy
// of the same bytes.
#include "testapp/Engine/TestAppCommon/TestEngine.h"
#include "testapp/QFFramework/Utilities/Storage/File.h"
#include "testapp/QFFramework/Utilities/Storage/Variant.h"
#include "testapp/QFFramework/Utilities/Threading/Event.h"
#include "testapp/QFFramework/Utilities/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Notes when it starts, then signals.
class StampWorker : public QF::LThreadWorker
{
public:
    int32_t Run(const QF::RCPtr<QF::LRefCountedObject>&) override
    {
        mStarted = Clock::now();
        mDone.Signal();
        return 0;
    }
    Clock::time_point mStarted;
    QF::Event mDone{true};
};

// One busy worker, so that each item goes through the queue and the queue
// threader; the time from QueueWork to the worker's start.
void BM_ThreadPoolQueueToWorkerStart(benchmark::State& state)
{
    QF::RCPtr<QF::LThreadPool> pool(new QF::LThreadPool(1, 7));
    QF::RCPtr<StampWorker> worker(new StampWorker);
    for (auto _ : state) {
        const Clock::time_point queued = Clock::now();
        pool->QueueWork(worker, nullptr, 5);
        worker->mDone.Wait(QF::kWaitForever);
        state.SetIterationTime(std::chrono::duration<double>(worker->mStarted - queued).count());
        while (pool->GetQueuedCount() != 0)
            std::this_thread::yield();
    }
    pool->Stop();
}
BENCHMARK(BM_ThreadPoolQueueToWorkerStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Baseline_ConditionVariableHandOver(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable wake, done;
    bool pending = false, finished = false, stop = false;
    Clock::time_point started;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return pending || stop; });
            if (stop)
                return;
            started = Clock::now();
            pending = false;
            finished = true;
            done.notify_one();
        }
    });
    for (auto _ : state) {
        const Clock::time_point queued = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending = true;
            finished = false;
        }
        wake.notify_one();
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return finished; });
        state.SetIterationTime(std::chrono::duration<double>(started - queued).count());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}
BENCHMARK(BM_Baseline_ConditionVariableHandOver)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_VariantList1000SerialiseAndWalk(benchmark::State& state)
{
    std::vector<QF::Variant> values(1000);
    for (int i = 0; i < 1000; ++i)
        values[i].SetInt32(i);
    for (auto _ : state) {
        QF::Variant list;
        list.SetList(values.data(), 1000);
        int64_t sum = list.GetElementCount();
        QF::Variant element;
        for (uint32_t offset = 0; list.GetNextElement(offset, element) == 0;)
            sum += element.ToInt32();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VariantList1000SerialiseAndWalk)->Unit(benchmark::kMicrosecond);

void BM_Baseline_VectorOf1000Copied(benchmark::State& state)
{
    std::vector<int32_t> values(1000);
    for (int i = 0; i < 1000; ++i)
        values[i] = i;
    for (auto _ : state) {
        std::vector<int32_t> copy(values);
        int64_t sum = 0;
        for (int32_t v : copy)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Baseline_VectorOf1000Copied)->Unit(benchmark::kMicrosecond);

void BM_CRC32Of16MiB(benchmark::State& state)
{
    std::vector<unsigned char> data(16u << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 31 + 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(~QF::File::UpdateCRC32(0xFFFFFFFFu, data.data(), data.size()));
}
BENCHMARK(BM_CRC32Of16MiB)->Unit(benchmark::kMillisecond);

void BM_Baseline_CopyOf16MiB(benchmark::State& state)
{
    std::vector<unsigned char> data(16u << 20, 1), copy(16u << 20);
    for (auto _ : state) {
        std::memcpy(copy.data(), data.data(), data.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_Baseline_CopyOf16MiB)->Unit(benchmark::kMillisecond);

// The engine's log append, tracer line and queued post; the tracer's line
// goes to standard error, which the run may redirect.
void BM_EngineOnTestLog(benchmark::State& state)
{
    QF::RCPtr<QF::LTestEngine> engine(new QF::LTestEngine(QF::String("TID_BENCH")));
    QF::RCPtr<QF::LNotificationCenter> centre = QF::GetDefaultNotificationCenter();
    const QF::String line("Dummy log message #17");
    int n = 0;
    for (auto _ : state) {
        engine->OnTestLog(line);
        if (++n == 256) {
            state.PauseTiming();
            centre->ProcessNotifications(true);
            engine->Start(); // no test factory: clears the log, starts nothing
            n = 0;
            state.ResumeTiming();
        }
    }
    centre->ProcessNotifications(true);
}
BENCHMARK(BM_EngineOnTestLog)->Unit(benchmark::kMicrosecond);

} // namespace
