#include "nfs/veyNfsMessages.h"
#include "nfs/veySparseBitArray.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <cstring>

using veyNfsMessages::Message;

namespace {
constexpr int PageCount = 100000;
}

// 100,000 pages as eFileData messages: each encoded into its own packet and decoded back.
void BM_NfsFileDataEncodeDecode100k(benchmark::State& state)
{
    Message page = Message::make(veyNfsMessages::eFileData, 42);
    page.data = QByteArray(veyNfsMessages::PageSize, 'p');
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < PageCount; ++i) {
            page.offset = qint64(i) * veyNfsMessages::PageSize;
            const QList<Message> back = veyNfsMessages::decodePacket(veyNfsMessages::encode(page));
            bytes += back.first().data.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_NfsFileDataEncodeDecode100k)->Unit(benchmark::kMillisecond);

// Baseline of the same run: copying the same pages into fresh packets and out again.
void BM_PlainPageCopy100k(benchmark::State& state)
{
    const QByteArray page(veyNfsMessages::PageSize, 'p');
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < PageCount; ++i) {
            QByteArray packet(page.constData(), page.size());
            QByteArray out(packet.size(), Qt::Uninitialized);
            std::memcpy(out.data(), packet.constData(), size_t(packet.size()));
            bytes += out.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainPageCopy100k)->Unit(benchmark::kMillisecond);

// A file read from its start: a million ascending pages into one range.
void BM_SparseSetAscendingMillion(benchmark::State& state)
{
    for (auto _ : state) {
        veySparseBitArray pages;
        for (quint32 i = 0; i < 1000000; ++i)
            pages.set(i);
        benchmark::DoNotOptimize(pages.rangeCount());
    }
}
BENCHMARK(BM_SparseSetAscendingMillion)->Unit(benchmark::kMillisecond);
