// Finding tracks by path and performance-data rows by track id.

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/ValueReference.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/FileNameCharacters.h"

#include <boost/filesystem/path.hpp>

namespace librarian {

// Searches for the stored and the decoded spelling in one call. A match is returned as a new
// object each time, bound to this database; null stands for a missing connection as well as for no
// match.
std::shared_ptr<Track> Database::trackByPath(const std::string& path)
{
    const std::shared_ptr<UniqueDatabaseConnection> main = connection();
    if (!main)
        return nullptr;
    if (!main->database())
        return nullptr;
    // A drive written by another system may store the plain characters or their private-use
    // stand-ins: either spelling finds the row.
    Track stored;
    stored.m_path.setValue(storedTrackPath(path));
    Track decoded;
    decoded.m_path.setValue(decodePrivateUseCharacters(stored.m_path.value()));
    auto track = std::make_shared<Track>();
    if (Track::findTrack({&stored.m_path, &decoded.m_path}, 1, *main, *track) != error::Success)
        return nullptr;
    // Binding waits until the search has succeeded. It needs shared_from_this, so the database
    // itself must be owned by a shared_ptr.
    track->bindToDatabase(shared_from_this());
    return track;
}

// Translates the library-wide id into the local row id, reads that row and caches it under the
// library-wide id. The cache holds weak references, so a later call gets the same object only
// while someone still owns it; after that the row is read again.
std::shared_ptr<PerformanceData> Database::performanceData(long long universalId)
{
    if (std::shared_ptr<PerformanceData> cached = m_performanceDataCache.find(universalId))
        return cached;
    // A negative value counts as "not in this database", which lets findPerformanceData put the
    // same id to one open database after another.
    const long long local = localTrackId(universalId);
    if (local < 0)
        return nullptr;
    const std::shared_ptr<UniqueDatabaseConnection> connection = performanceDataConnection();
    if (!connection)
        return nullptr;
    PerformanceData key;
    key.m_id.setValue(local);
    std::vector<std::shared_ptr<PerformanceData>> rows;
    if (PerformanceData::selectRows(*connection, {{&key.m_id, QueryOperator::Equal, key.m_id.toVariant()}},
                                    rows) != error::Success ||
        rows.empty())
        return nullptr;
    // The dirty marks are cleared before the row enters the cache, so that callers start from a
    // row without pending edits.
    for (std::size_t i = 0; i < rows.front()->columnCount(); ++i)
        rows.front()->column(i).clearDirty();
    m_performanceDataCache.insert(universalId, rows.front());
    return rows.front();
}

// Appends to the given ids instead of replacing them, so Device::allTrackIds can pass one vector
// through several databases. On false the vector is unchanged, because the rows are gathered in a
// local list first.
bool Database::allTrackIds(std::vector<long long>& ids)
{
    const std::shared_ptr<UniqueDatabaseConnection> main = connection();
    if (!main || !librarian())
        return false;
    std::shared_ptr<StatementInterface> statement;
    if (main->createStatement("SELECT id FROM Track WHERE path IS NOT NULL", statement) != error::Success)
        return false;
    std::vector<long long> local;
    {
        std::lock_guard<StatementInterface> lock(*statement);
        int code = error::Success;
        while ((code = statement->executeForNextResult()) == error::Success) {
            ValueVariant id;
            if (statement->readValue(ValueKind::LongLong, 0, id) != error::Success)
                continue;
            // The id may arrive in either integer width; a value of another kind is skipped.
            if (id.index() == variant_index::LongLong)
                local.push_back(std::get<long long>(id));
            else if (id.index() == variant_index::Int)
                local.push_back(std::get<int>(id));
        }
        // Errors end the loop too; only Done proves that the rows were read to the end.
        if (code != error::Done)
            return false;
    }
    // Local ids become library-wide ones only here, after the statement's lock has been released.
    ids.reserve(ids.size() + local.size());
    for (long long id : local)
        ids.push_back(universalTrackId(id));
    return true;
}

// Null means that the ids could not be read or the librarian is gone; a database without tracks
// gives an empty collection instead.
std::shared_ptr<TrackCollection> Database::collectionOfAllTracks()
{
    std::vector<long long> ids;
    if (!allTrackIds(ids))
        return nullptr;
    const std::shared_ptr<Librarian> owner = librarian();
    if (!owner)
        return nullptr;
    auto collection = TrackCollection::create(owner, 1, true);
    collection->setTrackIds(std::move(ids), DatabaseInterruptor());
    return collection;
}

// A database takes part when its type, the mask and the considered bits have a bit in common: type
// 1 with mask 3 gives 1 and is read, while type 32 gives 0 under every mask. A database that
// cannot be read adds no ids, and the others still count.
std::vector<long long> Device::allTrackIds(unsigned typeMask) const
{
    std::vector<long long> ids;
    // Bits from 32 up (streaming) are never part of a drive's tracks.
    constexpr unsigned considered = 1 | 2 | 4 | 8 | 16;
    for (const std::shared_ptr<Database>& database : databases()) {
        if (database && (database->type() & typeMask & considered))
            database->allTrackIds(ids);
    }
    return ids;
}

std::shared_ptr<TrackCollection> Device::collectionOfAllTracks(unsigned typeMask) const
{
    const std::shared_ptr<Librarian> owner = m_librarian.lock();
    if (!owner)
        return nullptr;
    auto collection = TrackCollection::create(owner, 1, true);
    collection->setTrackIds(allTrackIds(typeMask), DatabaseInterruptor());
    return collection;
}

// Null is returned only when the librarian is gone. A missing connection or a statement that
// cannot be prepared or bound gives an empty collection, so an empty result does not prove that
// every track is analysed.
std::shared_ptr<TrackCollection> Database::unanalyzedTracks(const DatabaseInterruptor& interruptor)
{
    const std::shared_ptr<Librarian> owner = librarian();
    if (!owner)
        return nullptr;
    auto collection = TrackCollection::create(owner, 1, true);
    const std::shared_ptr<UniqueDatabaseConnection> main = connection();
    if (!main)
        return collection;
    const auto registration = interruptor.registerOperation(main);
    // The type condition belongs in the ON clause: moved to WHERE, it would drop the tracks that
    // have no such MetaData row, and those are wanted here as well.
    static const std::string text = "SELECT t.id FROM Track AS t LEFT JOIN MetaData AS m ON m.id = t.id AND "
                                    "m.type = ? WHERE m.text IS NULL OR m.text = 0 OR m.text = '0'";
    std::shared_ptr<StatementInterface> statement;
    if (main->createStatement(text, statement) != error::Success)
        return collection;
    std::vector<long long> ids;
    std::lock_guard<StatementInterface> lock(*statement);
    if (statement->bindValues({ValueVariant(int(MetaDataType::Flag15))}) != error::Success)
        return collection;
    // Interruption, an error and the end of the rows leave the loop in the same way, so the
    // collection may hold only the tracks read up to then.
    while (!interruptor.isInterrupted() && statement->executeForNextResult() == error::Success) {
        ValueVariant id;
        if (statement->readValue(ValueKind::LongLong, 0, id) != error::Success)
            break;
        if (id.index() == variant_index::LongLong)
            ids.push_back(universalTrackId(std::get<long long>(id)));
        else if (id.index() == variant_index::Int)
            ids.push_back(universalTrackId(std::get<int>(id)));
    }
    collection->setTrackIds(std::move(ids));
    return collection;
}

std::shared_ptr<PerformanceData> Librarian::findPerformanceData(long long trackId)
{
    for (const std::shared_ptr<Database>& database : openDatabases()) {
        if (std::shared_ptr<PerformanceData> found = database->performanceData(trackId))
            return found;
    }
    return nullptr;
}

std::shared_ptr<PerformanceData> Librarian::performanceData(long long trackId)
{
    if (std::shared_ptr<PerformanceData> found = findPerformanceData(trackId))
        return found;
    const std::shared_ptr<Database> database = databaseOfTrack(trackId);
    if (!database)
        return nullptr;
    // A track never analysed has no row yet: a fresh one keyed by the track's own row id, so
    // that edits of its cues and loops are stored on the first save.
    auto created = std::make_shared<PerformanceData>();
    created->m_id.setValue(database->localTrackId(trackId));
    // While the caller holds the new object, the cache can hand out this same one, so edits made
    // through two calls meet in one row object.
    database->performanceDataCache().insert(trackId, created);
    return created;
}

std::shared_ptr<Track> Librarian::trackByPath(const std::string& path)
{
    const std::shared_ptr<Database> database = databaseForFilePath(path);
    return database ? database->trackByPath(path) : nullptr;
}

// Resolves "." and ".." in the text alone, without asking the file system: "/music/a/../b.mp3"
// becomes "/music/b.mp3". The normal form chooses the database as well as the row.
std::shared_ptr<Track> Librarian::trackByNormalisedPath(const std::string& path)
{
    const std::string normal =
        path.empty() ? path : boost::filesystem::path(path).lexically_normal().string();
    const std::shared_ptr<Database> database = databaseForFilePath(normal);
    return database ? database->trackByPath(normal) : nullptr;
}

std::shared_ptr<Track> Librarian::trackByPathInStreamingDatabase(const std::string& path)
{
    const std::shared_ptr<Database> database = fixedDatabase(EDatabaseType::Streaming);
    return database ? database->trackByPath(path) : nullptr;
}

// Matches on the URI column instead of the path. An empty URI is turned away before the query is
// made.
std::shared_ptr<Track> Librarian::trackByUriInStreamingDatabase(const std::string& uri)
{
    const std::shared_ptr<Database> database = fixedDatabase(EDatabaseType::Streaming);
    const std::shared_ptr<UniqueDatabaseConnection> main = database ? database->connection() : nullptr;
    if (!main || uri.empty())
        return nullptr;
    Track key;
    key.m_uri.setValue(uri);
    auto track = std::make_shared<Track>();
    if (Track::findTrack({&key.m_uri}, 1, *main, *track) != error::Success)
        return nullptr;
    track->bindToDatabase(database);
    return track;
}

std::shared_ptr<Track> Librarian::trackByPathInMainDatabase(const std::string& path)
{
    const std::shared_ptr<Database> database = fixedDatabase(EDatabaseType::FileSystem);
    return database ? database->trackByPath(path) : nullptr;
}

} // namespace librarian
