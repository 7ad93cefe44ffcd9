// Tag-reading throughput of the metadata re-read: the job reads files on all but two cores,
// against TagLib reading the same files one after another on one thread.

#include "network/file/veyFileFactory.h"
#include "library/jobs/UpdateTracksMetadataJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace {

// A short MPEG file with an ID3v2 tag of the usual text fields.
void writeTaggedMp3(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The header bytes and the frame length belong together: a reader steps to the next frame by
    // the length the header implies, so changing one without the other breaks the chain of 40
    // frames.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    for (int i = 0; i < 40; ++i)
        file.write(frame);
    // TagLib opens the file again by its path, so the buffered frames must be written out first.
    file.close();
    TagLib::MPEG::File tags(path.toLocal8Bit().constData());
    // Passing true creates the tag when the file has none, as here. The file object owns it, so it
    // must not be deleted.
    TagLib::ID3v2::Tag* tag = tags.ID3v2Tag(true);
    tag->setTitle("Title");
    tag->setArtist("Artist");
    tag->setAlbum("Album");
    tag->setGenre("Techno");
    tag->setYear(2020);
    tag->setTrack(7);
    tags.save();
}

// n tracks of one drive, each with a tagged file of its own.
struct TaggedDrive
{
    explicit TaggedDrive(int n)
    {
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        const QString music = dir.path() + QStringLiteral("/media/usb1/Music/");
        QDir().mkpath(music);
        writeTaggedMp3(music + QStringLiteral("0.mp3"));
        library = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 42);
        // No x.mp3 is created; the path only says which drive's database is wanted.
        database = library->databaseOfType(music.toStdString() + "x.mp3", librarian::EDatabaseType::Library);
        scope = std::make_unique<librarian::Database::ThreadConnectionScope>(database);
        // One transaction around the loop, so 1000 tracks cost one commit instead of one each.
        librarian::Database::Transaction transaction(database);
        for (int i = 0; i < n; ++i) {
            const QString name = QString::number(i) + QStringLiteral(".mp3");
            // 0.mp3 is the tagged original and already in place; the other tracks get copies of
            // it, so the files carry the same tag.
            if (i > 0)
                QFile::copy(music + QStringLiteral("0.mp3"), music + name);
            files.push_back(music + name);
            librarian::Track track;
            // The row holds a relative path such as ../Music/3.mp3, while files keeps the full
            // path of the same file for the TagLib run.
            track.m_path.setValue("../Music/" + name.toStdString());
            track.store(false, *database->connection());
            ids.push_back(track.id());
        }
        transaction.commit();
    }
    ~TaggedDrive()
    {
        scope.reset();
        qunsetenv("QM25_SYSROOT");
    }

    // Members are destroyed from the last to the first, so the folder goes after the library and
    // the database.
    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Database> database;
    std::unique_ptr<librarian::Database::ThreadConnectionScope> scope;
    std::vector<long long> ids;
    QStringList files;
};

void BM_UpdateTracksMetadataReadOnly(benchmark::State& state)
{
    TaggedDrive drive(int(state.range(0)));
    for (auto _ : state) {
        // Each pass looks its tracks up again with the clock stopped, so fetching them does not
        // count as reading tags.
        state.PauseTiming();
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (long long id : drive.ids)
            tracks.push_back(drive.library->track(id));
        state.ResumeTiming();
        // Only the reading: nothing is written back.
        ThreadWeaver::JobPointer job(new UpdateTracksMetadataJob(
            tracks, drive.library,
            UpdateTracksMetadataJob::SkipAlbumArt | UpdateTracksMetadataJob::SkipPerformanceData |
                UpdateTracksMetadataJob::SkipTrackRows));
        job->execute(job, nullptr);
    }
    // A rate divides by the elapsed time: 4 passes over 1000 files in 2 seconds give 2000 files/s.
    state.counters["files/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
// Wall time, because the job reads on several threads and this thread's CPU time would miss the
// others' work.
BENCHMARK(BM_UpdateTracksMetadataReadOnly)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TagLibSerialRead(benchmark::State& state)
{
    TaggedDrive drive(int(state.range(0)));
    for (auto _ : state) {
        for (const QString& path : drive.files) {
            // With its default arguments FileRef reads the audio properties too, so the baseline
            // covers more than the title.
            TagLib::FileRef file(path.toLocal8Bit().constData());
            if (!file.isNull() && file.tag())
                benchmark::DoNotOptimize(file.tag()->title().size());
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TagLibSerialRead)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
