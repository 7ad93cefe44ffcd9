// Statements over the whole track table.
#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Track.h"

#include <unordered_set>

namespace librarian {

namespace {

// Runs the statement cached under (key, kind), preparing it from the text on first use.
int runCached(DatabaseConnectionInterface& connection, const std::string& key, int kind,
              const std::string& text)
{
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, kind);
    if (!statement) {
        if (const int result = connection.createStatement(text, statement))
            return result;
        connection.storeCachedStatement(key, kind, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    return statement->execute();
}

} // namespace

int Track::deleteTracks(DatabaseConnectionInterface& connection, const std::vector<long long>& ids)
{
    if (!ids.empty()) {
        const Track prototype;
        std::string text =
            "DELETE FROM " + prototype.m_id.tableName() + " WHERE " + prototype.m_id.columnName() + " IN (";
        for (std::size_t i = 0; i < ids.size(); ++i)
            text += (i > 0 ? ", " : "") + std::to_string(ids[i]);
        text += ")";
        std::shared_ptr<StatementInterface> statement;
        if (const int result = connection.createStatement(text, statement))
            return result;
        if (const int result = statement->execute())
            return result;
    }
    // The category rows go with their tracks (their keys cascade); pictures only when no
    // track is left that shows them.
    return runCached(
        connection, "AlbumArt", 26,
        "DELETE FROM AlbumArt WHERE AlbumArt.id IN (SELECT AlbumArt.id FROM AlbumArt LEFT JOIN Track ON "
        "Track.idAlbumArt=AlbumArt.id WHERE Track.id IS NULL);");
}

int Track::fillMissingBpmAnalyzed(DatabaseConnectionInterface& connection)
{
    return runCached(connection, "bpmAnalyzed", 63,
                     "UPDATE Track SET bpmAnalyzed = bpm WHERE bpmAnalyzed IS NULL");
}

int Track::findModifiedTracks(DatabaseConnectionInterface& connection, TrackCollection& collection)
{
    // The tracks whose tags were changed on the player or by an import (number categories
    // 6 and 8 set).
    const Track prototype;
    std::vector<std::shared_ptr<Track>> rows;
    if (const int result = selectRows(connection,
                                      {{&prototype.m_metaDataIntegerFlag6, QueryOperator::Equal, true},
                                       {&prototype.m_metaDataIntegerFlag8, QueryOperator::Equal, true}},
                                      QueryCombination::Or, {}, rows))
        return result;
    const std::shared_ptr<Database> owner = connection.database();
    if (!owner)
        return error::Success;
    // The side table is joined once for both flags: a track with both set comes twice.
    std::vector<long long> ids;
    std::unordered_set<long long> seen;
    ids.reserve(rows.size());
    for (const std::shared_ptr<Track>& row : rows) {
        if (seen.insert(row->m_id.value()).second)
            ids.push_back(owner->addTrackIdMapping(row->m_id.value()));
    }
    collection.setTrackIds(std::move(ids));
    return error::Success;
}

} // namespace librarian
