// CRC-32 of a large analyser chunk (goal: 8 MiB under 20 ms), against zlib's crc32 in the same run.

#include "library/analysis/OfflineAnalysisProtocol.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

QByteArray chunk()
{
    QByteArray data(8 * 1024 * 1024, '\0');
    // The unsigned factor makes the product wrap modulo 2^32, and its top byte is kept: i = 1
    // gives 0x9E, i = 2 gives 0x3C. The bytes vary, yet are the same in each run.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 2654435761u) >> 24);
    return data;
}

void BM_AnalysisLinkCrc8MiB(benchmark::State& state)
{
    const QByteArray data = chunk();
    // The chunk is made before the loop, so only the checksum is timed; DoNotOptimize keeps the
    // compiler from dropping the unused result.
    for (auto _ : state)
        benchmark::DoNotOptimize(veyOfflineAnalysisProtocol::crc32(data.constData(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_AnalysisLinkCrc8MiB)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc8MiB(benchmark::State& state)
{
    const QByteArray data = chunk();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ::crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_ZlibCrc8MiB)->Unit(benchmark::kMillisecond);

} // namespace
