// Decompress and decode a 6 MB high-resolution waveform blob as a track load does on the main
// thread (goal: under 40 ms); the bare qUncompress of the same blob is the baseline.

#include "library/trackdata/WaveformData.h"

#include <QByteArray>
#include <QDataStream>

#include <benchmark/benchmark.h>

namespace {

QByteArray compressedHighResolutionBlob()
{
    WaveformData waveform(WaveformData::HighResolutionEntrySize);
    const int entries = 1000000; // 6 MB
    waveform.totalEntries = entries;
    waveform.entries.resize(size_t(entries) * 6);
    for (size_t i = 0; i < waveform.entries.size(); ++i)
        waveform.entries[i] = uint8_t((i * 7919u) >> 5);
    return qCompress(writeWaveform(waveform));
}

void BM_HighResolutionBlobLoad(benchmark::State& state)
{
    const QByteArray blob = compressedHighResolutionBlob();
    for (auto _ : state) {
        WaveformData waveform(WaveformData::HighResolutionEntrySize);
        readHighResolutionWaveform(waveform, uncompressBlob(blob));
        benchmark::DoNotOptimize(waveform.entries.data());
    }
}
BENCHMARK(BM_HighResolutionBlobLoad)->Unit(benchmark::kMillisecond);

void BM_HighResolutionBlobUncompressOnly(benchmark::State& state)
{
    const QByteArray blob = compressedHighResolutionBlob();
    for (auto _ : state)
        benchmark::DoNotOptimize(qUncompress(blob).constData());
}
BENCHMARK(BM_HighResolutionBlobUncompressOnly)->Unit(benchmark::kMillisecond);

} // namespace
