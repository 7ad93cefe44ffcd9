/*
 * Imports audio files into the library database in batches and passes the ids of each batch to a
 * callback, together with the ravudedo id in force. run() makes one collect-and-process pass for
 * the job's own URLs and then one for each (id, URL) pair. The passes share urls, files and
 * currentRavudedoId, so one must finish before the next sets them. processFiles() fills a batch
 * through the adder; flush() stores it, calls the callback and clears the ids. A stop request is
 * checked between files, before a flush and between passes.
 */
#include "library/jobs/AddTracksToDatabaseJob.h"

#include "library/import/FileCollection.h"
#include "Librarian/library/Database.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include <limits>

namespace {

const char kFindPrefix[] =
    "void AddTracksToDatabaseJob::findTrackToAdd(const QString&, std::vector<long long int>&, "
    "std::vector<std::pair<std::shared_ptr<librarian::Track>, std::shared_ptr<librarian::PerformanceData> > "
    ">&)";
const char kDeckSetPrefix[] = "bool AddTracksToDatabaseJob::failedToProcessClipOrDrumSet(QString&)";
const char kStorePrefix[] =
    "void AddTracksToDatabaseJob::AddTracksWithPerformanceData(std::vector<long long int>&, "
    "std::vector<std::pair<std::shared_ptr<librarian::Track>, std::shared_ptr<librarian::PerformanceData> > "
    ">&)";

} // namespace

// The adder is handed the interruptor, so the class must declare the interruptor before the adder:
// members are built in declaration order.
AddTracksToDatabaseJob::AddTracksToDatabaseJob(QList<QUrl> urls, QRegExp filter,
                                               std::shared_ptr<librarian::Librarian> librarian,
                                               QString importedAudioPath, QString samplerSetsPath,
                                               QString drumDecksPath, long long ravudedoId,
                                               std::vector<std::pair<long long, QUrl>> ravudedoUrls,
                                               AddToRavudedo addTracksToRavudedo)
    : urls(std::move(urls)), filter(std::move(filter)), currentRavudedoId(ravudedoId),
      ravudedoUrls(std::move(ravudedoUrls)), addTracksToRavudedo(std::move(addTracksToRavudedo)),
      librarian(librarian), adder(librarian, interruptor, std::move(importedAudioPath),
                                  std::move(samplerSetsPath), std::move(drumDecksPath))
{
}

AddTracksToDatabaseJob::~AddTracksToDatabaseJob() = default;

void AddTracksToDatabaseJob::requestAbort()
{
    interruptor.interrupt();
    Job::requestAbort();
}

void AddTracksToDatabaseJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, std::numeric_limits<float>::epsilon());
    reportProgressMessage(self, QStringLiteral("Calculating..."));
    collectFiles();
    processFiles(self);
    for (const auto& [id, url] : ravudedoUrls) {
        if (stopRequested.load())
            break;
        // Set before processFiles(), because flush() reads the id from the member.
        currentRavudedoId = id;
        urls = {url};
        files.clear();
        collectFiles();
        processFiles(self);
    }
    reportProgress(self, 1.0f);
}

void AddTracksToDatabaseJob::collectFiles()
{
    if (urls.isEmpty())
        return;
    const fileCollection::CancelTest cancel = [this] { return stopRequested.load(); };
    files = fileCollection::collectLocalFilesFromUrls(urls, filter, descend, cancel);
    // The fallback runs only when the first search found nothing, with the same filter and cancel
    // test.
    if (files.isEmpty())
        files = TrackAdder::folderFiles(urls, filter, cancel);
}

void AddTracksToDatabaseJob::processFiles(const ThreadWeaver::JobPointer& self)
{
    if (files.isEmpty())
        return;
    TrackAdder::registerDrives(files, drivesInUse, self);
    TrackAdder::Batch batch;
    const int count = files.size();
    // The early return above keeps the divisor at 1 or more; four files give steps of 0.25.
    const float step = 1.0f / float(count);
    float progress = 0;
    bool lastSkipped = false;
    for (int i = 0; i < count; ++i) {
        if (stopRequested.load()) {
            setStatus(Status_Aborted);
            return;
        }
        QString path = TrackAdder::networkForm(files.at(i));
        // A false result skips the file altogether: no track lookup, no progress step and no test
        // whether the batch is due.
        lastSkipped = !adder.importDeckSetIfNeeded(path, kDeckSetPrefix);
        if (lastSkipped)
            continue;
        adder.findTrackToAdd(path, librarian::EDatabaseType::Library, true, false, batch.ids, batch.records,
                             kFindPrefix);
        if (batch.due(i, count) && !flush(batch))
            return;
        progress += step;
        reportProgress(self, progress);
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - i));
    }
    // The due test inside the loop never saw the last index if that file was skipped. With three
    // files and the third skipped, tracks of the first two may still be waiting in the batch.
    if (lastSkipped)
        flush(batch);
}

bool AddTracksToDatabaseJob::flush(TrackAdder::Batch& batch)
{
    if (stopRequested.load()) {
        setStatus(Status_Aborted);
        return false;
    }
    adder.storeRecords(batch.ids, batch.records, librarian::EDatabaseType::Library, kStorePrefix);
    // Runs after the store, on the job's thread, since the ids come from the batch that the store
    // worked on. Without a callback the tracks are only stored.
    if (addTracksToRavudedo) {
        addTracksToRavudedo(TrackAdder::storedIds(batch.ids), currentRavudedoId);
    }
    // The batch is reused; ids left in it would be handed to the callback again by the next flush.
    batch.ids.clear();
    batch.timer.restart();
    return true;
}
