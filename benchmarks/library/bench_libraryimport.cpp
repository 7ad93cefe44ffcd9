// Another DJ program's library file mirrored into the library: a generated file of N tracks
// with two N-entry playlists, a first run into an empty database and an unchanged re-run, the
// metadata step left out (a job that does nothing). Goal: 20 000 tracks within 10 s each way,
// about 0.5 ms per track end to end; the counter "per_track_ms" is that figure. The files are
// read as streams: "peak_per_file_byte" is the growth of the process's peak memory during the
// run over the file's size, meaningful for the first case a process runs (pick one with
// --benchmark_filter).

#include "Librarian/library/Librarian.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "library/import/ThirdPartyUpdateJob.h"
#include "library/tests/ImportFixtures.h"
#include "network/file/veyFileFactory.h"
#include "translators/MappingTranslators.h"

#include <ThreadWeaver/Job>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

QString scratchBase()
{
    return QDir(QStringLiteral("/dev/shm")).exists()
               ? QStringLiteral("/dev/shm/qm25-bench-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/qm25-bench-XXXXXX");
}

using importtest::WithoutMetadata;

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

QString traktorFile(const Library& library, int tracks)
{
    QByteArray text = "<?xml version=\"1.0\"?><NML VERSION=\"19\"><HEAD COMPANY=\"" +
                      QByteArray(TraktorUpdateJob::kCompany) +
                      "\" PROGRAM=\"Traktor\"></HEAD><COLLECTION ENTRIES=\"" + QByteArray::number(tracks) +
                      "\">";
    const QByteArray folder = QFileInfo(library.music(0)).path().toUtf8().replace("/", "/:") + "/:";
    for (int i = 0; i < tracks; ++i)
        text += "<ENTRY TITLE=\"T" + QByteArray::number(i) + "\"><LOCATION DIR=\"" + folder + "\" FILE=\"t" +
                QByteArray::number(i) +
                ".wav\" VOLUME=\"\"></LOCATION><TEMPO BPM=\"120.0\"></TEMPO><CUE_V2 NAME=\"n.n.\" TYPE=\"0\" "
                "START=\"1000\" HOTCUE=\"0\"></CUE_V2></ENTRY>";
    text += "</COLLECTION><PLAYLISTS><NODE TYPE=\"FOLDER\" NAME=\"$ROOT\"><SUBNODES COUNT=\"2\">";
    for (const char* name : {"One", "Two"}) {
        text += QByteArray("<NODE TYPE=\"PLAYLIST\" NAME=\"") + name + "\"><PLAYLIST TYPE=\"LIST\">";
        for (int i = 0; i < tracks; ++i)
            text += "<ENTRY><PRIMARYKEY TYPE=\"TRACK\" KEY=\"" + folder + "t" + QByteArray::number(i) +
                    ".wav\"></PRIMARYKEY></ENTRY>";
        text += "</PLAYLIST></NODE>";
    }
    return library.write("collection.nml", text + "</SUBNODES></NODE></PLAYLISTS></NML>");
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
        const long before = peakKilobytes();
        state.ResumeTiming();
        job.blockingExecute();
        state.PauseTiming();
        state.counters["peak_per_file_byte"] =
            double(peakKilobytes() - before) * 1024.0 / double(QFileInfo(path).size());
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
void BM_TraktorFirstRun(benchmark::State& state)
{
    runImport<TraktorUpdateJob>(state, &traktorFile, false);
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
BENCHMARK(BM_TraktorFirstRun)->Arg(300)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ITunesFirstRun)->Arg(300)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ITunesUnchangedRerun)->Arg(300)->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
