// Moving tracks into a drive's library, storing new track records, and the lookups
// between copies, references and their origins.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseFiles.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace librarian {

namespace {

// The universal id under which the library knows a bound track; -1 for a record that
// was never stored.
long long universalIdOf(const Track& track)
{
    return track.database() ? track.id() : -1;
}

// Copies the values of one track object into another, unless they are the same object.
void copyValues(const Track& from, Track& to)
{
    if (&from != &to)
        from.mergeInto(to, false);
}

} // namespace

// Asks the open databases in turn and returns the first match, whereas Librarian::trackByPath asks
// only the database responsible for the path.
std::shared_ptr<Track> Librarian::trackByPathOnDevices(const std::string& path)
{
    for (const std::shared_ptr<Database>& database : openDatabases()) {
        if (std::shared_ptr<Track> found = database->trackByPath(path))
            return found;
    }
    return nullptr;
}

// Groups the records by the database that their path and the type lead to, then leaves the writing
// to storeTrackGroups. Records without a track are passed over. One without a database sets the
// error code, but the remaining records are still stored.
int Librarian::copyTracksToDatabase(const std::vector<TrackRecord>& records, unsigned type,
                                    DatabaseInterruptor interruptor, int)
{
    // Grouped by database, each group written in one transaction: a file sync per track
    // would make large imports crawl.
    std::vector<std::pair<std::shared_ptr<Database>, std::vector<const TrackRecord*>>> groups;
    int result = error::Success;
    for (const TrackRecord& record : records) {
        if (!record.first)
            continue;
        const std::shared_ptr<Database> database = databaseOfType(record.first->m_path.value(), type);
        if (!database) {
            if (result == error::Success)
                result = error::NoDatabaseOfType;
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&database](const auto& entry) { return entry.first == database; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {database, {}});
        // The groups hold pointers into the caller's vector, which must therefore stay unchanged
        // until storeTrackGroups returns.
        group->second.push_back(&record);
    }
    return storeTrackGroups(groups, std::move(interruptor), result);
}

// Puts the records into the given database as a single group, whatever their paths say.
int Librarian::copyTracksToDatabase(const std::vector<TrackRecord>& records,
                                    const std::shared_ptr<Database>& target, DatabaseInterruptor interruptor)
{
    if (!target)
        return error::NoDatabaseOfType;
    std::vector<std::pair<std::shared_ptr<Database>, std::vector<const TrackRecord*>>> groups{{target, {}}};
    for (const TrackRecord& record : records)
        if (record.first)
            groups.front().second.push_back(&record);
    return storeTrackGroups(groups, std::move(interruptor), error::Success);
}

