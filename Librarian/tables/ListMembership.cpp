// Which tracks a list holds and at which position.
#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/Track.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace librarian {

namespace {

// Busy answers are retried, with a yield so that the writer holding the file can finish;
// a writer that is this very thread (its transaction on another connection) never finishes
// while it waits here, so that is an error at once.
template <class Operation> int retryWhileBusy(DatabaseConnectionInterface& connection, Operation&& operation)
{
    int result;
    while ((result = operation()) == error::Busy) {
        // Asked after a Busy answer and before the next try, so an operation that succeeds or
        // fails for another reason does not pay for the check.
        if (isLockedByThisThread(connection))
            return error::LockedByOwnThread;
        std::this_thread::yield();
    }
    // Whatever is not Busy ends the loop, success and failure alike, so the caller still has to
    // test the result.
    return result;
}

// Entries written one by one, as the list's own inserts do. Outside a caller's transaction
// they share one (one commit for them all, the write lock taken at its start); what was
// written before a failing entry stays, as it did when each entry was a write of its own.
int insertEntriesTogether(const std::shared_ptr<UniqueDatabaseConnection>& connection,
                          const std::vector<std::shared_ptr<ListTrackList>>& entries)
{
    // Shared by both paths below, so entries go in with the same order and the same stop rule
    // whether the transaction is the caller's or the one opened here.
    auto insertEach = [&] {
        for (const std::shared_ptr<ListTrackList>& entry : entries) {
            // A nonzero result ends the loop: the entries after the failing one are not tried, and
            // its code goes up to the caller.
            if (const int result = retryWhileBusy(*connection, [&] { return entry->insert(*connection); }))
                return result;
        }
        // The cast keeps both returns of the lambda an int, as its deduced return type has to be
        // one and the same.
        return int(error::Success);
    };
    // Without entries there is no reason to open a transaction and take the write lock.
    if (entries.empty())
        return error::Success;
    // Inside a caller's transaction no second one is opened; commit and rollback stay with the
    // caller, and so does the fate of the entries written here.
    if (connection->isInTransaction())
        return insertEach();
    // The loop comes round again in one case, a Busy that was thrown. A result that insertEach
    // returns leaves the loop at once, even if it is an error.
    for (;;) {
        try {
            const std::shared_ptr<DatabaseConnectionInterface> writer = connection;
            Database::Transaction transaction(writer);
            const int result = insertEach();
            // The commit is reached even when insertEach returned an error. With entries A, B and
            // C where B fails, A is committed, C is not tried and B's error is returned.
            transaction.commit();
            return result;
        } catch (const exception& failure) {
            // A commit that failed rolled everything back: the whole is tried again.
            if (failure.code() != error::Busy)
                return failure.code();
            // The same rule as in retryWhileBusy: yielding helps only while some other thread
            // holds the file.
            if (isLockedByThisThread(*connection))
                return error::LockedByOwnThread;
            std::this_thread::yield();
        }
    }
}

// The entry of a track in the list's own database.
std::shared_ptr<ListTrackList> newEntry(const List& list, long long trackId, long long originId,
                                        const std::string& uuid, int number)
{
    auto entry = std::make_shared<ListTrackList>();
    // Id and type together name the list, since lists of different types may share an id; the
    // other queries on entries here match both as well.
    entry->m_listId.setValue(list.m_id.value());
    entry->m_listType.setValue(list.m_type.value());
    // This is the row id in the list's own database. The origin id set next is the track's id in
    // the database it came from, and the two differ for a reference row.
    entry->m_trackId.setValue(trackId);
    entry->m_trackIdInOriginDatabase.setValue(originId);
    entry->m_databaseUuid.setValue(uuid);
    entry->m_trackNumber.setValue(number);
    return entry;
}

// The reference row of a track of another database in the target database: found by
// the origin id and uuid, else written as a copy marked external. Its local id.
int copyOrUpdateTrackReferenceToDatabase(const std::shared_ptr<Database>& target, const Track& track,
                                         long long& localId)
{
    std::shared_ptr<UniqueDatabaseConnection> connection = target->connection();
    if (!connection)
        return error::NotFound;
    std::shared_ptr<Database> origin = track.database();
    std::shared_ptr<UniqueDatabaseConnection> originConnection = origin ? origin->connection() : nullptr;
    if (!originConnection)
        return error::NoDatabaseForObject;
    // A row id is unique within one database, so the reference is looked up by the id together
    // with the uuid of the database that issued it.
    const std::string uuid = originConnection->databaseUuid();
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection->createStatement(
            "SELECT id FROM Track WHERE isExternalTrack = 1 AND idTrackInExternalDatabase = ? AND "
            "uuidOfExternalDatabase = ?",
            statement))
        return result;
    {
        // The lock covers binding, stepping and reading, so no other user of the statement can
        // come between them. The block ends before the new row is stored, which releases it first.
        std::lock_guard<StatementInterface> lock(*statement);
        if (const int result = statement->bindValues({track.m_id.value(), uuid}))
            return result;
        const int step = statement->executeForNextResult();
        if (step == error::Success) {
            long long found = -1;
            if (const int result = statement->readInt64(0, found))
                return result;
            // The output is written on success alone; on an error return the caller's value is
            // left as it was. A row that is found is used as it stands, without refreshing its
            // columns.
            localId = found;
            return error::Success;
        }
        // Done means that no such row exists and leads on to writing one. Other codes are real
        // failures, and going on after them could create a second reference for the same track.
        if (step != error::Done)
            return step;
    }
    // The copy carries the track's columns over. Its id is cleared because that id belongs to the
    // origin database and could name a different track in the target.
    Track reference(track);
    reference.m_id.reset();
    reference.m_isExternalTrack.setValue(true);
    reference.m_idTrackInExternalDatabase.setValue(track.m_id.value());
    reference.m_uuidOfExternalDatabase.setValue(uuid);
    reference.setDatabase(target);
    if (const int result = reference.store(false, *connection))
        return result;
    // Read after the store, because the id was cleared above and the row gets its id in the target
    // database by being written.
    localId = reference.m_id.value();
    return error::Success;
}

} // namespace

