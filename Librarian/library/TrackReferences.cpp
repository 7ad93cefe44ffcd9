// Tracks that other databases keep as references: finding them and writing them anew.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

#include <algorithm>

namespace librarian {

namespace {

// createTrackReference completes this with the uuid of the target's performance-data connection, a
// slash and a row id.
constexpr char kAlbumArtImagePrefix[] = "image://tessel/";

// The reference rows of one database that name a track by its database's uuid and row id.
int findReferenceRows(DatabaseConnectionInterface& connection, const std::string& uuid, long long id,
                      std::vector<std::shared_ptr<Track>>& rows)
{
    // Serves to name columns only: the conditions take the addresses of its fields, while the
    // values compared are the id and uuid passed in.
    const Track prototype;
    return Track::selectRows(connection,
                             {{&prototype.m_idTrackInExternalDatabase, QueryOperator::Equal, id},
                              {&prototype.m_uuidOfExternalDatabase, QueryOperator::Equal, uuid}},
                             rows);
}

} // namespace

// The first open database that contains the track wins; null means that none of them does.
// createTrackReference needs the answer to turn a universal id into a row id when no performance
// data is stored.
std::shared_ptr<Database> Librarian::databaseOfTrack(long long universalId)
{
    for (const std::shared_ptr<Database>& database : openDatabases()) {
        if (database->containsTrack(universalId))
            return database;
    }
    return nullptr;
}

// Row ids are unique within one database only, so a reference is matched by uuid and row id
// together: row 7 of a database with uuid U is looked for as (U, 7) in the others. Universal ids
// are appended to out, which is not cleared first. Success does not promise a full list, since
// databases that cannot be read are passed over.
int Librarian::findExternalReferences(const Track& track, std::vector<long long>& out)
{
    const std::shared_ptr<Database> own = track.database();
    const std::shared_ptr<UniqueDatabaseConnection> ownConnection = own ? own->connection() : nullptr;
    if (!ownConnection)
        return error::NoDatabaseForObject;
    const std::string uuid = ownConnection->uuid();
    const long long id = track.m_id.value();
    for (const std::shared_ptr<Database>& database : openDatabases()) {
        if (database == own)
            continue;
        const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
        std::vector<std::shared_ptr<Track>> rows;
        // A database that cannot be read keeps its references as they are.
        if (!connection || findReferenceRows(*connection, uuid, id, rows) != error::Success)
            continue;
        for (const std::shared_ptr<Track>& row : rows) {
            // The query compares uuid and row id but not the external flag, so rows with the flag
            // off are dropped here. The ids found are local to the database searched and must be
            // mapped before they leave it.
            if (row->m_isExternalTrack.value())
                out.push_back(database->addTrackIdMapping(row->m_id.value()));
        }
    }
    return error::Success;
}

// The reverse view of findExternalReferences: which rows of own are named by the other open
// databases. The result holds row ids of own, not universal ids, sorted and with repeats, so row 5
// referenced from two databases appears twice. It is also empty when own has no connection.
std::vector<long long> Librarian::referencedRowIds(const std::shared_ptr<Database>& own)
{
    std::vector<long long> ids;
    const std::shared_ptr<UniqueDatabaseConnection> ownConnection = own ? own->connection() : nullptr;
    if (!ownConnection)
        return ids;
    const std::string uuid = ownConnection->uuid();
    const Track prototype;
    for (const std::shared_ptr<Database>& database : openDatabases()) {
        if (database == own)
            continue;
        const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
        std::vector<std::shared_ptr<Track>> rows;
        if (!connection ||
            Track::selectRows(*connection,
                              {{&prototype.m_uuidOfExternalDatabase, QueryOperator::Equal, uuid}},
                              rows) != error::Success)
            continue;
        for (const std::shared_ptr<Track>& row : rows) {
            if (row->m_isExternalTrack.value())
                ids.push_back(row->m_idTrackInExternalDatabase.value());
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Prepares a copy of the track, looks for a reference the target already has, then updates that
// row or inserts a new one. The performance data is saved last because it is keyed by the row id
// that the track write settles.
int Librarian::createTrackReference(const std::shared_ptr<Database>& target, const Track& track,
                                    long long& out)
{
    Track copy(track);
    const long long universalId = track.id();
    std::shared_ptr<PerformanceData> found = findPerformanceData(universalId);
    if (!found) {
        // No stored record: a new one keyed like the track, as long as a database maps it.
        const std::shared_ptr<Database> holder = databaseOfTrack(universalId);
        if (!holder)
            return error::NoDatabaseHoldsTrack;
        found = std::make_shared<PerformanceData>();
        found->m_id.setValue(holder->localTrackId(universalId));
    }
    // A copy, because its id is replaced below and the record found must keep its own.
    PerformanceData data(*found);

    const std::shared_ptr<Database> source = track.database();
    if (!source)
        return error::NoDatabaseForObject;
    if (source == target) {
        logWarning() << "creating reference to track of same database (doesn't make sense)!";
        return error::SameDatabase;
    }
    const std::shared_ptr<UniqueDatabaseConnection> sourceConnection = source->connection();
    std::shared_ptr<UniqueDatabaseConnection> targetConnection = target ? target->connection() : nullptr;
    const std::shared_ptr<UniqueDatabaseConnection> targetPerformance =
        target ? target->performanceDataConnection() : nullptr;
    // A null target passes the comparison with source and is turned away here, so the code below
    // may dereference target.
    if (!sourceConnection || !targetConnection || !targetPerformance)
        return error::NoDatabaseForObject;

    // A reference always names the track the chain of references starts from.
    copy.m_isExternalTrack.setValue(true);
    // If row 3 of database B already refers to row 7 of database A, a reference made from B's row
    // stores A's uuid and 7, not B's uuid and 3.
    const bool chained = track.m_isExternalTrack.value();
    const std::string uuid = chained ? track.m_uuidOfExternalDatabase.value() : sourceConnection->uuid();
    const long long externalId = chained ? track.m_idTrackInExternalDatabase.value() : track.m_id.value();
    copy.m_uuidOfExternalDatabase.setValue(uuid);
    copy.m_idTrackInExternalDatabase.setValue(externalId);

    targetConnection = target->connection();
    if (!targetConnection)
        return error::NoMainConnection;
    std::vector<std::shared_ptr<Track>> existing;
    // Finding the row first means that a repeated call for the same track updates its reference
    // instead of adding another. If several rows match, the first is reused.
    const bool exists = findReferenceRows(*targetConnection, uuid, externalId, existing) == error::Success &&
                        !existing.empty();
    if (exists)
        copy.m_id.setValue(existing.front()->m_id.value());
    else
        copy.m_id.reset();

    // Replaces the path copied from the source with the absolute one, which does not depend on
    // where the source database lies.
    copy.m_path.setValue(track.absolutePath());
    copy.m_metaDataText9.setValue(kAlbumArtImagePrefix + targetPerformance->uuid() + "/" +
                                  std::to_string(copy.m_id.value()));

    // The album art id copied from the source is a row id of that database and means nothing in
    // the target. The art is therefore looked up or added there by hash and data, before any track
    // row is written.
    long long albumArt = -1;
    if (const int result =
            findOrInsertAlbumArt(*targetConnection, track.albumArtHash(), track.albumArtData(), albumArt))
        return result;
    copy.m_idAlbumArt.setValue(albumArt);

    int result = error::Success;
    if (!exists) {
        result = copy.store(false, *targetConnection);
    } else {
        // The copy still carries the identity it had in the source, so it takes the id the target
        // maps to the existing row.
        copy.setRowId(target->addTrackIdMapping(copy.m_id.value()));
        // The dates the target recorded for its reference stay.
        Track stored;
        // A stored date replaces the copied one only if it is not null and differs. If the row
        // cannot be loaded, the dates of the source track remain.
        if (Track::loadById(copy.m_id.value(), *targetConnection, stored) == error::Success) {
            if (!stored.m_dateCreated.isNull() && stored.m_dateCreated.value() != copy.m_dateCreated.value())
                copy.m_dateCreated.setValue(stored.m_dateCreated.value());
            if (!stored.m_dateImported.isNull() &&
                stored.m_dateImported.value() != copy.m_dateImported.value())
                copy.m_dateImported.setValue(stored.m_dateImported.value());
        }
        copy.bindToDatabase(target);
        result = copy.saveChangedValues(true, *targetConnection);
    }
    // Read after the write, because a new reference had its id reset above. It is assigned on
    // failure too, so it counts only together with a Success result.
    out = copy.m_id.value();
    if (result != error::Success)
        return result;
    // The record still has the id of the track it was read for; saved under that id, it would
    // belong to another row of the target.
    data.m_id.setValue(out);
    return savePerformanceData(data, target);
}

} // namespace librarian
