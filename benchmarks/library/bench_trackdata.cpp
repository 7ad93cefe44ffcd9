// The track-data factory's cache hit with a thousand live objects, and the analysis queue taking
// a hundred thousand ids at once; each against the bare container work in the same run.

#include "library/analysis/AnalysisManager.h"
#include "library/analysis/AnalysisQueue.h"
#include "network/file/veyFileFactory.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "library/trackdata/FileInfoPathLess.h"
#include "library/trackdata/LibrarianTrackDataFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <unordered_set>

namespace {

// A library of n tracks on one drive of a private system root, each with a live track-data
// object held for the whole benchmark.
struct CachedLibrary
{
    explicit CachedLibrary(int n)
    {
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media/usb1/Music");
        auto files = std::make_shared<veyFileFactory>(false);
        library = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {}, files, 42);
        // Track 0's file does not exist yet at this point; only its folder does.
        database = library->databaseForPathAndType(path(0).toStdString(), librarian::EDatabaseType::Library);
        scope = std::make_unique<librarian::Database::ThreadConnectionScope>(database);
        {
            // The block ends the transaction before the factory is built, so the factory starts on
            // committed rows.
            librarian::Database::Transaction transaction(database);
            for (int i = 0; i < n; ++i) {
                // Opening for writing creates the file, and the temporary closes it at once,
                // leaving it empty.
                QFile(path(i)).open(QIODevice::WriteOnly);
                librarian::Track track;
                track.m_path.setValue("../Music/" + std::to_string(i) + ".flac");
                track.store(false, *database->connection());
            }
            transaction.commit();
        }
        factory = vey::makeRefcounted<LibrarianTrackDataFactory>(
            library, files, std::make_unique<AnalysisManager>(0, AnalysisManager::Options()), 58.0, 195.0, 0);
        // A reference to each object keeps it alive, so the timed calls can find it again and the
        // cache size can be checked against n.
        for (int i = 0; i < n; ++i)
            held.push_back(factory->createTrackData(path(i)));
    }
    ~CachedLibrary()
    {
        // The release order runs from the users down to what they use: track data, factory,
        // connection scope, database, library.
        held.clear();
        factory.reset();
        // Deletions asked for with deleteLater wait for an event loop, and none runs here, so they
        // are carried out by hand while the database and the library are still held.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scope.reset();
        database.reset();
        library.reset();
        qunsetenv("QM25_SYSROOT");
    }
    QString path(int i) const { return dir.path() + QStringLiteral("/media/usb1/Music/%1.flac").arg(i); }

    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Database> database;
    std::unique_ptr<librarian::Database::ThreadConnectionScope> scope;
    vey::refptr<LibrarianTrackDataFactory> factory;
    std::vector<vey::refptr<ITrackData>> held;
};

void BM_FactoryCacheHit(benchmark::State& state)
{
    CachedLibrary cached(int(state.range(0)));
    // The middle key: for 1000 tracks it is 500.flac, the same file name the map baseline looks
    // up.
    const QString path = cached.path(int(state.range(0)) / 2);
    for (auto _ : state) {
        vey::refptr<ITrackData> hit = cached.factory->createTrackData(path);
        benchmark::DoNotOptimize(hit.get());
    }
    if (cached.factory->cacheSize() != std::size_t(state.range(0)))
        state.SkipWithError("cache does not hold every object");
}
BENCHMARK(BM_FactoryCacheHit)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Baseline: the lookup of one key in a map of the same keys and order.
void BM_FileInfoMapLookup(benchmark::State& state)
{
    QTemporaryDir dir;
    std::map<QFileInfo, int, FileInfoPathLess> map;
    for (int i = 0; i < state.range(0); ++i) {
        const QString path = dir.path() + QStringLiteral("/%1.flac").arg(i);
        // Created before its QFileInfo, so each key describes an existing file, as in
        // CachedLibrary.
        QFile(path).open(QIODevice::WriteOnly);
        map.emplace(QFileInfo(path), i);
    }
    const QString path = dir.path() + QStringLiteral("/%1.flac").arg(state.range(0) / 2);
    // The QFileInfo is made inside the loop, so building the key is timed along with the search,
    // which takes about ten comparisons among 1000 keys.
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(QFileInfo(path)));
}
BENCHMARK(BM_FileInfoMapLookup)->Arg(1000)->Unit(benchmark::kMicrosecond);

QVector<int64_t> manyIds(int n)
{
    QVector<int64_t> ids;
    ids.reserve(n);
    // Gives 1, 8, 15 and so on, up to 699994 for 100000 ids. They all differ, so a dedupe checks
    // each one but drops none; the cast keeps the product in 64 bits.
    for (int i = 0; i < n; ++i)
        ids.push_back(int64_t(i) * 7 + 1);
    return ids;
}

// The queue's list work for ids it cannot resolve (no database holds them): dedupe and append.
void BM_QueueAddTracks(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
    auto library = std::make_shared<librarian::Librarian>(
        [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
        std::make_shared<veyFileFactory>(false), 42);
    const QVector<int64_t> ids = manyIds(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // A new queue for each pass, made with the clock stopped: in a used one the same ids would
        // already be waiting, and the dedupe would drop them.
        auto queue = vey::makeRefcounted<AnalysisQueue>(0, nullptr, library);
        state.ResumeTiming();
        emit queue->addTracks(ids, AnalysisQueue::Analyze);
        benchmark::DoNotOptimize(queue->waitingCount());
    }
    qunsetenv("QM25_SYSROOT");
}
BENCHMARK(BM_QueueAddTracks)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: the same ids into a hash set and a list.
void BM_HashSetAndListOfIds(benchmark::State& state)
{
    const QVector<int64_t> ids = manyIds(int(state.range(0)));
    for (auto _ : state) {
        std::unordered_set<int64_t> seen;
        QList<int64_t> list;
        for (int64_t id : ids) {
            // The second member is true only for an id not seen before, so the list keeps the
            // order of first appearance: 8, 1, 8 becomes 8, 1.
            if (seen.insert(id).second)
                list.push_back(id);
        }
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_HashSetAndListOfIds)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