// Declared with the Librarian; kept beside the list operations it drives.
int Librarian::addTracksToList(const std::vector<std::shared_ptr<Track>>& tracks,
                               const std::vector<std::string>& listPath, unsigned databaseTypeMask,
                               int position)
{
    // An empty path names no crate, so the call succeeds without touching a database.
    if (listPath.empty())
        return error::Success;
    // Each track goes to the crate of its own database (or of its device's database of the
    // asked type), in the order of the databases' addresses.
    std::map<Database*, std::pair<std::shared_ptr<Database>, std::vector<std::shared_ptr<Track>>>> byDatabase;
    // Taken by value because an external track is replaced by the one it refers to, and the
    // caller's vector must keep its own pointer.
    for (std::shared_ptr<Track> track : tracks) {
        if (!track)
            return error::TrackNotFound;
        if (track->m_isExternalTrack.value()) {
            track = Track::resolveExternalTrack(*track, *this);
            if (!track)
                return error::ExternalTrackNotResolved;
        }
        std::shared_ptr<Database> database = track->database();
        // A track without a live database is left out without an error, unlike a null track or an
        // unresolved reference, which end the call before anything is written.
        if (!database)
            continue;
        // The type and the mask are bit sets, and one common bit is enough to keep the track's own
        // database. Without one, the device's database of the asked type takes its place; a
        // database that belongs to no device is kept regardless of the mask.
        if (!(database->type() & databaseTypeMask)) {
            if (const std::shared_ptr<Device> device = deviceOfDatabase(*database)) {
                database = device->database(databaseTypeMask);
                if (!database)
                    return error::NoDatabaseOfType;
            }
        }
        // The raw address is the key, and the shared pointer stored beside it keeps the database
        // alive while the map is in use.
        auto& entry = byDatabase[database.get()];
        if (!entry.first) {
            entry.first = database;
            entry.second.reserve(tracks.size());
        }
        entry.second.push_back(track);
    }
    std::vector<long long> added;
    for (auto& [address, entry] : byDatabase) {
        (void)address;
        // A database without a connection is passed over, and the tracks meant for it are not
        // counted as added.
        std::shared_ptr<UniqueDatabaseConnection> connection = entry.first->connection();
        if (!connection)
            continue;
        // The crate is found, or made with the levels above it, in each database.
        auto crate = std::make_shared<List>();
        if (const int result = ListPath::resolve(*entry.first, EListType::Crate, listPath, false, -1, *crate))
            return result;
        // Needed before addTracks, which returns NoLibrarianOfList for a list that has no
        // Librarian.
        crate->attachLibrarian(shared_from_this());
        // Passing false for byListPath makes addTracks write entries itself; with true it would
        // call back into this method without end. The position applies within each database
        // separately, and a failure here leaves the crates already handled as they are.
        if (const int result = crate->addTracks(entry.second, position, false, false))
            return result;
        for (const std::shared_ptr<Track>& track : entry.second)
            added.push_back(track->isBound() ? track->id() : -1);
    }
    // Posted once after the loop for the shared path, however many databases took part, and left
    // out when no track reached a crate.
    if (!added.empty())
        postListEvent(listPath, EListType::Crate, 0, false);
    return error::Success;
}

