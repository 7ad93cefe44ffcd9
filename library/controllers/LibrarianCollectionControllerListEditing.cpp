// Editing the list shown: moving, inserting and dropping tracks, removing them from the
// list or from the library, and emptying a playlist.

#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianCollectionControllerSupport.h"

#include "library/analysis/AnalysisController.h"
#include "library/analysis/AnalysisQueue.h"
#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/jobs/BeaconHold.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"
#include "library/jobs/LibrarianJob.h"
#include "library/jobs/RemoveTracksJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "library/models/LibrarianCollectionModel.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "core/thread/ThreadHop.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SerialThreadPool.h"
#include "core/util/veyMimeData.h"

#include <QThreadPool>

#include <mutex>

#include <ThreadWeaver/ResourceRestrictionPolicy>

using namespace collectionControllerSupport;

namespace {

// file-system collections live in their own databases.
int databaseTypeForFlags(int flags)
{
    // Tests run from the highest bit down and the first one set wins, so flags 0x820 give 64 and
    // not 4. Flags with none of these bits give 1. The result is a mask that removeTracksFromCrate
    // tests against each database's type.
    if (flags & 0x800)
        return 64;
    if (flags & 0x100)
        return 16;
    if (flags & 0x80)
        return 8;
    if (flags & 0x20)
        return 4;
    if (flags & 0x08)
        return 2;
    return 1;
}

// List edits on the serial pool never overlap.
std::mutex& listEditMutex()
{
    // Created on first use, which C++ makes thread-safe, and shared by the move, insert and clear
    // tasks of every controller. Each of them holds it only around its own list change.
    static std::mutex mutex;
    return mutex;
}

// Moves list entries by position: the list's own order is moved in memory and written back
// by entry, then its views are told the tracks were rearranged.
int moveListEntries(const std::shared_ptr<librarian::List>& list,
                    const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges, unsigned destination)
{
    // The order is fetched from the list when the task runs, not taken from the collection on
    // screen, so an edit queued behind another starts from the result of the earlier one.
    const std::shared_ptr<librarian::TrackCollection> order =
        list->trackCollection(librarian::DatabaseInterruptor());
    if (!order)
        return -1;
    // A non-zero code returns before saveTrackOrder, so a failed move in memory is not written to
    // the list.
    if (const int code = order->moveRows(ranges, destination))
        return code;
    order->setList(list);
    if (const int code = list->saveTrackOrder(order))
        return code;
    // Reached only after the order was saved, so views are not told of a move that did not happen.
    // If the library is already gone the move still counts as done and 0 is returned.
    if (const std::shared_ptr<librarian::Librarian> library = list->librarian())
        library->notifier()->notify(
            librarian::ListNotification::TracksRearranged{list->universalId(), false});
    return 0;
}

// Deletes the tracks from the crate and from every crate below it, in every database of the
// mask, then tells the library the crate changed.
void removeTracksFromCrate(librarian::Librarian& librarian, LibrarianJob& job,
                           const std::shared_ptr<librarian::List>& crate, int databaseMask,
                           const std::vector<long long>& ids)
{
    // internalRemoveTracks passes the collection's list on unchecked, so a missing crate is caught
    // here and ends the job as failed.
    if (!crate) {
        qCWarning(lcDatabase) << "Failed to retrieve list for current track collection";
        job.setStatus(ThreadWeaver::JobInterface::Status_Failed);
        return;
    }
    job.reportDevicesOfTracks(ids);
    const int listType = crate->m_type.value();
    const std::string storedPath = crate->m_path.valueRef();
    // Devices are held weakly, so one may have gone since the job was queued. The locked pointer
    // keeps a device alive while its databases are worked through.
    for (const std::weak_ptr<librarian::Device>& weakDevice : librarian.devices()) {
        const std::shared_ptr<librarian::Device> device = weakDevice.lock();
        if (!device)
            continue;
        for (const std::shared_ptr<librarian::Database>& database : device->databases()) {
            // Any common bit is enough: with mask 4, a database is visited only if its type
            // contains bit 4.
            if (!database || !(database->type() & unsigned(databaseMask)))
                continue;
            // The ids passed in are library-wide, while ListTrackList stores ids local to one
            // database. They are translated for each database in turn, leaving out tracks it does
            // not contain.
            QStringList localIds;
            for (const long long id : ids)
                if (database->containsTrack(id))
                    localIds << QString::number(database->localTrackId(id));
            // Without this, a database holding none of the tracks would be sent a statement with
            // an empty IN list.
            if (localIds.isEmpty())
                continue;
            int code = 0;
            try {
                const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
                    database->connection();
                if (!connection) {
                    // Any non-zero code will do to reach the failure branch below; nothing was
                    // executed in this case.
                    code = 14;
                } else {
                    // The stored path is escaped: "%" and "_" in crate names are plain text.
                    char escape = 0;
                    // The wildcard at the end makes this a prefix match: it finds the crate's own
                    // path and every path that begins with it, which is how the crates below are
                    // reached in one statement.
                    const std::string pattern =
                        connection->escapeLikePattern(storedPath, escape) + connection->likeWildcard();
                    const std::string quote = connection->quote();
                    // The ESCAPE clause is added only when escapeLikePattern has set an escape
                    // character. The ids are joined into the text as numbers, so local ids 3 and 8
                    // end the statement with "IN (3, 8)", while the path pattern and the list type
                    // are bound as values.
                    const std::string sql =
                        "DELETE FROM ListTrackList WHERE listId IN ( SELECT id FROM List WHERE path LIKE ?" +
                        (escape ? " ESCAPE " + quote + std::string(1, escape) + quote : std::string()) +
                        " )  AND listType = ?  AND trackId IN (" +
                        localIds.join(QStringLiteral(", ")).toStdString() + ")";
                    // The values are bound in the order of the question marks: first the path
                    // pattern, then the list type.
                    code = connection->executeWithValues(sql, {pattern, listType});
                }
            } catch (const std::exception&) {
                // An exception from the connection or the statement leaves the code at 0, which
                // would read as success, so it is turned into -1.
                code = code ? code : -1;
            }
            if (code != 0) {
                qCWarning(lcDatabase) << "Failed to remove tracks from list. Error code:" << code
                                      << "list path:" << QString::fromStdString(storedPath);
                // The first database that fails ends the job: the remaining ones are not visited
                // and the list event below is not posted.
                job.setStatus(ThreadWeaver::JobInterface::Status_Failed);
                return;
            }
        }
    }
    // Posted once, after all databases were handled, with the path split into its parts. It is
    // also sent when no database held any of the tracks.
    librarian.postListEvent(librarian::ListPath::split(storedPath), listType, 0, false);
    qCInfo(lcDatabase) << "Removed tracks from list";
    job.setStatus(ThreadWeaver::JobInterface::Status_Success);
}

} // namespace

