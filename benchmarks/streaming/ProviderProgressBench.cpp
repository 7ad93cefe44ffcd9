// A provider's report of a transfer's progress, as the download manager's threads call it for
// every progress stage: the goal is under 10 µs a call. Beside it, the bare signal it emits,
// to a receiver of the same kind.
#include "streaming/tests/BareProvider.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

struct ProviderWorld
{
    ProviderWorld()
    {
        qputenv("QM25_SYSROOT", root.path().toUtf8());
        provider = std::make_unique<BareProvider>(QStringLiteral("Bench"), nullptr, nullptr);
        QObject::connect(provider.get(), &StreamingProvider::downloadProgress,
                         [this](int, quint64, quint64 current) { heard += current; });
        job->deck = 2;
        job->track.id = "5";
    }
    QTemporaryDir root;
    std::unique_ptr<BareProvider> provider;
    std::shared_ptr<HTTPDownloadJob> job = std::make_shared<HTTPDownloadJob>();
    quint64 heard = 0;
};

void BM_ProviderProgressReport(benchmark::State& state)
{
    ProviderWorld world;
    std::uint64_t current = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            world.provider->onDownloadStatus(world.job, HTTPProgress, 1 << 30, ++current));
    benchmark::DoNotOptimize(world.heard);
}
BENCHMARK(BM_ProviderProgressReport);

void BM_BareProgressSignal(benchmark::State& state)
{
    ProviderWorld world;
    std::uint64_t current = 0;
    for (auto _ : state)
        emit world.provider->downloadProgress(world.job->deck, 1 << 30, ++current);
    benchmark::DoNotOptimize(world.heard);
}
BENCHMARK(BM_BareProgressSignal);

} // namespace