// Asks the entries table for the largest number in use. The answer is 0 for a list without
// entries, without a connection, or after a failure, so a caller cannot tell these apart by the
// value.
int List::highestTrackNumber()
{
    std::shared_ptr<Database> database = m_database.lock();
    std::shared_ptr<UniqueDatabaseConnection> connection = database ? database->connection() : nullptr;
    if (!connection)
        return 0;
    int highest = 0;
    const int result = ListTrackList::highestTrackNumber(*connection, m_id.value(), m_type.value(), highest);
    if (result == error::Success)
        return highest;
    // Done stands for a query without a row, the plain case of an empty list, and is therefore not
    // reported as a failure.
    if (result != error::Done)
        std::cout << "Failure while retrieving highest track number of list. Error code: " << result
                  << std::endl;
    return 0;
}

// Counts the entries in the database instead of trusting the stored count; onTrackCountChanged
// uses it to refresh that count. Each failure answers 0, the same as an empty list, and a list
// whose Librarian is gone also counts as 0.
int List::countTracks()
{
    std::shared_ptr<Database> database = m_database.lock();
    if (!database || !m_librarian.lock())
        return 0;
    std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return 0;
    // The entries are indexed by list id and by list type separately: a count on both
    // reads every entry's row. While no list of another type has this id, every entry of
    // the id is this list's (the composite foreign key), and the list-id index alone
    // answers the count.
    std::shared_ptr<StatementInterface> statement =
        connection->cachedStatement(ListTrackList::staticTableName(), 30);
    // Prepared on first use and then kept with the connection under the table's name and the
    // number 30. The number must stay the same in the lookup and the store, and must not be shared
    // with a different statement of this table.
    if (!statement) {
        if (connection->createStatement(
                "SELECT CASE WHEN EXISTS (SELECT 1 FROM List WHERE id = ?1 AND type <> ?2) "
                "THEN (SELECT COUNT(listId) FROM ListTrackList WHERE listId = ?1 AND listType = ?2) "
                "ELSE (SELECT COUNT(*) FROM ListTrackList WHERE listId = ?1) END",
                statement))
            return 0;
        connection->cacheStatement(ListTrackList::staticTableName(), 30, statement);
    }
    // A cached statement may be handed to several callers, so the lock is held from binding until
    // the count is read.
    std::lock_guard<StatementInterface> lock(*statement);
    // The values fill ?1 with the id and ?2 with the type. If a list of id 7 exists with another
    // type as well, the first branch counts by both columns; otherwise the id alone decides.
    if (statement->bindValues({m_id.value(), m_type.value()}) || statement->executeForNextResult())
        return 0;
    int count = 0;
    if (statement->readInt(0, count))
        return 0;
    return count;
}

