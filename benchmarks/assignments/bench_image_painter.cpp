// Controller display conversions against their time goals: a 128x64 monochrome page as hex
// text (goal 1 ms) and the 7-bit packing of the largest PNG upload (goal 5 ms); a plain copy
// of the same bytes is the same-run baseline.

#include "assignments/ImagePainter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using veyAssignments::Graphics::ImagePainter;

namespace {

void BM_ImageToStringPaged128x64(benchmark::State& state)
{
    ImagePainter painter;
    painter.setWidth(128);
    painter.setHeight(64);
    painter.setFormat(ImagePainter::TR56_DISPLAY);
    painter.begin();
    painter.clear(Qt::black);
    for (int i = 0; i < 64; i += 3)
        painter.fillRect(i, i / 2, 20, 5, Qt::white);
    for (auto _ : state)
        benchmark::DoNotOptimize(painter.imageToString(0, 0, 128, 64));
}
BENCHMARK(BM_ImageToStringPaged128x64)->Unit(benchmark::kMicrosecond);

QByteArray largestUpload()
{
    QByteArray data(ImagePainter::MaxPngSize, 0);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 131 + 17);
    return data;
}

void BM_SevenBitPackLargestUpload(benchmark::State& state)
{
    const QByteArray data = largestUpload();
    for (auto _ : state)
        benchmark::DoNotOptimize(ImagePainter::to7Bit(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_SevenBitPackLargestUpload)->Unit(benchmark::kMicrosecond);

void BM_CopyLargestUploadBaseline(benchmark::State& state)
{
    const QByteArray data = largestUpload();
    std::vector<char> target(size_t(data.size()));
    for (auto _ : state) {
        std::memcpy(target.data(), data.constData(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CopyLargestUploadBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
