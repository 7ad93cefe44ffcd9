// The job controller's bookkeeping per job: decorators, a monitor node with six properties
// and the edits of the four job lists, which copy the lists.

#include "library/jobs/Job.h"
#include "library/jobs/JobController.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"

#include <ThreadWeaver/Queue>

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

class EmptyJob : public Job
{
protected:
    void run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*) override {}
};

vey::refptr<TesselStateMap> makeMap()
{
    return vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
}

int listed(const vey::refptr<StateMap>& map)
{
    auto all = translatorCast<StringListTranslator>(map->findProperty("/Jobs/AllJobs"));
    return all ? all->numEntries() : -1;
}

void drain(const vey::refptr<StateMap>& map)
{
    while (listed(map) > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Enqueue, run and release n empty jobs as a stream: the main loop handles the job events
// between two enqueues, as it does in the player. The goal is 10 000 in under 2 s. The second
// argument caps the queue's threads (0: ThreadWeaver's default, twice the cores): every
// enqueue wakes them all.
void BM_EnqueueRunReleaseStream(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int threads = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto map = makeMap();
        auto controller = vey::makeRefcounted<JobController>(map);
        if (threads > 0)
            controller->jobQueue()->setMaximumNumberOfThreads(threads);
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            controller->enqueueJob(new EmptyJob, QStringLiteral("Empty"));
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        drain(map);
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EnqueueRunReleaseStream)
    ->Args({10000, 0})
    ->Args({10000, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same n jobs enqueued at once before the main loop handles any of their events: every
// list holds up to n entries, so the list edits make it quadratic.
void BM_EnqueueRunRelease(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto map = makeMap();
        auto controller = vey::makeRefcounted<JobController>(map);
        state.ResumeTiming();
        for (int i = 0; i < n; ++i)
            controller->enqueueJob(new EmptyJob, QStringLiteral("Empty"));
        drain(map);
        state.PauseTiming();
        controller.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EnqueueRunRelease)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// 1 000 and 10 000 jobs enqueued at once and run to the end, alternating in each repetition.
// tenfold_ratio is the median of the repetitions' ratios (the goal is at most 12: no worse than
// n log n); enqueue_10k_s is the median time the 10 000 enqueue calls take before the main loop
// turns (the goal is under 2 s).
void BM_TenfoldJobs(benchmark::State& state)
{
    auto run = [](int n, double& enqueueSeconds) {
        auto map = makeMap();
        auto controller = vey::makeRefcounted<JobController>(map);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            controller->enqueueJob(new EmptyJob, QStringLiteral("Empty"));
        const auto enqueued = std::chrono::steady_clock::now();
        drain(map);
        const auto end = std::chrono::steady_clock::now();
        controller.reset();
        enqueueSeconds = std::chrono::duration<double>(enqueued - start).count();
        return std::chrono::duration<double>(end - start).count();
    };
    std::vector<double> ratios;
    std::vector<double> enqueueTimes;
    for (auto _ : state) {
        double unused = 0;
        double enqueue = 0;
        const double small = run(1000, unused);
        const double large = run(10000, enqueue);
        ratios.push_back(large / small);
        enqueueTimes.push_back(enqueue);
        state.SetIterationTime(large);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(enqueueTimes.begin(), enqueueTimes.end());
    state.counters["tenfold_ratio"] = ratios[ratios.size() / 2];
    state.counters["enqueue_10k_s"] = enqueueTimes[enqueueTimes.size() / 2];
}
BENCHMARK(BM_TenfoldJobs)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One more job enqueued and taken out again while `waiting` jobs wait in a held queue.
void BM_EnqueueDequeueBesideWaitingJobs(benchmark::State& state)
{
    const int waiting = int(state.range(0));
    auto map = makeMap();
    auto controller = vey::makeRefcounted<JobController>(map);
    controller->jobQueue()->suspend();
    for (int i = 0; i < waiting; ++i)
        controller->enqueueJob(new EmptyJob, QStringLiteral("Waiting"));
    for (auto _ : state) {
        auto* job = new EmptyJob;
        controller->enqueueJob(job, QStringLiteral("Measured"));
        controller->dequeueJob(job);
    }
    controller->cancelAllJobs();
    controller->jobQueue()->resume();
    drain(map);
}
BENCHMARK(BM_EnqueueDequeueBesideWaitingJobs)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerMappingTranslators();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