// Tells listeners that the number of entries changed. A crate is announced by its path, because
// the same crate can exist in several databases; other lists are announced by their universal id.
// onTrackCountChanged understands both forms and recounts, so the entries have to be written
// before this is called.
void List::postTrackCountChanged(Librarian& librarian)
{
    if (isCrate()) {
        librarian.postListEvent(ListPath::split(m_path.valueRef()), EListType::Crate, 0, false);
        return;
    }
    ListNotification::TrackCountChanged notification;
    notification.byId = true;
    notification.designation = universalId();
    librarian.notifier()->notify(notification);
}

// Takes out of the vector the tracks the crate already shows, so that addTracks does not file them
// twice. It compares track ids with the ids of a freshly loaded collection; if that cannot be
// loaded, the vector stays as it is and nothing is filtered.
void List::removeHeldTracks(std::vector<std::shared_ptr<Track>>& tracks)
{
    // What the crate shows: its path in every database it gathers from.
    std::shared_ptr<TrackCollection> collection = trackCollection(DatabaseInterruptor());
    if (!collection)
        return;
    const std::vector<long long> ids = collection->ids();
    // A set keeps the test per track cheap when a large crate meets a long vector.
    const std::set<long long> held(ids.begin(), ids.end());
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                [&held](const std::shared_ptr<Track>& track) {
                                    // A null track is looked up as -1, so it normally stays in the
                                    // vector and addTracks reports it later.
                                    return held.count(track ? track->id() : -1) > 0;
                                }),
                 tracks.end());
}

// Wraps the single track in a vector and leaves the rest to addTracks, so the rules on null
// tracks, held tracks and positions are the same for one track as for many.
int List::addTrack(const std::shared_ptr<Track>& track, int position, bool byListPath, bool shift)
{
    std::vector<std::shared_ptr<Track>> tracks{track};
    return addTracks(tracks, position, byListPath, shift);
}