// Writes each group in a transaction of its own and goes on after a failed track or group. The
// code passed in counts as an earlier failure: the first error is kept, and later ones do not
// replace it.
int Librarian::storeTrackGroups(
    const std::vector<std::pair<std::shared_ptr<Database>, std::vector<const TrackRecord*>>>& groups,
    DatabaseInterruptor interruptor, int result)
{
    bool stored = false;
    for (const auto& [database, group] : groups) {
        if (interruptor.isInterrupted())
            break;
        try {
            // The transaction pins this thread's connections: the writes below must use them.
            Database::Transaction transaction(database);
            const std::shared_ptr<UniqueDatabaseConnection> main = database->connection();
            const std::shared_ptr<UniqueDatabaseConnection> performance =
                database->performanceDataConnection();
            if (!main || !performance) {
                if (result == error::Success)
                    result = main ? error::NoPerformanceDataConnection : error::NoMainConnection;
                continue;
            }
            // Asking every other database for references once per stored track cost more than
            // the rows themselves.
            const std::vector<long long> referenced = referencedRowIds(database);
            for (const TrackRecord* record : group) {
                // Leaving the loop here still reaches the commit below, so the tracks stored
                // before the interruption are kept.
                if (interruptor.isInterrupted()) {
                    if (result == error::Success)
                        result = error::Interrupted;
                    break;
                }
                Track& track = *record->first;
                if (const int stored = track.store(false, *main, false)) {
                    // A record that was not stored must not look bound.
                    track.setRowId(-1);
                    track.setDatabase(std::weak_ptr<Database>());
                    if (result == error::Success)
                        result = stored;
                    continue;
                }
                // A track without performance data gets a default row, so both databases have an
                // entry under the same row id. That id exists only once the track has been stored,
                // hence this order.
                PerformanceData data = record->second ? PerformanceData(*record->second) : PerformanceData();
                data.m_id.setValue(track.m_id.value());
                if (const int written = data.insert(*performance); written && result == error::Success)
                    result = written;
                // The caller's object takes the new row id too, so that it names the row just
                // written from its values.
                if (record->second)
                    record->second->m_id.setValue(track.m_id.value());
                // The binary search relies on referencedRowIds returning the ids in ascending
                // order. Only tracks that other databases refer to need their references updated.
                if (std::binary_search(referenced.begin(), referenced.end(), track.m_id.value()))
                    track.updateExternalReferences(database);
            }
            transaction.commit();
            stored = true;
            // The browser's cached lists lack the new tracks.
            notifyCollectionChanged();
        } catch (const exception& failure) {
            // An exception costs only its own group: the code is noted and the next group is
            // tried.
            if (result == error::Success)
                result = failure.code();
        }
    }
    if (stored)
        notifyCollectionChanged();
    if (interruptor.isInterrupted() && result == error::Success)
        result = error::Interrupted;
    return result;
}

// Follows a reference to its origin, copies that track into its drive's library and turns the old
// rows into references to the new one. The result receives the values of the track that was
// finally reached. The mutex lets one move run at a time, so two calls cannot both copy the same
// track.
int Librarian::moveTrackToLibrarian(const std::shared_ptr<Track>& source, Track& result)
{
    std::lock_guard<std::mutex> moving(m_moveMutex);
    if (!source)
        return error::TrackNotFound;

    // Later steps change the row id, path and import date, so they work on a copy and not on the
    // caller's object.
    auto work = std::make_shared<Track>(*source);
    std::vector<long long> repoint;
    std::string targetUuid;
    long long movedId = -1;

    if (work->m_isExternalTrack.value()) {
        std::shared_ptr<Track> origin = Track::resolveExternalTrack(*work, *this);
        if (!origin) {
            logWarning() << "Unable to find referenced track for track moving. Using reference of ("
                         << work->absolutePath();
        } else if (!origin->m_isExternalTrack.value()) {
            const std::shared_ptr<Database> originDatabase = origin->database();
            if (originDatabase && (originDatabase->type() & EDatabaseType::Library)) {
                // Already in a drive's library: nothing to move, nothing to tell.
                copyValues(*origin, result);
                return error::Success;
            }
            work = std::make_shared<Track>(*origin);
        } else {
            work = std::make_shared<Track>(*origin);
        }
    }

    const std::string path = source->absolutePath();
    const std::shared_ptr<Database> sourceDatabase = source->database();
    bool repointing = false;
    // When another database is responsible for the file and already has a row for it, that row
    // becomes the work, and the former one is queued to become a reference to it.
    if (std::shared_ptr<Database> responsible = databaseForFilePath(path);
        responsible && responsible != sourceDatabase) {
        if (std::shared_ptr<Track> existing = responsible->trackByPath(path)) {
            // Both ids must be taken before work is replaced below; afterwards work.id() would
            // name the existing row.
            repoint.push_back(work->id());
            movedId = work->id();
            if (std::shared_ptr<UniqueDatabaseConnection> connection = responsible->connection())
                targetUuid = connection->uuid();
            work = std::make_shared<Track>(*existing);
            repointing = true;
        }
    }

    int code = error::Success;
    const bool alreadyPlaced = work->m_isExternalTrack.value() ||
                               (work->database() && (work->database()->type() & EDatabaseType::Library));
    if (alreadyPlaced) {
        code = error::TrackNotFound;
    } else {
        code = copyIntoDriveLibrary(*work, repoint, targetUuid, movedId, repointing);
        if (code != error::Success) {
            // The caller gets the track's values on failure too. If storing failed,
            // copyIntoDriveLibrary has already put the old row id and database back.
            copyValues(*work, result);
            return code;
        }
    }

    if (repointing) {
        // By now work stands for the row that the references shall point to. If row 7 was stored
        // as row 42 in the target, each reference gets 42 together with the target's uuid.
        const long long originRow = work->m_id.value();
        for (const long long id : repoint) {
            const std::shared_ptr<Track> reference = track(id);
            if (!reference)
                continue;
            reference->m_isExternalTrack.setValue(true);
            // The uuid stays unknown when the responsible database had no connection; the column
            // then becomes null instead of an empty text.
            if (targetUuid.empty())
                reference->m_uuidOfExternalDatabase.setFromVariant(ValueVariant(NullValue()));
            else
                reference->m_uuidOfExternalDatabase.setValue(targetUuid);
            reference->m_idTrackInExternalDatabase.setValue(originRow);
            // The first failed save ends the loop; references saved before it keep their new
            // target.
            if (const int saved = reference->save()) {
                code = saved;
                break;
            }
            code = error::Success;
        }
        if (repoint.empty())
            code = error::Success;
    }

    // The result must be filled before the notification, which sends its id. The moved id is still
    // -1 when the track was already in place and no other row was found for it.
    copyValues(*work, result);
    if (code == error::Success || alreadyPlaced) {
        m_notifier->notify(TrackNotification::MovedToLibrarian{movedId, result.id()});
        return error::Success;
    }
    return code;
}

