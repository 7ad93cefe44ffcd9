// The job controller's bookkeeping per job: decorators, a monitor node with six properties
// and the edits of the four job lists, which copy the lists.

#include "jobs/Job.h"
#include "jobs/JobController.h"
#include "statetree/StateMap.h"
#include "statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"

#include <ThreadWeaver/Queue>

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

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