// Places the tracks as entries from a given position on. A crate addressed by its path is handed
// to the Librarian, which calls back here once per database with byListPath false. Otherwise
// tracks are first resolved or copied into the list's database, their entries are then written
// together, and listeners are told last. A null track does not stop the others, but makes the
// final answer TrackNotFound.
int List::addTracks(std::vector<std::shared_ptr<Track>>& tracks, int position, bool byListPath, bool shift)
{
    if (isCrate() && byListPath) {
        std::shared_ptr<Librarian> librarian = m_librarian.lock();
        if (!librarian)
            return error::NoLibrarianOfList;
        // m_databaseType serves as the mask that chooses, for each track, which database's crate
        // receives it. The shift flag is not passed on along this path.
        const int result =
            librarian->addTracksToList(tracks, ListPath::split(m_path.valueRef()), m_databaseType, position);
        if (result != error::Success) {
            librarian->logWarning() << "addTracksToCrateWithListPath failed " << result;
            return result;
        }
        postTrackCountChanged(*librarian);
        return error::Success;
    }

    // The filtering works on a copy, because the caller's vector is passed by reference and must
    // come back unchanged.
    std::vector<std::shared_ptr<Track>> remaining = tracks;
    if (isCrate())
        removeHeldTracks(remaining);
    // Positions count from 0 and track numbers from 1. Position 2 gives number 3, and -1 appends:
    // with a stored count of 4 the first new number is 5. The stored count has to be current for
    // that, which the count notification sees to.
    const int first = position == -1 ? m_trackCount.value() + 1 : position + 1;

    std::shared_ptr<Database> database = m_database.lock();
    if (!database)
        return error::DatabaseVanished;
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return error::NotFound;
    // Comes after the checks for database, Librarian and connection, so a list that has lost one
    // of them reports it even when there is nothing left to add. No event is sent in this case.
    if (remaining.empty())
        return error::Success;

    if (shift) {
        // Counted after removeHeldTracks, so tracks the crate already shows do not open room for
        // themselves.
        const int count = static_cast<int>(remaining.size());
        const int result = retryWhileBusy(*connection, [&] {
            return ListTrackList::increaseTrackNumberByWhereTrackNumberLargerThan(
                *connection, count, m_id.value(), m_type.value(), first);
        });
        if (result != error::Success) {
            librarian->logWarning() << "increaseTrackNumberByWhereTrackNumberLargerThan failed " << result;
            librarian->logWarning() << "Could not add track " << result;
            return result;
        }
    }

    std::vector<long long> addedIds;
    // The entries are written together once every track is placed: a write of its own per
    // entry made large lists crawl, and placing a track may open transactions of its own.
    std::vector<std::shared_ptr<ListTrackList>> entries;
    int failure = error::Success;
    int number = first;
    for (std::shared_ptr<Track> track : remaining) {
        if (!track) {
            // The -1 marks the missing track in the ids sent to listeners and turns the final
            // result into TrackNotFound, while the tracks around it are still added.
            addedIds.push_back(-1);
            continue;
        }
        if (track->m_isExternalTrack.value()) {
            std::shared_ptr<Database> own = track->database();
            // An external reference is kept as it is when m_databaseType has bit 4 and the track's
            // own database lacks bit 8 or is gone. In the other cases the real track behind the
            // reference is wanted.
            if (!(m_databaseType & 4u) || (own && (own->type() & 8u))) {
                std::shared_ptr<Track> resolved = Track::resolveExternalTrack(*track, *librarian);
                if (!resolved) {
                    librarian->logWarning() << "Unable to add track to list - referenced track not found. ("
                                            << track->absolutePath() << ")";
                    // An unresolved reference is skipped with a warning. It leaves no -1 behind
                    // and uses up no number, so the call can still succeed.
                    continue;
                }
                track = resolved;
            }
        }
        int result = error::Success;
        // A track of another database joins a drive's list as a track of that drive's
        // library.
        if (track->database() && !track->isExternalOrInMainDatabase() &&
            (database->type() & EDatabaseType::Library)) {
            // The move fills a separate object, so the caller's track is not altered. If the
            // Librarian already holds an object for the new id, that one is preferred to the
            // private copy.
            auto moved = std::make_shared<Track>(*track);
            result = librarian->moveTrackToLibrarian(track, *moved);
            if (result == error::Success && moved->database()) {
                std::shared_ptr<Track> held = librarian->track(moved->id());
                track = held ? held : moved;
            }
        }
        // Read after the steps above, since resolving or moving may have changed which database
        // the track belongs to.
        std::shared_ptr<Database> holder = track->database();
        std::string uuid;
        if (holder) {
            if (std::shared_ptr<UniqueDatabaseConnection> holderConnection =
                    holder == database ? connection : holder->connection())
                uuid = holderConnection->databaseUuid();
        }

        long long trackId = -1;
        long long universal = track->id();
        // Containment is asked by universal id, while the entry stores the row id of this
        // database. A track that lives here needs no reference row.
        if (result == error::Success && holder == database && database->containsTrack(universal)) {
            trackId = track->m_id.value();
        } else if (result == error::Success) {
            result = copyOrUpdateTrackReferenceToDatabase(database, *track, trackId);
            if (result != error::Success) {
                librarian->logWarning() << "copyOrUpdateTrackReferenceToDatabase failed " << result;
            } else {
                // From here on the reference row stands for the track, so listeners receive the
                // universal id of that row and not the one of the origin.
                universal = database->universalTrackId(trackId);
                // An entry is not planned for a reference that the database cannot load back as a
                // track.
                if (!database->track(universal))
                    result = error::TrackNotFound;
            }
        }
        if (result == error::Success) {
            const long long originId = track->m_idTrackInExternalDatabase.isNull()
                                           ? track->m_id.value()
                                           : track->m_idTrackInExternalDatabase.value();
            entries.push_back(newEntry(*this, trackId, originId, uuid, number));
            // The number advances with an entry and not with a loop pass, so skipped tracks leave
            // no gap. Starting at 5, the tracks A, null and B receive 5 for A and 6 for B.
            ++number;
        }
        if (result != error::Success) {
            // Ends the placing, not the whole call: entries collected before this track are still
            // written below.
            failure = result;
            break;
        }
        addedIds.push_back(universal);
    }
    // Runs even after a failed placement. If the write fails too, its code replaces the earlier
    // one.
    if (const int written = insertEntriesTogether(connection, entries); written != error::Success)
        failure = written;
    if (failure != error::Success) {
        librarian->logWarning() << "Could not add track " << failure;
        return failure;
    }

    // Sent before the added tracks are announced, so a listener to the second notification finds
    // the count already refreshed.
    postTrackCountChanged(*librarian);
    const long long listId = universalId();
    // The notification carries a pointer to the local vector. A listener that needs the ids after
    // this method returns has to copy them.
    librarian->notifier()->notify(ListNotification::TracksAdded{listId, &addedIds, first});
    const bool missing = std::find(addedIds.begin(), addedIds.end(), -1) != addedIds.end();
    return missing ? error::TrackNotFound : error::Success;
}