// Stores work and its performance data in the library of the drive that holds the file, and tells
// the caller through the reference parameters which rows to re-point and to which database.
// Reading comes first and writing last, so most obstacles are met before anything has changed. On
// success work carries its new row id.
int Librarian::copyIntoDriveLibrary(Track& work, std::vector<long long>& repoint, std::string& targetUuid,
                                    long long& movedId, bool& repointing)
{
    std::vector<long long> references;
    // This return needs no clean-up, since nothing has been added to repoint yet.
    if (const int found = findReferencingTracks(work, references))
        return found;
    const std::size_t before = repoint.size();
    repoint.insert(repoint.end(), references.begin(), references.end());
    repoint.push_back(work.id());
    movedId = work.id();
    // The local id is kept because work loses it before the store, while a failed store has to
    // restore it.
    const long long rememberedRow = work.m_id.value();
    // Nothing may be re-pointed when the copy is not made.
    const auto giveUp = [&repoint, before](int code) {
        // Only the ids added here are dropped: with one id queued by the caller and three added,
        // the list shrinks from four back to one.
        repoint.resize(before);
        return code;
    };

    const std::shared_ptr<Database> database = work.database();
    if (!database)
        return giveUp(error::NoDatabaseHoldsTrack);
    bool isCopy = false;
    if (const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection()) {
        const CopiedTrack prototype;
        std::vector<std::shared_ptr<CopiedTrack>> rows;
        const int loaded = CopiedTrack::selectRows(
            *connection, {{&prototype.m_trackId, QueryOperator::Equal, rememberedRow}}, rows);
        // Done is accepted beside Success; other codes give up before anything is written.
        if (loaded != error::Success && loaded != error::Done)
            return giveUp(loaded);
        isCopy = !rows.empty() && rows.front()->m_trackId.value() == rememberedRow;
    }
    const std::shared_ptr<UniqueDatabaseConnection> performance = database->performanceDataConnection();
    if (!performance)
        return giveUp(error::NoDatabaseHoldsTrack);
    PerformanceData data;
    {
        std::vector<std::shared_ptr<PerformanceData>> rows;
        const int loaded = PerformanceData::selectRows(
            *performance, {{&data.m_id, QueryOperator::Equal, rememberedRow}}, rows);
        if (loaded != error::Success && loaded != error::Done)
            return giveUp(loaded);
        if (!rows.empty()) {
            data = *rows.front();
            // The values are carried over, but the old row id is not: the new one is known only
            // after the track has been stored.
            data.m_id.reset();
        }
    }

    const std::string path = work.absolutePath();
    const std::shared_ptr<Database> target = databaseOfType(path, EDatabaseType::Library);
    const std::shared_ptr<UniqueDatabaseConnection> targetMain = target ? target->connection() : nullptr;
    const std::shared_ptr<UniqueDatabaseConnection> targetPerformance =
        target ? target->performanceDataConnection() : nullptr;
    // Both connections are checked before the first write, so a drive lacking either one does not
    // end up with half a track.
    if (!targetMain || !targetPerformance) {
        // No drive library to move into: the track stays where it is.
        return giveUp(error::Success);
    }

    targetUuid = targetMain->uuid();
    // The old row id belongs to the source database and has no meaning in the target.
    work.m_id.reset();
    work.m_path.setValue(path);
    // Integer division cuts the nanoseconds down to whole seconds: 1700000000900000000 becomes
    // 1700000000.
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() /
                          1000000000;
    work.m_dateImported.setValue(now);
    // A failed store must leave work naming its old row again, because the caller copies it into
    // the result. The mapping supplies the library-wide id for the local one.
    if (const int stored = work.store(true, *targetMain)) {
        work.m_id.setValue(rememberedRow);
        work.setDatabase(database);
        work.setRowId(database->addTrackIdMapping(rememberedRow));
        return giveUp(stored);
    }
    // Set only once the new row exists, since the caller then rewrites the queued rows as
    // references to it.
    repointing = true;
    data.m_id.setValue(work.m_id.value());
    if (data.insert(*targetPerformance) == error::Success && isCopy) {
        CopiedTrack copied;
        copied.m_trackId.setValue(work.m_id.value());
        copied.insert(*targetMain);
    }
    return error::Success;
}

