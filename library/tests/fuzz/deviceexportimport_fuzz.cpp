// A drive's device export imported into the drive's library as a plugged-in stick has it
// done: the whole import job over the export, its tracks, names, cues, playlists and removals,
// into a library kept for the run. It ends, whatever the export holds, within the fuzzer's
// time and memory limits.

#include "core/tests/fuzz/FuzzSupport.h"

#include "Librarian/library/Librarian.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/TranslatorFactory.h"
#include "library/import/RekordBoxImportJob.h"
#include "library/tests/DeviceExportWriter.h"
#include "network/file/veyFileFactory.h"
#include "translators/MappingTranslators.h"

#include <QTemporaryDir>

#include <memory>

namespace {

using namespace exporttest;

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const ExportWriter writer = exampleExportWriter();
    seeds.add(writer.build(5));
    seeds.add(sharedRowsExport(7, 1, false));
    seeds.add(sharedRowsExport(0, 1, true));
}

struct Drive
{
    Drive()
    {
        qputenv("QM25_SYSROOT", root.path().toLocal8Bit());
        path = root.path() + "/media/usb1";
        QDir(root.path()).mkpath("media/internal");
        QDir(root.path()).mkpath("tmp");
        AnalysisCue cue;
        cue.hotCue = 1;
        cue.position = 1000;
        writeFile(path + "/PIONEER/USBANLZ/P000/0001/ANLZ0000.DAT", analysisFile({cueList({cue}, false)}));
        writeFile(path + "/Contents/a.wav", QByteArray());
        library = std::make_shared<librarian::Librarian>(nullptr, std::make_shared<veyFileFactory>(false), 1);
        library->addDefaultDevice(root.path().toStdString() + "/media/internal/Halcyon Library");
        library->findOrAddDeviceWithDatabases(path.toStdString(), true);
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    }

    QTemporaryDir root;
    QString path;
    std::shared_ptr<librarian::Librarian> library;
    vey::refptr<TesselStateMap> map;
};

Drive* drive = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    drive = new Drive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeExportBytes(drive->path, QByteArray(reinterpret_cast<const char*>(data), int(size)));
    ThreadWeaver::JobPointer job(new RekordBoxImportJob(drive->library, drive->path, drive->map));
    job->execute(job, nullptr);
    const auto status = job->status();
    qm25fuzz::check(status == ThreadWeaver::JobInterface::Status_Success ||
                        status == ThreadWeaver::JobInterface::Status_Failed,
                    "the import ends in success or failure");
    return 0;
}
