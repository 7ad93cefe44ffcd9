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

#include "util/PageCache.h"

namespace {
struct ZeroFiller : veyUtils::IPageFiller
{
    void fillPage(veyUtils::PageSlot*, int* result) override { *result = 1; }
};
} // namespace

// A read of 1,000 pages that are all cached: the hit path.
void BM_PageCacheHits1000(benchmark::State& state)
{
    veyUtils::PageCache cache(uint64_t(2000) * 4096);
    ZeroFiller filler;
    std::vector<veyUtils::PageSlot*> pages;
    pages.reserve(1000);
    cache.getPages(&filler, 1, 0, 999, pages);
    for (veyUtils::PageSlot* page : pages)
        cache.releaseSlot(page);
    for (auto _ : state) {
        pages.clear();
        if (cache.getPages(&filler, 1, 0, 999, pages) != 1)
            state.SkipWithError("miss");
        for (veyUtils::PageSlot* page : pages)
            cache.releaseSlot(page);
    }
}
BENCHMARK(BM_PageCacheHits1000)->Unit(benchmark::kMicrosecond);

// The worst eviction walk: 128,000 slots, every one referenced, so a miss looks at all of
// them before it gives up.
void BM_PageCacheEvictionWalkAllReferenced(benchmark::State& state)
{
    veyUtils::PageCache cache(uint64_t(128000) * 4096);
    ZeroFiller filler;
    std::vector<veyUtils::PageSlot*> held;
    held.reserve(128000);
    if (cache.getPages(&filler, 1, 0, 127999, held) != 1) {
        state.SkipWithError("fill failed");
        return;
    }
    std::vector<veyUtils::PageSlot*> none;
    for (auto _ : state) {
        none.clear();
        benchmark::DoNotOptimize(cache.getPages(&filler, 2, 0, 0, none));
    }
    for (veyUtils::PageSlot* page : held)
        cache.releaseSlot(page);
}
BENCHMARK(BM_PageCacheEvictionWalkAllReferenced)->Unit(benchmark::kMillisecond);

// A full cache with a single page nobody reads: a miss walks until it finds it.
void BM_PageCacheEvictionWalkOneFree(benchmark::State& state)
{
    veyUtils::PageCache cache(uint64_t(128000) * 4096);
    ZeroFiller filler;
    std::vector<veyUtils::PageSlot*> held;
    held.reserve(128000);
    if (cache.getPages(&filler, 1, 0, 127999, held) != 1) {
        state.SkipWithError("fill failed");
        return;
    }
    cache.releaseSlot(held.back());
    held.pop_back();
    std::vector<veyUtils::PageSlot*> page;
    uint64_t next = 0;
    for (auto _ : state) {
        page.clear();
        const uint64_t key = next++;
        if (cache.getPages(&filler, 2, key, key, page) != 1)
            state.SkipWithError("no slot");
        cache.releaseSlot(page.front());
    }
    for (veyUtils::PageSlot* slot : held)
        cache.releaseSlot(slot);
}
BENCHMARK(BM_PageCacheEvictionWalkOneFree)->Unit(benchmark::kMillisecond);
