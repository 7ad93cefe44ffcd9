// The two imports from drives prepared by other DJ programs, each a first run into empty
// databases:
// - the device export of N tracks, each with a tiny WAV and an analysis file holding one hot
//   cue, no artwork, into the drive's library in one transaction. Goal: 2 000 tracks within
//   10 s;
// - the collection mirror of N new records on one drive, its tag step replaced by one that
//   does nothing. Goal: 20 000 records within 10 s.
// "budget_ratio" is the time taken over the goal's budget, scaled to N.
// - a damaged device export of 151 kB (no writer makes it) whose pages and rows all point at
//   one long text (table 7, the playlist tree) or whose rows each read long texts of their own
//   (table 0, spread): it must fail soon, at a few times its size. Run each case alone under
//   /usr/bin/time -v beside the ordinary import of about the same size (N = 500) for the peak
//   memory of each.

#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/TranslatorFactory.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "library/import/RekordBoxImportJob.h"
#include "library/import/ThirdPartyUpdateJob.h"
#include "library/tests/DeviceExportWriter.h"
#include "library/tests/ImportFixtures.h"
#include "library/tests/SeratoFields.h"
#include "network/file/veyFileFactory.h"
#include "translators/MappingTranslators.h"

#include <ThreadWeaver/Job>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using seratotest::field;
using seratotest::textField;

QString scratchBase()
{
    return QDir(QStringLiteral("/dev/shm")).exists()
               ? QStringLiteral("/dev/shm/qm25-bench-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/qm25-bench-XXXXXX");
}

// A library below its own system root, with the built-in storage and one drive.
struct Drives
{
    Drives() : dir(scratchBase())
    {
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        drive = dir.path() + "/media/usb1";
        QDir(drive).mkpath("Contents");
        QDir(dir.path()).mkpath("media/internal");
        QDir(dir.path()).mkpath("tmp");
        library = std::make_shared<librarian::Librarian>(nullptr, std::make_shared<veyFileFactory>(false), 1);
        library->addDefaultDevice(dir.path().toStdString() + "/media/internal/Halcyon Library");
        library->findOrAddDeviceWithDatabases(drive.toStdString(), true);
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    }
    ~Drives()
    {
        library.reset();
        qunsetenv("QM25_SYSROOT");
    }

    QTemporaryDir dir;
    QString drive;
    std::shared_ptr<librarian::Librarian> library;
    vey::refptr<TesselStateMap> map;
};

void writeDeviceExport(const QString& drive, int tracks)
{
    using namespace exporttest;
    const QByteArray wav = importtest::silentWav();
    AnalysisCue cue;
    cue.hotCue = 1;
    cue.position = 1000;
    const QByteArray analysis = analysisFile({cueList({cue}, false)});
    std::vector<QByteArray> rows;
    for (int i = 0; i < tracks; ++i) {
        ExportTrack track;
        track.id = quint32(i + 1);
        track.path = "/Contents/" + QByteArray::number(i) + ".wav";
        track.title = "Track title " + QByteArray::number(i);
        track.analysisPath = "/PIONEER/USBANLZ/P000/" + QByteArray::number(i) + "/ANLZ0000.DAT";
        rows.push_back(trackRow(track));
        writeFile(drive + QString::fromUtf8(track.path), wav);
        writeFile(drive + QString::fromUtf8(track.analysisPath), analysis);
    }
    ExportWriter writer;
    writer.chain(0, rows, 100);
    writer.write(drive, 1);
}

void BM_DeviceExportImport(benchmark::State& state)
{
    const int tracks = int(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Drives drives;
        writeDeviceExport(drives.drive, tracks);
        ThreadWeaver::JobPointer job(new RekordBoxImportJob(drives.library, drives.drive, drives.map));
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        job->execute(job, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        state.PauseTiming();
        if (job->status() != ThreadWeaver::JobInterface::Status_Success)
            state.SkipWithError("import failed");
        std::vector<long long> ids;
        if (!drives.library->deviceForPath(drives.drive.toStdString())->database(1)->allTrackIds(ids) ||
            int(ids.size()) != tracks)
            state.SkipWithError("tracks lost");
        state.ResumeTiming();
    }
    state.counters["budget_ratio"] = seconds / double(state.iterations()) / (10.0 * tracks / 2000.0);
}

void BM_DamagedDeviceExportImport(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Drives drives;
        exporttest::writeExportBytes(
            drives.drive, exporttest::sharedRowsExport(int(state.range(0)), 9, state.range(1) != 0));
        ThreadWeaver::JobPointer job(new RekordBoxImportJob(drives.library, drives.drive, drives.map));
        state.ResumeTiming();
        job->execute(job, nullptr);
        state.PauseTiming();
        if (job->status() != ThreadWeaver::JobInterface::Status_Failed)
            state.SkipWithError("the damaged export was imported");
        state.ResumeTiming();
    }
}

class WithoutTags : public SeratoUpdateJob
{
public:
    using SeratoUpdateJob::SeratoUpdateJob;

protected:
    ThreadWeaver::JobPointer createMetadataJob(std::vector<std::shared_ptr<librarian::Track>>) override
    {
        return ThreadWeaver::JobPointer(new importtest::NoWork);
    }
};

void BM_SeratoUpdateNewRecords(benchmark::State& state)
{
    const int records = int(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Drives drives;
        QDir(drives.drive).mkpath("_Serato_");
        QFile collection(drives.drive + "/_Serato_/database V2");
        collection.open(QIODevice::WriteOnly);
        collection.write(textField("vrsn", "2.0/Serato Scratch LIVE Database"));
        for (int i = 0; i < records; ++i)
            collection.write(field(
                "otrk", textField("pfil", QStringLiteral("Music/Some Artist/%1 - A Track Title.mp3").arg(i)) +
                            textField("tsng", QStringLiteral("A Track Title %1").arg(i)) +
                            textField("tart", "Some Artist") + textField("tbpm", "128.00") +
                            textField("tlen", "05:12.34") + textField("tkey", "Am")));
        collection.close();
        const auto plugger = vey::makeRefcounted<veyDeviceHotPlugger>();
        plugger->setMountedDevice(drives.drive, QStringLiteral("USB1"));
        ThreadWeaver::JobPointer job(new WithoutTags(drives.library, drives.map, plugger));
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        job->execute(job, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        state.PauseTiming();
        std::vector<long long> ids;
        const auto serato = drives.library->deviceForPath(drives.drive.toStdString())->database(8);
        if (!serato || !serato->allTrackIds(ids) || int(ids.size()) != records)
            state.SkipWithError("records lost");
        state.ResumeTiming();
    }
    state.counters["budget_ratio"] = seconds / double(state.iterations()) / (10.0 * records / 20000.0);
}

} // namespace

BENCHMARK(BM_DeviceExportImport)->Arg(500)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_DamagedDeviceExportImport)
    ->ArgNames({"table", "spread"})
    ->Args({7, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SeratoUpdateNewRecords)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