// Turns each text into a range of one row, since moveTracks takes inclusive pairs: "4" and "7"
// become (4, 4) and (7, 7). All checks on the destination and the collection are left to
// moveTracks.
void LibrarianCollectionController::moveTracksByIndex(int destinationIndex, const QStringList& indexList)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    for (const QString& text : indexList) {
        // A text that is not a number is row 0.
        const int row = text.toInt();
        ranges.emplace_back(row, row);
    }
    moveTracks(destinationIndex, std::move(ranges));
}

// Checks the request and mirrors it if needed on the calling thread, then leaves the database work
// to the serial pool. The destination is a gap between rows, not a row: with 10 tracks, 0 is
// before the first and 10 is after the last, so a value equal to the count is accepted.
// Collections that are not playlists are ignored.
void LibrarianCollectionController::moveTracks(int destination,
                                               std::vector<std::pair<std::int32_t, std::int32_t>> ranges)
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (ranges.empty() || destination < 0 || !collection || std::size_t(destination) > collection->count() ||
        !(collection->flags() & kPlaylist))
        return;
    const std::shared_ptr<librarian::List> list = collection->list();
    if (!list)
        return;
    // A list shown in reverse order moves mirrored rows.
    const librarian::TrackCollection::SortOrder order = collection->sortOrder();
    // A second value of 1 means descending, as sortColumn writes it. Gaps run from 0 to the count
    // but rows only to the count minus one, hence the extra 1 for rows: with 10 tracks, gap 3
    // becomes 7 and row 2 also becomes 7.
    if (!order.empty() && order.front().second == 1) {
        const int total = int(collection->count());
        destination = total - destination;
        for (auto& [first, last] : ranges) {
            first = total - first - 1;
            last = total - last - 1;
        }
    }
    // A mover set on the controller replaces moveListEntries. It is copied into the task together
    // with the list, the ranges and the destination, so the task does not touch the controller,
    // which may be destroyed before it runs.
    const ListMover mover = m_listMover ? m_listMover : ListMover(&moveListEntries);
    serialThreadPool()->start([mover, list, ranges, destination] {
        std::lock_guard<std::mutex> lock(listEditMutex());
        mover(list, ranges, unsigned(destination));
    });
}

