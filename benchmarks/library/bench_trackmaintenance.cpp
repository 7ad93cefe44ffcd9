// Track maintenance hot paths: reading a track's cue and loop blobs (every track load), the
// normalised path look-up of the tempo and look-up jobs, and syncing a drive's edited copies,
// each against a bare baseline of the same run; the file-existence check of a drive (goal:
// 10 000 tracks in 1 s) and the scaling of a large embedded picture (goal: a 3000 x 3000 JPEG
// in 150 ms). The check's saves reach only their own row's cached track and look up the other
// databases' references once per batch, write only the category rows they changed and leave
// the track rows alone when only the availability changed; each batch's rows are read with a
// statement per chunk of ids inside one read transaction. What the check's wall time has
// beyond its CPU time is the drive: each batch's commit syncs four times (journal twice,
// database, cleared journal header), tens of milliseconds a batch while other programs
// write. Reading the next batch's rows on a second thread during the write was tried and
// gains little: that thread's connection finds its page cache stale after every commit and
// the writer's finds the rows cold, so both slow by about what they overlap. The scaling's
// time is mostly the deflate of the stored PNG's filtered rows: unfiltered rows would take a
// tenth of it but store up to twice the bytes (the grained picture), so the filters stay, and
// libdeflate deflates them at the platform writer's level in about a third of zlib's CPU on
// one thread; stored_bytes shows the size it keeps. The stored writer and the platform's
// (libpng and zlib at quality 0) write the same scaled covers side by side in one run:
// "cpu_ratio" is our CPU per cover over the platform's, "size_ratio" our bytes over its.

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/Track.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "library/import/AlbumArtScaling.h"
#include "library/import/PngWriter.h"
#include "library/jobs/CheckForModifiedTracksJob.h"
#include "library/jobs/FileExistsUpdateJob.h"
#include "network/file/veyFileFactory.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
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

namespace {

// The first check of a drive whose files are all gone: every track is looked at and every
// availability written, in batches. goal_share is the time over the 1 s goal.
void BM_FileExistsUpdate(benchmark::State& state)
{
    TwoDrives drives(int(state.range(0)));
    const std::shared_ptr<librarian::TrackCollection> collection = drives.source->collectionOfAllTracks();
    double seconds = 0;
    for (auto _ : state) {
        ThreadWeaver::JobPointer job(new FileExistsUpdateJob(drives.library, collection));
        const auto start = std::chrono::steady_clock::now();
        job->execute(job, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(job->status());
    }
    state.counters["goal_share"] = seconds / double(state.iterations()) / 1.0;
}
BENCHMARK(BM_FileExistsUpdate)->Arg(2500)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 3000 x 3000 cover scaled to the stored 256 x 256 PNG: a smooth gradient (the picture whose
// filtered rows made zlib's strongest level slowest) and a grained photograph-like picture.
// The second figure is the bytes stored.
QImage coverPicture(bool grained)
{
    QImage image(3000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 3000, 3000);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    if (!grained)
        return image;
    std::uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const auto channel = [grain](int value) { return std::clamp(value + grain, 0, 255); };
            row[x] = qRgb(channel(qRed(row[x]) + (x / 150 % 3) * 20), channel(qGreen(row[x])),
                          channel(qBlue(row[x]) + (y / 200 % 2) * 30));
        }
    }
    return image;
}

void BM_ScaleAlbumArt(benchmark::State& state)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!coverPicture(state.range(0) != 0).save(&buffer, "JPEG", 90)) {
        state.SkipWithError("no JPEG writer");
        return;
    }
    const std::vector<uint8_t> original(jpeg.begin(), jpeg.end());
    double seconds = 0;
    std::size_t stored = 0;
    for (auto _ : state) {
        std::vector<uint8_t> bytes = original;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scaleAlbumArt(bytes));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stored = bytes.size();
    }
    state.counters["goal_share"] = seconds / double(state.iterations()) / 0.150;
    state.counters["stored_bytes"] = double(stored);
}
BENCHMARK(BM_ScaleAlbumArt)->ArgName("grained")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The process's CPU time: a writer's helper threads count too.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_StoredPictureWriters(benchmark::State& state)
{
    const QImage cover =
        coverPicture(state.range(0) != 0).scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    double ours = 0, platform = 0;
    std::size_t oursBytes = 0, platformBytes = 0;
    for (auto _ : state) {
        double began = processCpuSeconds();
        std::vector<uint8_t> png;
        if (!writePng(cover, png))
            state.SkipWithError("no PNG written");
        ours += processCpuSeconds() - began;
        oursBytes = png.size();
        began = processCpuSeconds();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!cover.save(&buffer, "PNG", 0))
            state.SkipWithError("no platform PNG written");
        platform += processCpuSeconds() - began;
        platformBytes = std::size_t(bytes.size());
    }
    const double covers = double(state.iterations());
    state.counters["ours_cpu_ms"] = ours * 1e3 / covers;
    state.counters["platform_cpu_ms"] = platform * 1e3 / covers;
    state.counters["cpu_ratio"] = ours / platform;
    state.counters["size_ratio"] = double(oursBytes) / double(platformBytes);
}
BENCHMARK(BM_StoredPictureWriters)->ArgName("grained")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
