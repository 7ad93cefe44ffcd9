/*
 * Gathers files from urls, turns them into track records and adds the resulting ids to a track
 * collection, a list or both. The run loop passes each path to the adder, which fills a batch of
 * ids and records, and flush stores the batch before handing its ids on. Storing has to come
 * first, since the collection and the lists work with ids of stored tracks. Stops are noticed
 * between files and between the steps of a flush.
 */
#include "library/jobs/AddTracksJob.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/import/FileCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseFiles.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// Shared by run and flush, so warnings from either carry the same signature in the log.
const char kPrefix[] = "virtual void AddTracksJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)";

} // namespace

// The librarian is copied into its member and not moved, because the adder's initialiser reads the
// same parameter. The adder also gets the interruptor that requestAbort triggers.
AddTracksJob::AddTracksJob(QList<QUrl> urls, bool recursive, std::shared_ptr<librarian::Librarian> librarian,
                           QString importedAudioPath, QString samplerSetsPath, QString drumDecksPath)
    : urls(std::move(urls)), recursive(recursive), librarian(librarian),
      adder(librarian, interruptor, std::move(importedAudioPath), std::move(samplerSetsPath),
            std::move(drumDecksPath))
{
}

AddTracksJob::~AddTracksJob() = default;

void AddTracksJob::setTrackCollection(std::shared_ptr<librarian::TrackCollection> collection)
{
    trackCollection = std::move(collection);
}

void AddTracksJob::setList(std::shared_ptr<librarian::List> target, int at)
{
    list = std::move(target);
    position = at;
}

void AddTracksJob::requestAbort()
{
    interruptor.interrupt();
    Job::requestAbort();
}

// True means carry on. When a stop was requested it also sets the aborted status, so callers only
// need to leave.
bool AddTracksJob::stopCheck()
{
    if (!stopRequested.load())
        return true;
    setStatus(Status_Aborted);
    return false;
}

// Without urls the file list is left as it stands; otherwise it is replaced. The cancel test lets
// a long folder scan end early.
void AddTracksJob::collectFiles()
{
    if (urls.isEmpty())
        return;
    const QRegExp filter = TrackAdder::fileFilter(fileExtensions);
    const fileCollection::CancelTest cancel = [this] { return stopRequested.load(); };
    if (recursive)
        files = fileCollection::collectLocalFilesFromUrls(urls, filter, true, cancel);
    else
        files = TrackAdder::folderFiles(urls, filter, cancel);
}

void AddTracksJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    // A tiny value above zero marks the job as started, as no real share can be worked out until
    // the files are counted.
    reportProgress(self, std::numeric_limits<float>::epsilon());
    reportProgressMessage(self, QStringLiteral("Calculating..."));
    collectFiles();

    if (!files.isEmpty()) {
        TrackAdder::registerDrives(files, drivesInUse, self);
        const unsigned targetType = trackCollection
                                        ? librarian::databaseTypeForFlags(trackCollection->flags())
                                        : librarian::EDatabaseType::Library;
        // Reading details is optional only when the target is the file system database. Other
        // targets always get them.
        const bool readDetails =
            targetType == librarian::EDatabaseType::FileSystem ? readNewFileDetails : true;

        TrackAdder::Batch batch;
        const int count = files.size();
        // With 4 files each step is 0.25. A skipped file adds none, so 3 added tracks reach 0.75
        // and the final report after the loop brings it to 1.
        const float step = 1.0f / float(count);
        float progress = 0;
        bool lastSkipped = false;
        bool stopped = false;
        QString path;
        for (int i = 0; i < count; ++i) {
            if (!stopCheck()) {
                stopped = true;
                break;
            }
            path = TrackAdder::networkForm(files.at(i));
            // A false result means the path is not to be added as a track. The continue also
            // passes over the batch test below, which is why a skipped last file needs the extra
            // flush after the loop.
            lastSkipped = !adder.importDeckSetIfNeeded(path, kPrefix);
            if (lastSkipped)
                continue;
            adder.findTrackToAdd(path, targetType, readDetails, extendedMetadata, batch.ids, batch.records,
                                 kPrefix);
            progress += step;
            // A false flush means a stop was seen and the status is already set, so the loop just
            // ends.
            if (batch.due(i, count) && !flush(path, batch, targetType)) {
                stopped = true;
                break;
            }
            reportProgress(self, progress);
            reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - i));
        }
        // A skipped last file must not strand the records gathered before it.
        if (!stopped && lastSkipped)
            flush(path, batch, targetType);
    }

    if (trackCollection)
        trackCollection->updateUniqueFilterValues(true, interruptor);
    reportProgress(self, 1.0f);
}

// Stores the batch, then adds its ids to the collection and to one list target. Returns false as
// soon as a stop is seen, and steps already done are kept. Errors from the collection or a list
// are logged and do not end the run.
bool AddTracksJob::flush(const QString& path, TrackAdder::Batch& batch, unsigned targetType)
{
    if (!stopCheck())
        return false;
    adder.storeRecords(batch.ids, batch.records, targetType, kPrefix);
    if (!stopCheck())
        return false;
    const std::vector<long long> ids = TrackAdder::storedIds(batch.ids);
    if (trackCollection) {
        if (const int result = trackCollection->insertRows(ids, false))
            qCWarning(lcDatabase).noquote()
                << kPrefix << "Error on appending tracks to track collection:" << result;
    }
    if (!stopCheck())
        return false;

    // For a prepare list the given list only tells the type. The one that is filled is made for
    // the current drive or for the drive holding the path.
    if (list && list->m_type.value() == librarian::EListType::Preparelist) {
        std::shared_ptr<librarian::Device> device =
            prepareListOnCurrentDevice
                ? librarian->currentDevice()
                : librarian->databaseForRootPath(librarian->databaseRootPathForPath(path.toStdString()));
        if (device) {
            if (std::shared_ptr<librarian::List> prepare = librarian->createPrepareList(device)) {
                if (const int result = prepare->addTracksByUniversalIds(ids, position))
                    qCWarning(lcDatabase).noquote()
                        << kPrefix << "Error on adding tracks preparelist:" << result;
            }
        }
    } else if (list) {
        if (const int result = list->addTracksByUniversalIds(ids, position))
            qCWarning(lcDatabase).noquote() << kPrefix << "Error on adding tracks to list:" << result;
    } else if (!listPath.empty()) {
        // The call by list path takes track objects and not ids, so each id is looked up and those
        // without a track are left out.
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (long long id : ids) {
            if (std::shared_ptr<librarian::Track> track = librarian->track(id))
                tracks.push_back(std::move(track));
        }
        // Chosen as in run, so the list is sought in the same kind of database the tracks were
        // stored in.
        const unsigned listDatabaseType = trackCollection
                                              ? librarian::databaseTypeForFlags(trackCollection->flags())
                                              : librarian::EDatabaseType::Library;
        if (const int result = librarian->addTracksToList(tracks, listPath, listDatabaseType, position))
            qCWarning(lcDatabase).noquote() << kPrefix << "Error on adding tracks to list:" << result;
    }

    // Reached only when no stop was seen. The ids are noted before the batch is cleared, and
    // without the clearing the next flush would add them again.
    addedTrackIds.insert(addedTrackIds.end(), batch.ids.begin(), batch.ids.end());
    batch.ids.clear();
    batch.timer.restart();
    return true;
}
