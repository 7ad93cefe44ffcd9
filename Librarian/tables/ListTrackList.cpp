/*
 * Maps the rows that place tracks in lists and runs the statements that read, number, insert and
 * delete them. The constructor ties each column member to its schema registration, and columnList
 * gives the mapping code access to those members. Most changes go through runEntryStatement, which
 * prepares a text once per connection and can mark the database as modified. Reading a list also
 * looks up the library-wide id of each track, which needs both a database behind the connection
 * and a Librarian behind that database.
 */
#include "Librarian/tables/ListTrackList.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

namespace librarian {

// The name also serves as the key under which this class caches its statements, so it is built
// once and returned by reference.
const std::string& ListTrackList::staticTableName()
{
    static const std::string name = "ListTrackList";
    return name;
}

// Each column member receives a function that registers its column under the matching schema id. A
// new column needs its member, its registration here and its place in columnList.
ListTrackList::ListTrackList()
    : m_id(true,
           [] {
               SchemaData::registerAutoIncrementKey(ListTrackList_id, staticTableName(), "id", {},
                                                    "PRIMARY KEY");
           }),
      m_listId([] {
          // A list is identified by id and type together. This registration names listType as the
          // companion column and the next one names listId, so both describe the same two-column
          // key.
          SchemaData::registerForeignKeyTuple(ListTrackList_listId, staticTableName(), "listId", "id",
                                              ForeignKeyAction::Cascade, ForeignKeyAction::None,
                                              {{"listType", "type"}});
      }),
      m_listType([] {
          SchemaData::registerForeignKeyTuple(ListTrackList_listType, staticTableName(), "listType", "type",
                                              ForeignKeyAction::Cascade, ForeignKeyAction::None,
                                              {{"listId", "id"}});
      }),
      m_trackId([] {
          SchemaData::registerForeignKey(ListTrackList_trackId, staticTableName(), "trackId", "Track", "id",
                                         ForeignKeyAction::Cascade, ForeignKeyAction::None);
      }),
      m_trackIdInOriginDatabase([] {
          SchemaData::registerColumn(ListTrackList_trackIdInOriginDatabase, staticTableName(),
                                     "trackIdInOriginDatabase");
      }),
      m_databaseUuid(
          [] { SchemaData::registerColumn(ListTrackList_databaseUuid, staticTableName(), "databaseUuid"); }),
      m_trackNumber(
          [] { SchemaData::registerColumn(ListTrackList_trackNumber, staticTableName(), "trackNumber"); })
{
}

// The copy operations and the destructor are defined here, where List and Track are complete
// types; the header only declares those two.
ListTrackList::ListTrackList(const ListTrackList& other) = default;
ListTrackList& ListTrackList::operator=(const ListTrackList& other) = default;
ListTrackList::~ListTrackList() = default;

// Built on first use and shared by all instances, since it holds accessors to members and not
// values of one row.
const ListTrackList::ColumnList& ListTrackList::columnList()
{
    using R = ListTrackList;
    static const ColumnList columns = {&memberValue<R, &R::m_id>,
                                       &memberValue<R, &R::m_listId>,
                                       &memberValue<R, &R::m_listType>,
                                       &memberValue<R, &R::m_trackId>,
                                       &memberValue<R, &R::m_trackIdInOriginDatabase>,
                                       &memberValue<R, &R::m_databaseUuid>,
                                       &memberValue<R, &R::m_trackNumber>};
    return columns;
}

// Rows are added behind whatever entries already holds. The library-wide ids are filled in
// afterwards, because they are not stored in the table.
int ListTrackList::entriesOfList(DatabaseConnectionInterface& connection, long long listId, int listType,
                                 std::vector<std::shared_ptr<ListTrackList>>& entries)
{
    const ListTrackList prototype;
    const std::vector<QueryCriterion> criteria = {
        {&prototype.m_listId, QueryOperator::Equal, ValueVariant(listId)},
        {&prototype.m_listType, QueryOperator::Equal, ValueVariant(listType)},
    };
    const std::vector<QueryOrdering> ordering = {{&prototype.m_trackNumber, 0}};
    // Remembers where the new rows begin. If the caller passes 3 entries and 5 are read, the loop
    // below handles indexes 3 to 7 and leaves the first three alone.
    const std::size_t first = entries.size();
    if (const int result = selectRows(connection, criteria, ordering, entries))
        return result;

    // From here on a failure leaves the rows that were read in entries, without their library-wide
    // ids.
    std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabase;
    std::shared_ptr<Librarian> librarian = database->librarian();
    if (!librarian)
        return error::NoLibrarianOfDatabase;
    for (std::size_t i = first; i < entries.size(); ++i) {
        ListTrackList& entry = *entries[i];
        // The database is looked up per entry, as the tracks of one list can come from different
        // databases. An unknown one gives -1 and does not fail the whole read.
        std::shared_ptr<Database> origin = librarian->databaseByUuid(entry.m_databaseUuid.value());
        entry.m_universalTrackId = origin ? origin->universalTrackId(entry.m_trackId.value()) : -1;
    }
    return error::Success;
}

namespace {

// Runs a statement of the entry table, prepared once per connection.
int runEntryStatement(DatabaseConnectionInterface& connection, int number, const std::string& text,
                      const std::vector<ValueVariant>& values, bool deletes)
{
    // With deletes set, the database is required before anything runs, so rows are not removed
    // when there is nothing to mark as modified.
    if (deletes && !connection.database())
        return error::NoDatabase;
    // Once a number is cached, text is no longer looked at. A changed or new statement therefore
    // needs a number that no other text of this table uses.
    std::shared_ptr<StatementInterface> statement =
        connection.cachedStatement(ListTrackList::staticTableName(), number);
    if (!statement) {
        if (const int result = connection.createStatement(text, statement))
            return result;
        connection.cacheStatement(ListTrackList::staticTableName(), number, statement);
    }
    int result;
    {
        // The statement is shared through the cache, so binding and running it must not mix with
        // another user's. The lock ends with this block, before the database is marked.
        std::lock_guard<StatementInterface> lock(*statement);
        result = statement->executeWithValues(values);
    }
    // A failed delete leaves the modification mark alone and its code goes to the caller.
    if (result == error::Success && deletes)
        connection.markModified();
    return result;
}

const std::string& table()
{
    return ListTrackList::staticTableName();
}

} // namespace

// The condition names no track number, so a track listed twice loses both entries. The numbers of
// the remaining entries are not closed up.
int ListTrackList::deleteEntryOfTrack(DatabaseConnectionInterface& connection, long long listId, int listType,
                                      long long trackUniversalId)
{
    std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabase;
    // The caller passes a library-wide id, while the trackId column is compared with the id local
    // to this database.
    const long long trackId = database->localTrackId(trackUniversalId);
    return runEntryStatement(connection, 51,
                             "DELETE FROM " + table() + " WHERE listId = ? AND listType = ? AND trackId = ?",
                             {listId, listType, trackId}, true);
}

// Removes by position and leaves a gap there: deleting number 2 from 1, 2, 3 leaves 1 and 3.
int ListTrackList::deleteEntryByTrackNumber(DatabaseConnectionInterface& connection, long long listId,
                                            int listType, int trackNumber)
{
    return runEntryStatement(
        connection, 8, "DELETE FROM " + table() + " WHERE listId = ? AND listType = ? AND trackNumber = ?",
        {listId, listType, trackNumber}, true);
}

// The entry at firstNumber moves too, as the comparison is greater or equal. With numbers 1, 2, 3,
// 4, amount 2 and firstNumber 3, the result is 1, 2, 5, 6, which frees 3 and 4 for new entries.
int ListTrackList::increaseTrackNumberByWhereTrackNumberLargerThan(DatabaseConnectionInterface& connection,
                                                                   int amount, long long listId, int listType,
                                                                   int firstNumber)
{
    return runEntryStatement(connection, 5,
                             "UPDATE " + table() +
                                 " SET trackNumber = trackNumber + ? WHERE listId = ? AND listType = ? AND "
                                 "trackNumber >= ?",
                             {amount, listId, listType, firstNumber}, false);
}

// Here the type comes before the id, unlike in the neighbouring methods. Both are integers, so a
// call with the two swapped would still compile and match the wrong rows.
int ListTrackList::deleteEntriesOfList(DatabaseConnectionInterface& connection, int listType,
                                       long long listId)
{
    return runEntryStatement(connection, 50, "DELETE FROM " + table() + " WHERE listType = ? AND listId = ?",
                             {listType, listId}, false);
}

// Sets one number without shifting others, so keeping the numbers of a list distinct is up to the
// caller.
int ListTrackList::updateTrackNumber(DatabaseConnectionInterface& connection, int trackNumber,
                                     long long entryId)
{
    return runEntryStatement(connection, 56, "UPDATE " + table() + " SET trackNumber = ? WHERE id = ?",
                             {trackNumber, entryId}, false);
}

int ListTrackList::insertEntries(DatabaseConnectionInterface& connection,
                                 const std::vector<std::shared_ptr<ListTrackList>>& entries)
{
    // Nothing to write means that no savepoint is opened either.
    if (entries.empty())
        return error::Success;
    // One savepoint around the slices: one commit instead of one per slice when the caller
    // has no transaction open, and a failure part way (or a retry after busy) leaves no
    // half-written range.
    if (const int result = connection.executeWithValues("SAVEPOINT insertEntries", {}))
        return result;
    int result = insertOrReplaceInBatches(connection, entries);
    // A failing RELEASE takes the same way out as a failing insert, since it can be the point
    // where the work is committed.
    if (result == error::Success)
        result = connection.executeWithValues("RELEASE SAVEPOINT insertEntries", {});
    if (result != error::Success) {
        // A rolling-back conflict may already have ended the transaction and the savepoint.
        connection.executeWithValues("ROLLBACK TO SAVEPOINT insertEntries", {});
        // ROLLBACK TO undoes the work but leaves the savepoint open, so it still has to be
        // released. The results of both clean-up statements are ignored, which lets the caller see
        // the first failure.
        connection.executeWithValues("RELEASE SAVEPOINT insertEntries", {});
    }
    return result;
}

// highest is written only on success; an empty list returns Done and leaves it unchanged.
int ListTrackList::highestTrackNumber(DatabaseConnectionInterface& connection, long long listId, int listType,
                                      int& highest)
{
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(table(), 62);
    if (!statement) {
        if (const int result = connection.createStatement(
                "SELECT MAX(trackNumber) FROM " + table() + " WHERE listId = ? AND listType = ?", statement))
            return result;
        connection.cacheStatement(table(), 62, statement);
    }
    // The lock lasts until the column has been read, because the value comes from the statement's
    // current row.
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues({listId, listType}))
        return result;
    if (const int result = statement->executeForNextResult())
        return result;
    ValueVariant read;
    if (const int result = statement->readColumn(ValueKind::Int, 0, read))
        return result;
    // MAX over no rows still yields one row, holding NULL. An empty list is therefore recognised
    // by the kind of the value and not by a missing row.
    if (read.index() != variant_index::Int)
        return error::Done;
    highest = std::get<int>(read);
    return error::Success;
}

} // namespace librarian
