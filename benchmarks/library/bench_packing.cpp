// Packing's work before the first copy, for 5 000 tracks of one drive onto a drive whose music
// folder holds 10 000 files: the tracks and their copies looked up, the music folder listed and
// every file matched against it, and the space check (three row-size queries per track).
// Goals: matching 10 000 against 10 000 in 200 ms, the space check of 5 000 tracks in 1 s;
// goal_share is the measured time over their sum.

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "library/jobs/AbstractPackingJob.h"
#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kTracks = 5000;
constexpr int kExistingFiles = 10000;

// Stops after the space check, as a pack onto a full drive would.
class CheckingPack : public AbstractPackingJob
{
public:
    using AbstractPackingJob::AbstractPackingJob;

protected:
    bool skipsDatabaseUpdate() const override { return true; }
    int onTrackPacked(const std::shared_ptr<librarian::Track>&, qint64, int) override { return 0; }
};

struct TwoDrives
{
    TwoDrives() : dir(QDir::tempPath() + QStringLiteral("/qm25-bench-packing-XXXXXX"))
    {
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        const QString media = dir.path() + QStringLiteral("/media/");
        QDir().mkpath(media + QStringLiteral("usb1/Music"));
        QDir().mkpath(media + QStringLiteral("usb2"));
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        librarian =
            std::make_shared<librarian::Librarian>(nullptr, std::make_shared<veyFileFactory>(false), 1);
        source =
            librarian->getOrCreateDatabaseForDatabaseRootPath((media + QStringLiteral("usb1")).toStdString());
        destination =
            librarian->getOrCreateDatabaseForDatabaseRootPath((media + QStringLiteral("usb2")).toStdString());
        const QString music = QString::fromStdString(destination->path()) + QStringLiteral("/Music/Artist/");
        QDir().mkpath(music);
        for (int i = 0; i < kExistingFiles; ++i) {
            QFile file(music + QStringLiteral("e%1.mp3").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        auto connection = source->connection();
        connection->executeWithValues("BEGIN", {});
        for (int i = 0; i < kTracks; ++i) {
            const QString path = media + QStringLiteral("usb1/Music/t%1.mp3").arg(i);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("xx");
            librarian::Track track;
            track.m_path.setValue(path.toStdString());
            track.m_filename.setValue(QStringLiteral("t%1.mp3").arg(i).toStdString());
            track.m_title.setValue("Title " + std::to_string(i));
            track.m_artist.setValue("Artist");
            track.store(false, *connection);
            ids << track.id();
        }
        connection->executeWithValues("COMMIT", {});
    }

    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
    std::shared_ptr<librarian::Database> source;
    std::shared_ptr<librarian::Database> destination;
    QVector<qint64> ids;
};

void BM_PackingChecksBeforeCopying(benchmark::State& state)
{
    static TwoDrives drives;
    const QString root = drives.dir.path() + QStringLiteral("/media/usb2");
    for (auto _ : state) {
        auto* job = new CheckingPack(drives.librarian, nullptr, root);
        job->setTrackIds(drives.ids);
        job->setFreeSpaceProvider([](const QString&) { return std::optional<qint64>(qint64(1) << 40); });
        ThreadWeaver::JobPointer pointer(job);
        pointer->execute(pointer, nullptr);
        benchmark::DoNotOptimize(pointer->status());
    }
    state.counters["goal_share"] = benchmark::Counter(
        1.2 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PackingChecksBeforeCopying)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
