/*
 * Maps the ListTrackList table, which ties tracks to lists, and loads the entries of one list. The
 * constructor registers the columns and their foreign keys; columnList() names the same fields.
 * entriesOfList() selects the rows, then goes from the connection to its database and librarian to
 * give each row the universal id of its track. That id is no column, so it has to be worked out
 * after the select.
 */
#include "tables/ListTrackList.h"

#include "base/Errors.h"
#include "library/Database.h"
#include "library/Librarian.h"
#include "tables/List.h"
#include "tables/Track.h"

namespace librarian {

const std::string& ListTrackList::staticTableName()
{
    static const std::string name = "ListTrackList";
    return name;
}

ListTrackList::ListTrackList()
    : m_id(true,
           [] {
               SchemaData::registerAutoIncrementKey(ListTrackList_id, staticTableName(), "id", {},
                                                    "PRIMARY KEY");
           }),
      m_listId([] {
          // A list is keyed by id and type together, so the reference pairs listId with listType;
          // the id alone would not identify one row.
          SchemaData::registerForeignKeyTuple(ListTrackList_listId, staticTableName(), "listId", "id",
                                              ForeignKeyAction::Cascade, ForeignKeyAction::None,
                                              {{"listType", "type"}});
      }),
      m_listType([] {
          // The same pair seen from listType, so both registrations have to name matching columns.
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

ListTrackList::ListTrackList(const ListTrackList& other) = default;
ListTrackList& ListTrackList::operator=(const ListTrackList& other) = default;
ListTrackList::~ListTrackList() = default;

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

// Returns the first failure as an error code. If the database or librarian is missing, the
// selected rows are already in entries but their universal ids have not been set here.
int ListTrackList::entriesOfList(DatabaseConnectionInterface& connection, long long listId, int listType,
                                 std::vector<std::shared_ptr<ListTrackList>>& entries)
{
    // The criteria and the ordering point at members of this object to say which column is meant,
    // so it has to outlive the select.
    const ListTrackList prototype;
    const std::vector<QueryCriterion> criteria = {
        {&prototype.m_listId, QueryOperator::Equal, ValueVariant(listId)},
        {&prototype.m_listType, QueryOperator::Equal, ValueVariant(listType)},
    };
    const std::vector<QueryOrdering> ordering = {{&prototype.m_trackNumber, 0}};
    // Marks where this call's rows begin: with 3 entries already present, the loop below starts at
    // index 3 and leaves the earlier ones as they are.
    const std::size_t first = entries.size();
    if (const int result = selectRows(connection, criteria, ordering, entries))
        return result;

    std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabase;
    std::shared_ptr<Librarian> librarian = database->librarian();
    if (!librarian)
        return error::NoLibrarianOfDatabase;
    for (std::size_t i = first; i < entries.size(); ++i) {
        ListTrackList& entry = *entries[i];
        std::shared_ptr<Database> origin = librarian->databaseByUuid(entry.m_databaseUuid.value());
        // The database is looked up for each row because entries of one list can name different
        // databases. A row whose database the librarian does not find gets -1 and stays in the
        // result.
        entry.m_universalTrackId = origin ? origin->universalTrackId(entry.m_trackId.value()) : -1;
    }
    return error::Success;
}

} // namespace librarian