// The browser's own format is tested first, so a drag that also carries file URLs is handled by
// track id. URLs are used only when that format is absent, and data with neither format is
// ignored.
void LibrarianCollectionController::addTracksFromMimeData(veyMimeData* mimeData, int insertIndex)
{
    if (!mimeData)
        return;
    const QString browser = QStringLiteral("semicolon-separated-list/Tessel/Browser");
    const QString uriList = QStringLiteral("text/uri-list");
    if (mimeData->hasFormat(browser)) {
        // The source names the list the drag began in. If it is this one, the tracks are moved
        // instead of being added a second time, and the ids in the drag data are not read.
        if (mimeData->data(QStringLiteral("Tessel/Source")).toString() == who()) {
            // Dragged inside this list: the selected rows move.
            std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
            for (const QItemSelectionRange& range : m_selectionModel.selection())
                ranges.emplace_back(range.top(), range.bottom());
            // Selection ranges come in no particular row order, so they are put in ascending order
            // before the move.
            std::sort(ranges.begin(), ranges.end());
            moveTracks(insertIndex, std::move(ranges));
            return;
        }
        const QVariant value = mimeData->data(browser);
        if (!value.isValid() || !value.canConvert<QStringList>())
            return;
        QVector<qint64> ids;
        for (const QString& text : value.toStringList()) {
            // Texts that are not numbers are dropped, unlike in moveTracksByIndex: "12", "x" and
            // "15" give the ids 12 and 15.
            bool number = false;
            const qint64 id = text.toLongLong(&number);
            if (number)
                ids.append(id);
        }
        insertTracks(ids, insertIndex);
    } else if (mimeData->hasFormat(uriList) && mimeData->data(uriList).canConvert<QList<QUrl>>()) {
        addTracksFromFileSystem(mimeData->data(uriList).value<QList<QUrl>>(), insertIndex);
    }
}

void LibrarianCollectionController::insertTracks(QVector<qint64> universalIds, int insertIndex)
{
    // The body reads the model and changes the inserting flags, so it runs on the controller's
    // thread. The ids are captured by value because the call may run after the caller has
    // returned.
    runOnThreadOf(this,
                  [this, universalIds, insertIndex] { internalInsertTracks(universalIds, insertIndex); });
}

void LibrarianCollectionController::internalInsertTracks(QVector<qint64> universalIds, int insertIndex)
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection || !m_librarian)
        return;
    const int flags = collection->flags();
    const std::shared_ptr<librarian::List> list = collection->list();
    // Only playlists and crates with a list behind them take tracks this way.
    if (!(flags & (kPlaylist | kCrate)) || !list)
        return;
    // Called after the last early return, so that an insertion that is turned down does not leave
    // the inserting flag set.
    beginInserting();
    const std::vector<long long> ids(universalIds.begin(), universalIds.end());
    // Crates take no position.
    const int position = (flags & kPlaylist) ? insertIndex : -1;
    // The pool task can outlive the controller. The list and the ids are captured by value for the
    // work itself, and this guarded pointer is used only to report the end.
    const QPointer<LibrarianCollectionController> self(this);
    serialThreadPool()->start([self, list, ids, position] {
        int code = 0;
        {
            // The inner scope releases the mutex before the result is logged and reported.
            std::lock_guard<std::mutex> lock(listEditMutex());
            code = list->addTracksByUniversalIds(ids, position);
        }
        // A failure is only logged; endInserting is still called below, since otherwise
        // isInserting would stay true.
        if (code != 0)
            qCWarning(lcDatabase) << "Failed to add tracks to list. Error code:" << code;
        if (self)
            QMetaObject::invokeMethod(self.data(), "endInserting", Qt::QueuedConnection);
    });
}

