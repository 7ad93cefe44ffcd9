#include "network/nfs/veyNfsMessages.h"
#include "network/nfs/veySparseBitArray.h"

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

#include "core/util/PageCache.h"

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

namespace {
// A cache of 128,000 slots, every one holding a page that the returned list references.
std::vector<veyUtils::PageSlot*> fillCache(veyUtils::PageCache& cache, veyUtils::IPageFiller& filler)
{
    std::vector<veyUtils::PageSlot*> held;
    held.reserve(128000);
    if (cache.getPages(&filler, 1, 0, 127999, held) != 1)
        held.clear();
    return held;
}
} // namespace

// The worst eviction case: 128,000 slots, every one referenced.
void BM_PageCacheEvictionWalkAllReferenced(benchmark::State& state)
{
    veyUtils::PageCache cache(uint64_t(128000) * 4096);
    ZeroFiller filler;
    const std::vector<veyUtils::PageSlot*> held = fillCache(cache, filler);
    if (held.empty()) {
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

// A full cache with a single page nobody reads: a miss must find that one.
void BM_PageCacheEvictionWalkOneFree(benchmark::State& state)
{
    veyUtils::PageCache cache(uint64_t(128000) * 4096);
    ZeroFiller filler;
    std::vector<veyUtils::PageSlot*> held = fillCache(cache, filler);
    if (held.empty()) {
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

#include "network/tests/ExchangeTestSupport.h"
#include "network/exchange/Service.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsFileFactory.h"
#include "network/nfs/veyNfsHost.h"
#include "network/nfs/veyNfsRootDirectory.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int RemoteFileSize = 20 * 1024 * 1024;

// Player B shares a folder with a 20 MB file; player A reads it over one loopback connection.
struct TwoSharingPlayers
{
    struct Player
    {
        vey::refptr<exchangetest::FakeNetwork> network = vey::makeRefcounted<exchangetest::FakeNetwork>();
        std::shared_ptr<veyNfsFileFactory> factory = std::make_shared<veyNfsFileFactory>(false);
        vey::refptr<veyNfs> nfs;
        vey::refptr<veyNetworkExchange::Host> peer;
        QUuid uuid = QUuid::createUuid();
    };
    TwoSharingPlayers()
    {
        QFile file(folder.path() + "/track.bin");
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(RemoteFileSize, 'r'));
        const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
        join(a, b.uuid, a.uuid, pair.client);
        join(b, a.uuid, b.uuid, pair.server);
        qm25test::waitUntil([&] { return a.nfs->hosts().size() == 1 && b.nfs->hosts().size() == 1; });
        b.nfs->rootDirectory()->mountDirectory(QUrl::fromLocalFile(folder.path()), "Music", -1);
    }
    ~TwoSharingPlayers()
    {
        for (Player* p : {&a, &b}) {
            p->factory->setNfs({});
            p->nfs.reset();
        }
    }
    static void join(Player& p, const QUuid& other, const QUuid& own,
                     const QSharedPointer<QTcpSocket>& socket)
    {
        p.nfs = veyNfs::create(p.network, p.factory, uint64_t(64) << 20);
        p.factory->setNfs(p.nfs);
        p.peer = vey::makeRefcounted<veyNetworkExchange::Host>(other, own);
        p.peer->getOrCreateService(QStringLiteral("FileTransfer"), 0, nullptr)->addStream(socket);
        p.peer->setConnected(true);
        p.network->addHost(p.peer);
    }
    QString remotePath() { return "/net:/" + b.uuid.toString().mid(1, 36) + "/Music/track.bin"; }

    QTemporaryDir folder;
    Player a, b;
};

} // namespace

// A deck load of a 20 MB file from another player: pages asked, served one per step and
// copied out, with this thread delivering the messages as the exchange thread does.
void BM_RemoteFileRead20MB(benchmark::State& state)
{
    TwoSharingPlayers players;
    for (auto _ : state) {
        const vey::refptr<veyFile> file = players.a.factory->createFile(players.remotePath().toUtf8(), 0);
        std::atomic<int64_t> got{-2};
        std::thread reader([&] {
            QByteArray out(RemoteFileSize, Qt::Uninitialized);
            got = file && file->open(veyFile::Read | veyFile::Raw) ? file->read(out.data(), out.size()) : -1;
        });
        // The exchange thread's loop, without a test's polling pauses.
        while (got.load() == -2)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        reader.join();
        if (got.load() != RemoteFileSize)
            state.SkipWithError("short read");
        // The next round reads through a new remote file, not the cache.
        state.PauseTiming();
        file->close();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * RemoteFileSize);
}
BENCHMARK(BM_RemoteFileRead20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline of the same run: the same file read locally.
void BM_LocalFileRead20MB(benchmark::State& state)
{
    TwoSharingPlayers players;
    for (auto _ : state) {
        QFile file(players.folder.path() + "/track.bin");
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll().size());
    }
    state.SetBytesProcessed(state.iterations() * RemoteFileSize);
}
BENCHMARK(BM_LocalFileRead20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#include "network/nfs/veyNfsSubDirectory.h"

// One processing step of a folder of 10,000 names being listed to a peer: one page of 100
// names read and sent (the peer here has no connection, so the send returns at once).
void BM_SubDirectoryListingStep10k(benchmark::State& state)
{
    QTemporaryDir folder;
    for (int i = 0; i < 10000; ++i) {
        QFile file(folder.path() + QStringLiteral("/track%1.mp3").arg(i));
        file.open(QIODevice::WriteOnly);
    }
    auto directory = vey::makeRefcounted<veyNfsSubDirectory>(QUrl::fromLocalFile(folder.path()));
    auto peer = vey::makeRefcounted<veyNfsHost>(
        vey::makeRefcounted<veyNetworkExchange::Host>(QUuid::createUuid(), QUuid::createUuid()));
    directory->registerListeningHost(peer, 1);
    quint32 nextId = 2;
    for (auto _ : state) {
        bool more = false;
        directory->process(&more);
        if (!more) {
            // A finished listing: a new listener starts it again (not timed).
            state.PauseTiming();
            directory->unregisterListeningHost(peer);
            directory->registerListeningHost(peer, nextId++);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SubDirectoryListingStep10k)->Unit(benchmark::kMicrosecond);

// 100,000 asks for a folder of a peer that is already open: each is the peer's lookup, the
// table lock and one hash lookup. Goal: under 50 ms.
void BM_NfsGetDirectoryCacheHits100k(benchmark::State& state)
{
    TwoSharingPlayers players;
    const QUrl url("net://" + players.b.uuid.toString().mid(1, 36) + "/Music");
    const vey::refptr<veyNfsDirectory> open = players.a.nfs->getDirectory(url);
    if (!open) {
        state.SkipWithError("no folder of the peer");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(players.a.nfs->getDirectory(url).get());
    }
}
BENCHMARK(BM_NfsGetDirectoryCacheHits100k)->Unit(benchmark::kMillisecond);

// Baseline of the same run: a mutex and one lookup in a hash keyed by the same URL.
void BM_MutexAndUrlHashLookup100k(benchmark::State& state)
{
    std::mutex mutex;
    QHash<QUrl, int> table;
    const QUrl url("net://0b000000-0000-4000-8000-00000000000b/Music");
    table.insert(url, 1);
    for (int i = 0; i < 100; ++i)
        table.insert(QUrl(url.toString() + QString::number(i)), i);
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            benchmark::DoNotOptimize(table.value(url));
        }
    }
}
BENCHMARK(BM_MutexAndUrlHashLookup100k)->Unit(benchmark::kMillisecond);