// Turns ids into tracks through the Librarian and adds them with shifting; a crate goes by its
// path. Ids the Librarian does not know are dropped silently, so they do not lead to TrackNotFound
// as a null track would.
int List::addTracksByUniversalIds(const std::vector<long long>& trackIds, int position)
{
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    std::vector<std::shared_ptr<Track>> tracks;
    for (long long id : trackIds) {
        if (std::shared_ptr<Track> track = librarian->track(id))
            tracks.push_back(std::move(track));
    }
    return addTracks(tracks, position, true, true);
}

// Writes entries for tracks of the list's own database with numbers from 1, in one call and
// without shifting. Existing entries are neither read nor removed, so the list should have none if
// its numbers are to stay unique. Without a connection nothing is written and the answer is
// Success.
int List::writeTracksByUniversalIds(const std::vector<long long>& trackIds)
{
    std::shared_ptr<Database> database = m_database.lock();
    std::shared_ptr<UniqueDatabaseConnection> connection = database ? database->connection() : nullptr;
    if (!connection)
        return error::Success;
    const std::string uuid = connection->databaseUuid();
    std::vector<std::shared_ptr<ListTrackList>> entries;
    int number = 1;
    for (long long id : trackIds) {
        const long long local = database->localTrackId(id);
        // Ids that have no row in this database are passed over without using up a number: local
        // ids 8, -1 and 9 become the entries 1 for 8 and 2 for 9.
        if (local == -1)
            continue;
        // The same id serves as local and as origin id, and the uuid is that of this database.
        entries.push_back(newEntry(*this, local, local, uuid, number++));
    }
    if (entries.empty())
        return error::Success;
    if (const int result = ListTrackList::insertEntries(*connection, entries))
        return result;
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    postTrackCountChanged(*librarian);
    return error::Success;
}

