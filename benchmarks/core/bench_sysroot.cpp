/*
 * Times vey::devicePath on one fixed path string, which is built before the timed loop starts.
 */
#include "core/util/SysRoot.h"

#include <benchmark/benchmark.h>

static void BM_DevicePath(benchmark::State& state)
{
    const QString path = QStringLiteral("/media/kb90-internal/Engine Library");
    for (auto _ : state)
        benchmark::DoNotOptimize(vey::devicePath(path));
}
BENCHMARK(BM_DevicePath);
