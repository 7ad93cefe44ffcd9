// Track maintenance hot paths: reading a track's cue and loop blobs (every track load), the
// normalised path look-up of the tempo and look-up jobs, and syncing a drive's edited copies.
// Each against a bare baseline of the same run.

#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "network/file/veyFileFactory.h"
#include "library/jobs/CheckForModifiedTracksJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/Track.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <set>

namespace {

QByteArray cueBlob()
{
    CueData cues;
    for (int i = 0; i < 8; ++i)
        cues.setQuickCuePosition(i, 1000.0 * (i + 1));
    return cues.serialize();
}

void BM_CueDataDeserialize(benchmark::State& state)
{
    const QByteArray blob = cueBlob();
    CueData cues;
    for (auto _ : state)
        cues.deserialize(blob);
}
BENCHMARK(BM_CueDataDeserialize)->Unit(benchmark::kMicrosecond);

void BM_LoopDataDeserialize(benchmark::State& state)
{
    LoopData loops;
    const std::vector<uint8_t> blob = loopDataToRecords(loops);
    for (auto _ : state)
        loops.deserialize(blob);
}
BENCHMARK(BM_LoopDataDeserialize)->Unit(benchmark::kMicrosecond);

// The baseline of both: a copy of the blob's bytes.
void BM_BlobCopy(benchmark::State& state)
{
    const QByteArray blob = cueBlob();
    for (auto _ : state) {
        QByteArray copy(blob.constData(), blob.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BlobCopy)->Unit(benchmark::kMicrosecond);

// Two drives of a private system root: n tracks on the first, their packed copies on the
// second, each copy edited there.
struct TwoDrives
{
    explicit TwoDrives(int n)
    {
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media/usb1/Music");
        QDir(dir.path()).mkpath("media/usb2/Music");
        library = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 42);
        source = library->databaseOfType(dir.path().toStdString() + "/media/usb1/Music/x.mp3",
                                         librarian::EDatabaseType::Library);
        drive = library->databaseOfType(dir.path().toStdString() + "/media/usb2/Music/x.mp3",
                                        librarian::EDatabaseType::Library);
        sourceScope = std::make_unique<librarian::Database::ThreadConnectionScope>(source);
        driveScope = std::make_unique<librarian::Database::ThreadConnectionScope>(drive);
        const std::string uuid = source->connection()->uuid();
        librarian::Database::Transaction sourceTransaction(source);
        librarian::Database::Transaction driveTransaction(drive);
        std::vector<long long> copyIds;
        for (int i = 0; i < n; ++i) {
            librarian::Track original;
            original.m_path.setValue("../Music/" + std::to_string(i) + ".mp3");
            original.m_title.setValue("Old");
            original.store(false, *source->connection());
            librarian::Track copy;
            copy.m_path.setValue("../Music/" + std::to_string(i) + ".mp3");
            copy.store(false, *drive->connection());
            librarian::CopiedTrack mark;
            mark.m_trackId.setValue(copy.m_id.value());
            mark.m_uuidOfSourceDatabase.setValue(uuid);
            mark.m_idOfTrackInSourceDatabase.setValue(original.m_id.value());
            mark.insert(*drive->connection());
            copyIds.push_back(copy.id());
        }
        sourceTransaction.commit();
        driveTransaction.commit();
        for (long long id : copyIds)
            copies.push_back(drive->track(id));
    }
    ~TwoDrives()
    {
        copies.clear();
        driveScope.reset();
        sourceScope.reset();
        qunsetenv("QM25_SYSROOT");
    }
    void editCopies(int round)
    {
        librarian::Database::Transaction transaction(drive);
        for (const auto& copy : copies) {
            copy->m_title.setValue("New " + std::to_string(round));
            copy->m_metaDataIntegerFlag6.setValue(true);
            copy->save();
        }
        transaction.commit();
    }
    std::set<long long> ids() const
    {
        std::set<long long> out;
        for (const auto& copy : copies)
            out.insert(copy->id());
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Database> source;
    std::shared_ptr<librarian::Database> drive;
    std::unique_ptr<librarian::Database::ThreadConnectionScope> sourceScope;
    std::unique_ptr<librarian::Database::ThreadConnectionScope> driveScope;
    std::vector<std::shared_ptr<librarian::Track>> copies;
};

// The normalised look-up of a path among n tracks, against the normalisation alone.
void BM_TrackByNormalisedPath(benchmark::State& state)
{
    TwoDrives drives(int(state.range(0)));
    const QString path = drives.dir.path() + QStringLiteral("/media/usb1/Music/500.mp3");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            drives.library->trackByPath(path.normalized(QString::NormalizationForm_C).toStdString()));
}
BENCHMARK(BM_TrackByNormalisedPath)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PathNormalisation(benchmark::State& state)
{
    const QString path = QStringLiteral("/media/usb1/Music/500.mp3");
    for (auto _ : state)
        benchmark::DoNotOptimize(path.normalized(QString::NormalizationForm_C).toStdString());
}
BENCHMARK(BM_PathNormalisation)->Unit(benchmark::kMicrosecond);

// Syncing n edited copies back, against saving the n copies alone (the edit step).
void BM_SyncModifiedTracks(benchmark::State& state)
{
    TwoDrives drives(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drives.editCopies(++round);
        state.ResumeTiming();
        ThreadWeaver::JobPointer job(new SyncModifiedTracksJob(
            nullptr, drives.library, drives.library->deviceOfDatabase(*drives.drive), drives.ids()));
        job->execute(job, nullptr);
    }
}
BENCHMARK(BM_SyncModifiedTracks)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SaveEditedCopies(benchmark::State& state)
{
    TwoDrives drives(int(state.range(0)));
    int round = 0;
    for (auto _ : state)
        drives.editCopies(++round);
}
BENCHMARK(BM_SaveEditedCopies)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