// Closes the gaps that removals leave; both removal methods call it after their deletes. Entries
// numbered 1, 3, 3, 7 become 1, 2, 3, 4, with equal numbers ordered by entry id, and the first row
// is not written. IS NOT also treats a null number as different, where a plain comparison would
// pass it over. The result is that of the statement, for the caller to test.
int List::renumberEntries(DatabaseConnectionInterface& connection)
{
    // One statement numbers the entries 1..n in their order and writes only the numbers
    // that change. Entries keep their rows: rewriting them would run the count triggers
    // again.
    return connection.executeWithValues(
        "UPDATE ListTrackList SET trackNumber = renumbered.position FROM ( SELECT id, ROW_NUMBER() OVER ( "
        "ORDER BY trackNumber, id ) AS position FROM ListTrackList WHERE listId = ? AND listType = ? ) AS "
        "renumbered WHERE ListTrackList.id = renumbered.id AND ListTrackList.trackNumber IS NOT "
        "renumbered.position",
        {m_id.value(), m_type.value()});
}

// Deletes one id after the other, then renumbers once and announces the new count. The first
// failure ends the call, and this method opens no transaction that would take back the deletes
// before it.
int List::removeTracksByUniversalIds(const std::vector<long long>& trackIds)
{
    if (trackIds.empty())
        return error::Success;
    int missing = error::Success;
    std::shared_ptr<UniqueDatabaseConnection> connection =
        threadConnection(error::NoDatabaseOfType, error::NoDatabaseOfType, missing);
    if (!connection)
        return missing;
    for (long long id : trackIds) {
        if (const int result =
                ListTrackList::deleteEntryOfTrack(*connection, m_id.value(), m_type.value(), id))
            return result;
    }
    // Renumbering once after the loop is enough, since these deletes go by track and do not depend
    // on the numbers.
    if (const int result = renumberEntries(*connection))
        return result;
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    postTrackCountChanged(*librarian);
    return error::Success;
}

// Removes entries by the numbers they have when the call starts. That is why renumbering waits for
// the end of the loop: with entries 1 to 5 and the numbers 2 and 4 to remove, closing the gap
// after the first delete would move the old 5 to 4 and the wrong entry would go.
int List::removeTracksByTrackNumbers(const std::vector<int>& trackNumbers)
{
    if (trackNumbers.empty())
        return error::Success;
    int missing = error::Success;
    std::shared_ptr<UniqueDatabaseConnection> connection =
        threadConnection(error::NoDatabaseOfType, error::NoDatabaseOfType, missing);
    if (!connection)
        return missing;
    for (int number : trackNumbers) {
        if (const int result =
                ListTrackList::deleteEntryByTrackNumber(*connection, m_id.value(), m_type.value(), number))
            return result;
    }
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::Success;
    const int result = renumberEntries(*connection);
    postTrackCountChanged(*librarian);
    // The count has changed even if the renumbering failed, so listeners are told first and its
    // result is returned afterwards.
    return result;
}

// Empties the list with one delete. No renumbering follows, as no entry is left to number.
int List::removeAllTracks()
{
    int missing = error::Success;
    std::shared_ptr<UniqueDatabaseConnection> connection =
        threadConnection(error::NoDatabaseOfType, error::NotFound, missing);
    if (!connection)
        return missing;
    // This call takes the type before the id, the reverse of the other delete calls in these
    // methods.
    if (const int result = ListTrackList::deleteEntriesOfList(*connection, m_type.value(), m_id.value()))
        return result;
    // Set directly, so the stored count is right even when the Librarian is gone and no
    // notification will refresh it.
    m_trackCount.setValue(0);
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    postTrackCountChanged(*librarian);
    return error::Success;
}

