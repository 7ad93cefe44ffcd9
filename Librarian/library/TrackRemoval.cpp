// Removing tracks from every database of the library.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

#include <algorithm>
#include <string>

namespace librarian {

// Searches the one database behind the connection and appends universal ids to out. The external
// flag is part of the query here, so the rows need no further check. On an error out is left as it
// was.
int findExternalReferenceIds(DatabaseConnectionInterface& connection, const std::string& uuid,
                             long long rowId, std::vector<long long>& out)
{
    const Track prototype;
    std::vector<std::shared_ptr<Track>> rows;
    const int result =
        Track::selectRows(connection,
                          {{&prototype.m_isExternalTrack, QueryOperator::Equal, true},
                           {&prototype.m_idTrackInExternalDatabase, QueryOperator::Equal, rowId},
                           {&prototype.m_uuidOfExternalDatabase, QueryOperator::Equal, uuid}},
                          rows);
    if (result != error::Success)
        return result;
    // Row ids become universal ids only through their database, so a connection without one cannot
    // give a result.
    const std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabase;
    for (const std::shared_ptr<Track>& row : rows)
        out.push_back(database->addTrackIdMapping(row->m_id.value()));
    return error::Success;
}

// Takes universal ids and works on local row ids. Ids that give a negative row are skipped and
// repeated rows are kept once, so removeTracks can pass the same list to every database.
int Database::deleteTracks(const std::vector<long long>& universalIds)
{
    std::vector<long long> rows;
    for (long long id : universalIds) {
        const long long row = localTrackId(id);
        if (row >= 0 && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    // Having none of the tracks is a success, decided before a connection is asked for.
    if (rows.empty())
        return error::Success;
    const std::shared_ptr<UniqueDatabaseConnection> main = connection();
    if (!main)
        return error::NoMainConnection;
    // Statements of at most 500 ids keep far below SQLite's limits on large removals.
    constexpr std::size_t kChunk = 500;
    // With 1200 rows the chunks hold 500, 500 and 200 ids; the min stops the last one at the end
    // of rows. An error returns at once, leaving later chunks and the cache untouched.
    for (std::size_t first = 0; first < rows.size(); first += kChunk) {
        const std::vector<long long> chunk(
            rows.begin() + static_cast<std::ptrdiff_t>(first),
            rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), first + kChunk)));
        if (const int result = Track::deleteTracks(*main, chunk))
            return result;
        if (const std::shared_ptr<UniqueDatabaseConnection> performance = performanceDataConnection()) {
            std::string text = "DELETE FROM PerformanceData WHERE id IN (";
            // The ids are integers and can be joined into the text directly: rows 3 and 8 give "IN
            // (3, 8)".
            for (std::size_t i = 0; i < chunk.size(); ++i)
                text += (i > 0 ? ", " : "") + std::to_string(chunk[i]);
            text += ")";
            if (const int result = performance->executeWithValues(text, {}))
                return result;
        }
    }
    // The cache is keyed by universal id, so the ids passed in are used here and not the rows.
    for (long long id : universalIds)
        m_trackCache.erase(id);
    return error::Success;
}

// Widens the list before deleting: a reference brings in its original, an original brings in its
// references. Removing track 7 with references 12 and 15 deletes 7, 12 and 15. The loop runs over
// ids while removal grows, so ids added on the way are not widened in turn.
bool Librarian::removeTracks(const std::vector<long long>& ids)
{
    std::vector<long long> removal = ids;
    for (long long id : ids) {
        const std::shared_ptr<Track> found = track(id);
        if (!found)
            continue;
        if (found->m_isExternalTrack.value()) {
            const std::shared_ptr<Database> own = found->database();
            // Leaving the loop body early only keeps the original out of the list; the reference
            // itself is already in removal and is still deleted.
            if (!own || (own->type() & 4u))
                continue;
            const std::shared_ptr<Database> origin = databaseByUuid(found->m_uuidOfExternalDatabase.value());
            if (!origin)
                continue;
            const long long originId = origin->addTrackIdMapping(found->m_idTrackInExternalDatabase.value());
            // Two references to the same original add it once.
            if (std::find(removal.begin(), removal.end(), originId) == removal.end())
                removal.push_back(originId);
        } else {
            std::vector<long long> references;
            if (findReferencingTracks(*found, references) == error::Success)
                removal.insert(removal.end(), references.begin(), references.end());
        }
    }

    bool result = true;
    // A failure in one database does not stop the deletion in the others; it only makes the result
    // false.
    for (const std::shared_ptr<Database>& database : openDatabases()) {
        if (database->deleteTracks(removal) != error::Success)
            result = false;
    }
    // Listeners are told only when every database succeeded, and they receive the widened list.
    if (result && !removal.empty()) {
        notifyCollectionChanged();
        m_notifier->notify(TrackNotification::Removed{removal});
    }
    return result;
}

} // namespace librarian