// Picks the lists controller by the kind of collection shown, as it knows the selected list. When
// that controller is missing, or the kind matches none of the branches, control falls through to
// the plain add job at the end.
void LibrarianCollectionController::addTracksFromFileSystem(const QList<QUrl>& urls, int insertIndex)
{
    if (urls.isEmpty() || !m_libraryController)
        return;
    // The lists controller of the list shown takes the files into its selected list.
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    const int flags = collection ? collection->flags() : 0;
    if (flags & kPlaylist) {
        if (ListsController* playlists = m_libraryController->playlistsController()) {
            playlists->addTracksFromUrlListToCurrentlySelectedList(urls, insertIndex);
            return;
        }
    } else if (flags & (kCrate | kWholeDevice)) {
        if (ListsController* crates = m_libraryController->cratesController()) {
            // Crates have no order, so -1 is passed in place of the insert position, as in
            // internalInsertTracks.
            crates->addTracksFromUrlListToCurrentlySelectedList(urls, -1);
            return;
        }
    } else if (flags & kRavudedo) {
        if (ListsController* ravudedos = m_libraryController->ravudedoController()) {
            ravudedos->addTracksFromUrlListToCurrentlySelectedList(urls, insertIndex);
            return;
        }
    }
    m_libraryController->startAddTracksJob(urls, nullptr, insertIndex, this);
}

// Starts following the insertion afresh: a view movement noted during an earlier one no longer
// counts. The change signal is sent only when the flag really flips.
void LibrarianCollectionController::beginInserting()
{
    m_viewMovedWhileInserting = false;
    m_followInsertion = true;
    if (!m_isInserting) {
        m_isInserting = true;
        emit isInsertingChanged();
    }
}

// Called by name through the event queue from the insert task, so it must stay invokable under
// this name. insertingFinished comes before the flag drops, and only if the view was not moved
// meanwhile.
void LibrarianCollectionController::endInserting()
{
    if (m_followInsertion && !m_viewMovedWhileInserting)
        emit insertingFinished();
    if (m_isInserting) {
        m_isInserting = false;
        emit isInsertingChanged();
    }
}

void LibrarianCollectionController::removeTrackAt(int index)
{
    // When the call comes from another thread, the hop repeats it on the controller's thread and
    // this call ends here.
    if (hopToThreadOf(this, [this, index] { removeTrackAt(index); }))
        return;
    internalRemoveTracks({index});
}

void LibrarianCollectionController::removeTracks()
{
    if (hopToThreadOf(this, [this] { removeTracks(); }))
        return;
    QVector<int> rows;
    // Ranges include both ends: a range from 2 to 4 adds the rows 2, 3 and 4.
    for (const QItemSelectionRange& range : m_selectionModel.selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    internalRemoveTracks(rows);
}

// Builds a removal job for the kind of collection shown: playlist rows are turned into the track
// numbers of their entries, crate rows into track ids. Other kinds create no job, but the preview
// of the selected tracks is stopped all the same.
void LibrarianCollectionController::internalRemoveTracks(QVector<int> indexes)
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection)
        return;
    LibrarianJob* job = nullptr;
    QString word;
    const int flags = collection->flags();
    if (flags & kPlaylist) {
        // Rows are resolved now and not inside the job, because the collection on screen may have
        // changed by the time the job runs and the same row could then mean another track.
        std::vector<int> entries;
        for (const int row : indexes) {
            // A row past the end names no entry: entry 0 may be a real track of an imported list.
            if (row < 0 || std::size_t(row) >= collection->count())
                continue;
            entries.push_back(collection->entryAt(std::size_t(row)).trackNumber);
        }
        const std::shared_ptr<librarian::List> list = collection->list();
        if (!list) {
            qCWarning(lcDatabase) << "Invalid playlist set.";
        } else {
            word = QStringLiteral("playlist");
            job = new LibrarianJob(m_librarian, [list, entries](librarian::Librarian&, LibrarianJob& self) {
                if (const int code = list->removeTracksByTrackNumbers(entries)) {
                    qCWarning(lcDatabase) << "Failed to remove tracks from playlist. Error code:" << code;
                    self.setStatus(ThreadWeaver::JobInterface::Status_Failed);
                } else {
                    qCInfo(lcDatabase) << "Removed tracks from playlist";
                    self.setStatus(ThreadWeaver::JobInterface::Status_Success);
                }
            });
        }
    } else if (flags & kCrate) {
        std::vector<long long> ids;
        const std::vector<long long> held = collection->ids();
        // A row outside the collection becomes -1, the value that selectedTrackIds treats as an
        // invalid id.
        for (const int row : indexes)
            ids.push_back(row >= 0 && std::size_t(row) < held.size() ? held[std::size_t(row)] : -1);
        word = QStringLiteral("crate");
        const std::shared_ptr<librarian::List> crate = collection->list();
        const int mask = databaseTypeForFlags(flags);
        job = new LibrarianJob(m_librarian,
                               [crate, mask, ids](librarian::Librarian& library, LibrarianJob& self) {
                                   removeTracksFromCrate(library, self, crate, mask, ids);
                               });
    }
    if (job) {
        // Ownership depends on this test: a job that is queued is left to the job controller,
        // while without one nobody would take it, so it is deleted here.
        if (JobController* jobs = m_jobController.data()) {
            const QSharedPointer<JobEndBeacon> beacon =
                jobs->enqueueJob(job, QStringLiteral("Removing tracks from ") + word,
                                 QString::fromLatin1(JobIconNames::RemoveTracks), true, false);
            // The callback does not look at how the job ended, so tracksRemoved is not a sign of
            // success. It is queued to run on the controller's thread.
            holdUntilDone(beacon, this, [this](JobEndBeacon&) {
                QMetaObject::invokeMethod(this, &LibrarianCollectionController::tracksRemoved,
                                          Qt::QueuedConnection);
            });
        } else {
            delete job;
        }
    }
    stopPreviewOfSelectedTrack();
}

