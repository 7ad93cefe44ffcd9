// Another DJ program's library file mirrored into the library: a generated file of N tracks
// with two N-entry playlists, a first run into an empty database and an unchanged re-run, the
// metadata step left out (a job that does nothing). Goal: 20 000 tracks within 10 s each way,
// about 0.5 ms per track end to end; the counter "per_track_ms" is that figure.

#include "Librarian/library/Librarian.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "library/import/ThirdPartyUpdateJob.h"
#include "network/file/veyFileFactory.h"
#include "translators/MappingTranslators.h"

#include <ThreadWeaver/Job>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString scratchBase()
{
    return QDir(QStringLiteral("/dev/shm")).exists()
               ? QStringLiteral("/dev/shm/qm25-bench-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/qm25-bench-XXXXXX");
}

class NoWork : public ThreadWeaver::Job
{
protected:
    void run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*) override {}
};

template <class Import> class WithoutMetadata : public Import
{
public:
    using Import::Import;

protected:
    ThreadWeaver::JobPointer createMetadataJob(std::vector<typename Import::TrackPointer>,
                                               const std::shared_ptr<librarian::Librarian>&, int) override
    {
        return ThreadWeaver::JobPointer(new NoWork);
    }
};

struct Library
{
    explicit Library(int tracks) : dir(scratchBase())
    {
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media/music");
        QDir(dir.path()).mkpath("tmp");
        for (int i = 0; i < tracks; ++i) {
            QFile file(music(i));
            file.open(QIODevice::WriteOnly);
        }
        librarian =
            std::make_shared<librarian::Librarian>(nullptr, std::make_shared<veyFileFactory>(false), 1);
        librarian->addDefaultDevice(dir.path().toStdString() + "/media/internal/Halcyon Library");
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        map->createProperty(QByteArray("/Client/SupportedFileTypes"), StateValue::fromQStringList({".wav"}),
                            true);
    }
    ~Library()
    {
        librarian.reset();
        qunsetenv("QM25_SYSROOT");
    }
    QString music(int i) const { return dir.path() + QStringLiteral("/media/music/t%1.wav").arg(i); }
    QString write(const QString& name, const QByteArray& text) const
    {
        QFile file(dir.path() + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return file.fileName();
    }

    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
    vey::refptr<TesselStateMap> map;
};

QString rekordboxFile(const Library& library, int tracks)
{
    QByteArray text =
        "<?xml version=\"1.0\"?><DJ_PLAYLISTS><COLLECTION Entries=\"" + QByteArray::number(tracks) + "\">";
    for (int i = 0; i < tracks; ++i)
        text += "<TRACK TrackID=\"" + QByteArray::number(i + 1) + "\" Name=\"T" + QByteArray::number(i) +
                "\" AverageBpm=\"120.0\" SampleRate=\"44100\" Location=\"file://localhost" +
                library.music(i).toUtf8() + "\"><POSITION_MARK Num=\"0\" Start=\"1.0\"/></TRACK>";
    text += "</COLLECTION><PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\">";
    for (const char* name : {"One", "Two"}) {
        text += QByteArray("<NODE Type=\"1\" Name=\"") + name + "\">";
        for (int i = 0; i < tracks; ++i)
            text += "<TRACK Key=\"" + QByteArray::number(i + 1) + "\"/>";
        text += "</NODE>";
    }
    return library.write("rb.xml", text + "</NODE></PLAYLISTS></DJ_PLAYLISTS>");
}

QString iTunesFile(const Library& library, int tracks)
{
    QByteArray text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict>";
    for (int i = 0; i < tracks; ++i)
        text += "<key>" + QByteArray::number(i + 1) + "</key><dict><key>Track ID</key><integer>" +
                QByteArray::number(i + 1) + "</integer><key>Name</key><string>T" + QByteArray::number(i) +
                "</string><key>Location</key><string>file://" + library.music(i).toUtf8() +
                "</string></dict>";
    text += "</dict><key>Playlists</key><array>";
    for (const char* name : {"One", "Two"}) {
        text +=
            QByteArray("<dict><key>Name</key><string>") + name + "</string><key>Playlist Items</key><array>";
        for (int i = 0; i < tracks; ++i)
            text += "<dict><key>Track ID</key><integer>" + QByteArray::number(i + 1) + "</integer></dict>";
        text += "</array></dict>";
    }
    return library.write("itunes.xml", text + "</array></dict></plist>");
}

template <class Import>
void runImport(benchmark::State& state, QString (*file)(const Library&, int), bool rerun)
{
    const int tracks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Library library(tracks);
        const QString path = file(library, tracks);
        if (rerun) {
            WithoutMetadata<Import> first(library.librarian, library.map, path);
            first.blockingExecute();
        }
        WithoutMetadata<Import> job(library.librarian, library.map, path);
        state.ResumeTiming();
        job.blockingExecute();
        state.PauseTiming();
        if (job.status() != ThreadWeaver::JobInterface::Status_Success)
            state.SkipWithError("the import did not succeed");
        state.ResumeTiming();
    }
    state.counters["per_track_ms"] = benchmark::Counter(
        double(tracks) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RekordboxFirstRun(benchmark::State& state)
{
    runImport<RekordBoxUpdateJob>(state, &rekordboxFile, false);
}
void BM_RekordboxUnchangedRerun(benchmark::State& state)
{
    runImport<RekordBoxUpdateJob>(state, &rekordboxFile, true);
}
void BM_ITunesFirstRun(benchmark::State& state)
{
    runImport<ITunesUpdateJobXml>(state, &iTunesFile, false);
}
void BM_ITunesUnchangedRerun(benchmark::State& state)
{
    runImport<ITunesUpdateJobXml>(state, &iTunesFile, true);
}

} // namespace

BENCHMARK(BM_RekordboxFirstRun)->Arg(300)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RekordboxUnchangedRerun)
    ->Arg(300)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_ITunesFirstRun)->Arg(300)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ITunesUnchangedRerun)->Arg(300)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