// Adds a single entry for a track that is already in the list's own database, without copying
// references or shifting numbers. The write goes straight to insert and is not retried when the
// file is busy; the caller receives that answer.
int List::appendTrack(long long trackUniversalId, int time)
{
    std::shared_ptr<Database> database = m_database.lock();
    if (!database)
        return error::NoDatabaseOfType;
    if (!database->containsTrack(trackUniversalId))
        return error::TrackNotInDatabase;
    std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return error::NotFound;
    std::shared_ptr<Track> track = database->track(trackUniversalId);
    if (!track)
        return error::TrackRowNotFound;

    ListTrackList entry;
    entry.m_listId.setValue(m_id.value());
    entry.m_listType.setValue(m_type.value());
    entry.m_trackId.setValue(track->m_id.value());
    // A reference row passes on the id and uuid of the track it stands for, so the entry points to
    // the true origin. A track at home here is its own origin.
    if (track->m_isExternalTrack.value()) {
        entry.m_trackIdInOriginDatabase.setValue(track->m_idTrackInExternalDatabase.value());
        entry.m_databaseUuid.setValue(track->m_uuidOfExternalDatabase.value());
    } else {
        entry.m_trackIdInOriginDatabase.setValue(track->m_id.value());
        entry.m_databaseUuid.setValue(connection->databaseUuid());
    }
    // Entries added this way share the number 0, so the number does not order them among
    // themselves; an ordering that breaks ties by entry id keeps them as they were added.
    entry.m_trackNumber.setValue(0);
    if (const int result = entry.insert(*connection))
        return result;

    std::string playedAt;
    const int result = connection->formatDateTime(static_cast<unsigned long>(time), playedAt);

    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    ListNotification::TrackCountChanged counted;
    counted.byId = true;
    counted.designation = universalId();
    librarian->notifier()->notify(counted);
    const std::vector<long long> added{trackUniversalId};
    // The position -1 goes with an entry that was not put at a numbered place.
    librarian->notifier()->notify(ListNotification::TracksAdded{universalId(), &added, -1});
    return result;
}

// Connects the list to a Librarian, which most of its methods need, and subscribes it to count
// changes. Attaching again while the earlier Librarian is alive does not subscribe a second time,
// so the handler does not run twice per notification. The old pointer must therefore be tested
// before it is replaced.
void List::attachLibrarian(const std::shared_ptr<Librarian>& librarian)
{
    if (!m_librarian.lock() && librarian)
        librarian->notifier()->subscribe<ListNotification::TrackCountChanged>(this,
                                                                              &List::onTrackCountChanged);
    m_librarian = librarian;
}

// Refreshes the stored count when a notification names this list, by universal id or by type and
// path. The count is read from the database rather than adjusted, so repeated notifications do no
// harm to it.
void List::onTrackCountChanged(const ListNotification::TrackCountChanged& notification)
{
    if (notification.byId) {
        // The pointer is null when the designation holds another kind of value, which counts as no
        // match.
        const long long* id = std::get_if<long long>(&notification.designation);
        if (!id || *id != universalId())
            return;
    } else {
        const auto* byPath = std::get_if<ListNotification::ListByPath>(&notification.designation);
        // The type has to match as well, since lists of different types may have the same path.
        if (!byPath || byPath->type != m_type.value())
            return;
        // A path written by another program may not split: it names no list then. The
        // handler runs inside the poster's write and must not throw into it.
        try {
            if (ListPath::split(m_path.valueRef()) != byPath->path)
                return;
        } catch (const exception&) {
            return;
        }
    }
    // countTracks answers 0 on a failure, and that 0 is then stored like a real count.
    m_trackCount.setValue(countTracks());
}

// Makes a list object with a type and a database but no id and no row written. With a null
// database it stays without a Librarian, and the methods that need one return their error.
std::shared_ptr<List> List::createForDatabase(int listType, const std::shared_ptr<Database>& database)
{
    auto list = std::make_shared<List>();
    list->m_type.setValue(listType);
    list->setDatabase(database);
    if (database)
        list->attachLibrarian(database->librarian());
    return list;
}

// Gives lists that already exist their database and Librarian, so that they can run queries and
// hear of count changes. Null pointers in the vector are skipped; a null database is refused
// before a list is touched.
int List::bindAll(const std::shared_ptr<Database>& database, const std::vector<std::shared_ptr<List>>& lists)
{
    if (!database)
        return error::NoDatabaseOfType;
    for (const auto& list : lists) {
        if (!list)
            continue;
        list->setDatabase(database);
        list->attachLibrarian(database->librarian());
    }
    return error::Success;
}

} // namespace librarian