void LibrarianCollectionController::clearDisplayedPlaylist()
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    // The list is fetched only if there is a collection, which lets one condition below cover a
    // missing collection, another kind of collection and a missing list.
    const std::shared_ptr<librarian::List> list = collection ? collection->list() : nullptr;
    if (!collection || !(collection->flags() & kPlaylist) || !list)
        return;
    const QPointer<LibrarianCollectionController> self(this);
    serialThreadPool()->start([self, list] {
        bool success = false;
        {
            std::lock_guard<std::mutex> lock(listEditMutex());
            // removeAllTracks returns 0 on success; any other code is passed on as failure.
            success = list->removeAllTracks() == 0;
        }
        if (self)
            QMetaObject::invokeMethod(self.data(), "onClearDisplayedPlaylistFinished", Qt::QueuedConnection,
                                      Q_ARG(bool, success));
    });
}

// Called by name with a bool argument, so name and parameter type must match the call in
// clearDisplayedPlaylist.
void LibrarianCollectionController::onClearDisplayedPlaylistFinished(bool success)
{
    if (!success)
        qCWarning(lcDatabase) << "Failure while clearing playlist";
}

void LibrarianCollectionController::removeTracksFromDatabase()
{
    JobController* jobs = m_jobController.data();
    if (m_model->trackCollection() && jobs && m_librarian) {
        // Tracks loaded on a deck are left out of the removal. If nothing else is selected no job
        // is created, though the preview is still stopped.
        const QVector<qint64> ids = tracksNotLoaded(selectedTrackIds());
        if (!ids.isEmpty()) {
            // Static because the limit of one must be shared by all controllers and the policy
            // must outlive every job it was assigned to.
            static ThreadWeaver::ResourceRestrictionPolicy oneRemovalAtATime(1);
            auto* job = new RemoveTracksJob(m_librarian, std::vector<long long>(ids.begin(), ids.end()));
            job->assignQueuePolicy(&oneRemovalAtATime);
            holdUntilDone(jobs->enqueueJob(job, QStringLiteral("Remove tracks from Collection"),
                                           QString::fromLatin1(JobIconNames::RemoveTracks), false, false),
                          this, [this](JobEndBeacon& ended) {
                              // The status is read inside the callback, while the job can still be
                              // reached, and only the bool travels through the event queue. A
                              // beacon without a job counts as failure.
                              const bool success =
                                  ended.registeredJob() && ended.registeredJob()->status() ==
                                                               ThreadWeaver::JobInterface::Status_Success;
                              QMetaObject::invokeMethod(
                                  this, [this, success] { onTracksRemovedFromDatabase(success); },
                                  Qt::QueuedConnection);
                          });
        }
    }
    stopPreviewOfSelectedTrack();
}

void LibrarianCollectionController::onTracksRemovedFromDatabase(bool success)
{
    if (!success)
        return;
    // The analysis controller is held weakly and may be gone. The signal is emitted on its queue's
    // behalf, so that analysis drops tracks that no longer exist.
    if (const vey::refptr<AnalysisController> analysis = m_analysisController.lock())
        if (analysis->queue())
            emit analysis->queue()->removeUnavailableTracks();
}