// Swaps the id of each reference for that of its origin. Ids of ordinary, missing or unresolvable
// tracks stay as they are. Length and order match the input, so two references to one origin yield
// the same id twice; an origin without a database yields -1.
std::vector<long long> loadTracksByIds(Librarian& librarian, const std::vector<long long>& ids)
{
    std::vector<long long> result = ids;
    for (long long& id : result) {
        const std::shared_ptr<Track> found = librarian.track(id);
        if (!found || !found->m_isExternalTrack.value())
            continue;
        if (const std::shared_ptr<Track> origin = Track::resolveExternalTrack(*found, librarian))
            id = universalIdOf(*origin);
    }
    return result;
}

// Follows the CopiedTrack row of a track back to the track it was copied from. The search uses the
// local row id, so the connection must belong to the database that holds the copy. Null is
// returned for a track without such a row and for a source database the librarian cannot find.
std::shared_ptr<Track> sourceTrackOfCopy(Librarian& librarian, DatabaseConnectionInterface& connection,
                                         const Track& track)
{
    const CopiedTrack prototype;
    std::vector<std::shared_ptr<CopiedTrack>> rows;
    if (CopiedTrack::selectRows(connection,
                                {{&prototype.m_trackId, QueryOperator::Equal, track.m_id.value()}},
                                rows) != error::Success ||
        rows.empty())
        return nullptr;
    const std::shared_ptr<Database> source =
        librarian.databaseByUuid(rows.front()->m_uuidOfSourceDatabase.value());
    if (!source)
        return nullptr;
    // The row holds an id local to the source database; the mapping turns it into the library-wide
    // id that track() is given.
    return source->track(source->addTrackIdMapping(rows.front()->m_idOfTrackInSourceDatabase.value()));
}

} // namespace librarian
