// Adding a large folder of new files to the file-system database (no tag reading), and the
// per-file look-up by path that decides whether a file is new. Goals: 10 000 files in under
// 10 s on tmpfs, one look-up under 0.3 ms. The baseline is a bare prepared SELECT by path on
// the same database file.

#include "Librarian/collection/TrackCollection.h"
#include "network/file/veyFileFactory.h"
#include "library/jobs/AddTracksJob.h"
#include "library/jobs/RemoveTracksJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <memory>

namespace {

// On tmpfs where there is one: the goal is about the library, not the disk.
QString scratchBase()
{
    return QDir(QStringLiteral("/dev/shm")).exists()
               ? QStringLiteral("/dev/shm/qm25-bench-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/qm25-bench-XXXXXX");
}

struct Library
{
    explicit Library(int files) : dir(scratchBase())
    {
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media/usb1/Music");
        QDir(dir.path()).mkpath("tmp");
        for (int i = 0; i < files; ++i) {
            QFile file(music(i));
            file.open(QIODevice::WriteOnly);
        }
        librarian =
            std::make_shared<librarian::Librarian>(nullptr, std::make_shared<veyFileFactory>(false), 1);
        librarian->addDefaultDevice(dir.path().toStdString() + "/media/internal/Halcyon Library");
    }
    ~Library()
    {
        librarian.reset();
        qunsetenv("QM25_SYSROOT");
    }
    QString music(int i) const { return dir.path() + QStringLiteral("/media/usb1/Music/f%1.wav").arg(i); }

    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
};

std::unique_ptr<AddTracksJob> fileSystemJob(Library& library)
{
    auto job = std::make_unique<AddTracksJob>(
        QList<QUrl>{QUrl::fromLocalFile(library.dir.path() + "/media/usb1/Music")}, true, library.librarian,
        QString(), QString(), QString());
    // Source flag 0x08: the file-system database, where new files get no tag reading.
    job->setTrackCollection(librarian::TrackCollection::create(library.librarian, 0x08, false));
    return job;
}

void BM_AddTracksToFileSystemDatabase(benchmark::State& state)
{
    const int files = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Library library(files);
        auto job = fileSystemJob(library);
        state.ResumeTiming();
        job->blockingExecute();
        benchmark::DoNotOptimize(job->addedTrackIds.size());
    }
    state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_AddTracksToFileSystemDatabase)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The look-up of a path in a database of 10 000 tracks, as the job makes it per file.
void BM_TrackByPathInMainDatabase(benchmark::State& state)
{
    Library library(10000);
    fileSystemJob(library)->blockingExecute();
    int i = 0;
    for (auto _ : state) {
        auto track = library.librarian->trackByPathInMainDatabase(library.music(i++ % 10000).toStdString());
        benchmark::DoNotOptimize(track);
    }
}
BENCHMARK(BM_TrackByPathInMainDatabase)->Unit(benchmark::kMicrosecond);

// Baseline: a bare prepared SELECT of the row id by path on the same file.
void BM_BareSqliteSelectByPath(benchmark::State& state)
{
    Library library(10000);
    fileSystemJob(library)->blockingExecute();
    const auto database = library.librarian->fixedDatabase(librarian::EDatabaseType::FileSystem);
    const std::string file = database->path() + "/fsm.db";
    sqlite3* handle = nullptr;
    sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT id FROM Track WHERE path = ? LIMIT 1", -1, &statement, nullptr);
    int i = 0;
    for (auto _ : state) {
        const std::string path = library.music(i++ % 10000).toStdString();
        sqlite3_bind_text(statement, 1, path.c_str(), int(path.size()), SQLITE_TRANSIENT);
        benchmark::DoNotOptimize(sqlite3_step(statement));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
}
BENCHMARK(BM_BareSqliteSelectByPath)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Removing 1 000 tracks spread over three drives, each with a copied-file mark and a
// reference on another drive: the goal is under 5 s.
void BM_RemoveTracksOverThreeDrives(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Library library(0);
        std::vector<std::shared_ptr<librarian::Database>> drives;
        for (const char* drive : {"usb1", "usb2", "usb3"})
            drives.push_back(
                library.librarian->databaseOfType(library.dir.path().toStdString() + "/media/" + drive + "/x",
                                                  librarian::EDatabaseType::Library));
        std::vector<long long> ids;
        for (int i = 0; i < 1000; ++i) {
            const auto& database = drives[std::size_t(i % 3)];
            librarian::Track track;
            track.m_path.setValue(database->libraryFolder() + "/../t" + std::to_string(i) + ".mp3");
            track.store(false, *database->connection());
            ids.push_back(track.id());
            if (i % 10 == 0) {
                long long reference = -1;
                library.librarian->createTrackReference(drives[std::size_t((i + 1) % 3)], track, reference);
            }
        }
        RemoveTracksJob job(library.librarian, ids);
        state.ResumeTiming();
        job.blockingExecute();
    }
}
BENCHMARK(BM_RemoveTracksOverThreeDrives)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
