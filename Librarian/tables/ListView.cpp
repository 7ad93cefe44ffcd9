/*
 * Builds SQL text for SQLite views and triggers and runs it through the connection, so that the
 * database itself maintains track counts and list order and still offers the former per-kind
 * tables. Four descriptors drive the track-list views: shared builders turn a descriptor into a
 * view and its INSTEAD OF triggers, while the two crate tree views use fixed text. Writes to a
 * track-list view end up in ListTrackList, where the count triggers then adjust List. A view has
 * to exist before its triggers, because SQLite refuses a trigger on a missing view. Result codes
 * are 0 for success.
 */
#include "Librarian/tables/ListView.h"

#include "Librarian/schema/RowStatements.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace librarian::ListView {

namespace {

// Prepares and executes one statement. A failed createStatement returns early with its code, so
// execute is reached only with a prepared statement.
int run(DatabaseConnectionInterface& connection, const std::string& text)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(text, statement))
        return result;
    return statement->execute();
}

// The key of the inserted list row.
std::string newRowKey()
{
    // Both columns are compared because a list is identified by id and type together, as the joins
    // and count triggers here also assume. The text refers to NEW, so it fits only triggers that
    // have a new row.
    return "id = NEW.id AND type = NEW.type";
}

// SQLite offers NEW on insert and OLD on delete, so the flag switches the row prefix together with
// the event and the sign. Adding an entry with listId 7 and listType 1 adds 1 to trackCount of the
// List row with id 7 and type 1. NULL + 1 is still NULL in SQL, so counting relies on the trigger
// of createResetTrigger having turned a missing count into 0.
std::string countTrigger(bool added)
{
    std::ostringstream text;
    text << (added ? "CREATE TRIGGER IF NOT EXISTS trigger_track_added_to_ListTrackList AFTER INSERT ON "
                   : "CREATE TRIGGER IF NOT EXISTS trigger_track_removed_from_ListTrackList AFTER DELETE ON ")
         << ListTrackList::staticTableName() << " FOR EACH ROW"
         << " BEGIN"
         << " UPDATE " << List::staticTableName() << " SET "
         << "trackCount"
         << " = "
         << "trackCount" << (added ? " + 1" : " - 1") << " WHERE "
         << "id" << (added ? " = NEW." : " = OLD.") << "listId"
         << " AND "
         << "type" << (added ? " = NEW." : " = OLD.") << "listType"
         << ";"
         << " END";
    return text.str();
}

using ColumnPairs = std::vector<std::pair<std::string, std::string>>;

// One of the former track tables: its name, list kind and the name it gives the list column.
struct TrackListView
{
    const char* name;
    // Matches List.type and ListTrackList.listType, and also selects the column layout in the
    // builders below.
    int type;
    const char* listColumn;
};

const TrackListView kPlaylistTracks{"PlaylistTrackList", 1, "playlistId"};
const TrackListView kHistorylistTracks{"HistorylistTrackList", 2, "historylistId"};
// Shares the column name playlistId with kind 1, so the kind and not the column name has to tell
// the two apart.
const TrackListView kPreparelistTracks{"PreparelistTrackList", 3, "playlistId"};
const TrackListView kCrateTracks{"CrateTrackList", 4, "crateId"};

// For the history, which has no track number, the view shows a constant date instead and the
// insert trigger stores 0.
bool hasTrackNumber(const TrackListView& view)
{
    return view.type == 1 || view.type == 3;
}

// (view column, base column) of a track-list view; the history's constant date has none.
ColumnPairs trackListColumns(const TrackListView& view)
{
    // The crate view has just these two columns, so its triggers must not refer to others through
    // NEW or OLD.
    if (view.type == 4)
        return {{"crateId", "listId"}, {"trackId", "trackId"}};
    // Only the list column is renamed, for example historylistId paired with listId; the other
    // names are equal on both sides.
    ColumnPairs pairs{{view.listColumn, "listId"},
                      {"trackId", "trackId"},
                      {"trackIdInOriginDatabase", "trackIdInOriginDatabase"},
                      {"databaseUuid", "databaseUuid"}};
    if (hasTrackNumber(view))
        pairs.emplace_back("trackNumber", "trackNumber");
    return pairs;
}

// The kind filter makes one shared table look like separate ones, and the inner join hides entries
// whose list row, matched on id and type, is missing. The selected names carry no table prefix, so
// List must not gain a column such as trackId, or SQLite would report an ambiguous name.
int createTrackListView(DatabaseConnectionInterface& connection, const TrackListView& view)
{
    const std::string& entries = ListTrackList::staticTableName();
    const std::string& lists = List::staticTableName();
    std::ostringstream text;
    text << "CREATE VIEW IF NOT EXISTS " << view.name << " AS "
         << "SELECT ";
    if (view.type == 4) {
        text << "listId AS crateId, trackId AS trackId";
    } else {
        text << "listId AS " << view.listColumn << ", trackId, trackIdInOriginDatabase, databaseUuid, "
             << (hasTrackNumber(view) ? "trackNumber" : "0 AS date");
    }
    text << " FROM " << entries << " AS ltl"
         << " INNER JOIN " << lists << " AS l ON l.id = ltl.listId AND l.type = ltl.listType"
         << " WHERE ltl.listType = " << view.type;
    return run(connection, text.str());
}

// Passes the view's kind as a fixed listType value besides the column pairs, because a list id
// alone does not tell a playlist from a history list.
int createTrackListDeleteTrigger(DatabaseConnectionInterface& connection, const TrackListView& view)
{
    return createDeleteTrigger(ListTrackList::staticTableName(), view.name, "listType", view.type,
                               trackListColumns(view), connection);
}

// Finds the base row by the OLD values of the paired columns plus the kind, then writes the NEW
// values to the same columns. For PlaylistTrackList the text starts with SET listId =
// NEW.playlistId and ends with a WHERE of listType = 1 AND OLD.playlistId = listId and so on. The
// kind is not among the assignments, so an update cannot turn an entry into one of another kind.
int createTrackListUpdateTrigger(DatabaseConnectionInterface& connection, const TrackListView& view)
{
    const ColumnPairs pairs = trackListColumns(view);
    std::ostringstream text;
    text << "CREATE TRIGGER IF NOT EXISTS trigger_update_" << view.name << " INSTEAD OF UPDATE ON "
         << view.name << " FOR EACH ROW"
         << " BEGIN"
         << "   UPDATE " << ListTrackList::staticTableName() << " SET ";
    for (std::size_t i = 0; i < pairs.size(); ++i)
        text << (i ? " , " : "") << pairs[i].second << " = NEW." << pairs[i].first;
    text << "   WHERE listType = " << view.type;
    for (const auto& [viewColumn, baseColumn] : pairs)
        text << " AND OLD." << viewColumn << " = " << baseColumn;
    text << " ; END";
    return run(connection, text.str());
}

// An entry goes only into an existing list of the view's kind that is not a folder.
int createTrackListInsertTrigger(DatabaseConnectionInterface& connection, const TrackListView& view)
{
    std::ostringstream text;
    text << "CREATE TRIGGER IF NOT EXISTS trigger_insert_" << view.name << " INSTEAD OF INSERT ON "
         << view.name << " FOR EACH ROW"
         << " BEGIN"
         << "   INSERT INTO " << ListTrackList::staticTableName()
         << " ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber ) ";
    if (view.type == 4) {
        // The kind is fixed as 4, and the three base columns that the crate view does not show are
        // filled with 0. This form does not consult List.
        text << "   VALUES ( NEW.crateId, 4, NEW.trackId, 0, 0, 0 ) ; END";
        return run(connection, text.str());
    }
    // Selecting from List makes the insert conditional: a matching list yields a row to insert,
    // and no match yields none, without an error. Inserting playlistId 7 while list 7 of kind 1 is
    // a folder therefore adds nothing.
    text << "                    SELECT NEW." << view.listColumn << ", " << view.type
         << ", NEW.trackId, NEW.trackIdInOriginDatabase, NEW.databaseUuid, "
         << (hasTrackNumber(view) ? "NEW.trackNumber" : "0") << "                    FROM "
         << List::staticTableName() << " AS l WHERE l.id = NEW." << view.listColumn
         << " AND l.type = " << view.type << " AND l.isFolder = 0 ;"
         << " END";
    return run(connection, text.str());
}

// Needs the view of the same descriptor to exist already. A failure leaves the triggers created so
// far in place, and a repeated call passes over them through IF NOT EXISTS.
int createTrackListTriggers(DatabaseConnectionInterface& connection, const TrackListView& view)
{
    if (const int result = createTrackListDeleteTrigger(connection, view))
        return result;
    if (const int result = createTrackListUpdateTrigger(connection, view))
        return result;
    return createTrackListInsertTrigger(connection, view);
}

} // namespace

// IF NOT EXISTS compares names, so an existing view keeps its old definition even if the text
// built here has changed.
int createTrackListViews(DatabaseConnectionInterface& connection, bool withCrates)
{
    for (const TrackListView* view : {&kPlaylistTracks, &kHistorylistTracks, &kPreparelistTracks}) {
        if (const int result = createTrackListView(connection, *view))
            return result;
    }
    return withCrates ? createCrateTrackListView(connection) : 0;
}

// Lets callers add the crate view on its own, which createTrackListViews(connection, false) leaves
// out.
int createCrateTrackListView(DatabaseConnectionInterface& connection)
{
    return createTrackListView(connection, kCrateTracks);
}

// Call after createTrackListViews with the same withCrates value, since the crate triggers need
// the crate view.
int createTrackListViewTriggers(DatabaseConnectionInterface& connection, bool withCrates)
{
    if (const int result = createPlaylistTrackListTriggers(connection))
        return result;
    if (const int result = createTrackListTriggers(connection, kHistorylistTracks))
        return result;
    if (const int result = createPreparelistTrackListTriggers(connection))
        return result;
    return withCrates ? createCrateTrackListTriggers(connection) : 0;
}

int createPlaylistTrackListTriggers(DatabaseConnectionInterface& connection)
{
    return createTrackListTriggers(connection, kPlaylistTracks);
}

int createPreparelistTrackListTriggers(DatabaseConnectionInterface& connection)
{
    return createTrackListTriggers(connection, kPreparelistTracks);
}

// With no INSTEAD OF UPDATE trigger, SQLite rejects an UPDATE on the crate view; a change takes a
// delete and an insert.
int createCrateTrackListTriggers(DatabaseConnectionInterface& connection)
{
    // Crate entries have no order to update.
    if (const int result = createTrackListDeleteTrigger(connection, kCrateTracks))
        return result;
    return createTrackListInsertTrigger(connection, kCrateTracks);
}

// Both ends must be of kind 4, so a relation between a crate and a list of another kind does not
// show up.
int createCrateParentListView(DatabaseConnectionInterface& connection)
{
    return run(connection,
               "CREATE VIEW IF NOT EXISTS CrateParentList AS SELECT listOriginId AS crateOriginId, "
               "listParentId AS crateParentId FROM ListParentList WHERE listOriginType = 4 AND "
               "listParentType = 4");
}

int createCrateParentListTriggers(DatabaseConnectionInterface& connection)
{
    if (const int result = createCrateParentListDeleteTrigger(connection))
        return result;
    return createCrateParentListInsertTrigger(connection);
}

// Repeats the view's two kind conditions; without them, a relation between lists of another kind
// with equal ids would be deleted too.
int createCrateParentListDeleteTrigger(DatabaseConnectionInterface& connection)
{
    return run(
        connection,
        "CREATE TRIGGER IF NOT EXISTS trigger_delete_CrateParentList INSTEAD OF DELETE ON CrateParentList "
        "FOR EACH ROW BEGIN   DELETE FROM ListParentList WHERE OLD.crateOriginId = listOriginId AND "
        "listOriginType = 4 AND OLD.crateParentId = listParentId AND listParentType = 4; END");
}

// Adds the kinds that the view hides: inserting origin 12 with parent 5 stores (12, 4, 5, 4).
int createCrateParentListInsertTrigger(DatabaseConnectionInterface& connection)
{
    return run(
        connection,
        "CREATE TRIGGER IF NOT EXISTS trigger_insert_CrateParentList INSTEAD OF INSERT ON CrateParentList "
        "FOR EACH ROW BEGIN   INSERT INTO ListParentList ( listOriginId, listOriginType, listParentId, "
        "listParentType )    VALUES ( NEW.crateOriginId, 4, NEW.crateParentId, 4 ) ; END");
}

// Shows pairs of a crate and a child crate, again with kind 4 required on both sides.
int createCrateHierarchyView(DatabaseConnectionInterface& connection)
{
    return run(connection,
               "CREATE VIEW IF NOT EXISTS CrateHierarchy AS SELECT listId AS crateId, listIdChild AS "
               "crateIdChild FROM ListHierarchy WHERE listType = 4 AND listTypeChild = 4");
}

// Both triggers put back the kind 4 that the view drops, so that written rows are visible through
// it and deletes stay among crates.
int createCrateHierarchyTriggers(DatabaseConnectionInterface& connection)
{
    if (const int result =
            run(connection, "CREATE TRIGGER IF NOT EXISTS trigger_delete_CrateHierarchy INSTEAD "
                            "OF DELETE ON CrateHierarchy FOR EACH ROW BEGIN   DELETE FROM "
                            "ListHierarchy WHERE listId = OLD.crateId AND listType = 4 AND "
                            "listIdChild = OLD.crateIdChild AND listTypeChild = 4 ;  END"))
        return result;
    return run(connection,
               "CREATE TRIGGER IF NOT EXISTS trigger_insert_CrateHierarchy INSTEAD OF INSERT ON "
               "CrateHierarchy FOR EACH ROW BEGIN   INSERT INTO ListHierarchy ( listId, listType, "
               "listIdChild, listTypeChild )    VALUES ( NEW.crateId, 4, NEW.crateIdChild, 4 ) ; END");
}

// The new row's own NULL is ignored by MAX, so with orderings 3 and 7 present the row gets 8; if
// no list has an ordering, MAX is NULL and IFNULL gives 1. The maximum is taken over lists of
// every kind, which therefore share one sequence. An ordering given by the caller is kept, because
// of the WHEN clause.
int createInsertOrderTrigger(DatabaseConnectionInterface& connection)
{
    const std::string& list = List::staticTableName();
    std::ostringstream text;
    text << "CREATE TRIGGER IF NOT EXISTS trigger_insert_order_update_" << list << " AFTER INSERT ON " << list
         << " FOR EACH ROW"
         << " WHEN NEW."
         << "ordering"
         << " IS NULL"
         << " BEGIN"
         << "    UPDATE " << list << " SET "
         << "ordering"
         << " = (SELECT IFNULL(MAX("
         << "ordering"
         << ") + 1, 1) FROM " << list << " ) "
         << "    WHERE " << newRowKey() << ";"
         << " END";
    return run(connection, text.str());
}

// The IS NULL condition keeps a count that the inserting statement supplied, for example when rows
// are copied with their counts.
int createResetTrigger(DatabaseConnectionInterface& connection)
{
    const std::string& list = List::staticTableName();
    std::ostringstream text;
    text << "CREATE TRIGGER IF NOT EXISTS " << List::triggerAfterInsertPrefix() << list << " AFTER INSERT ON "
         << list << " FOR EACH ROW"
         << " BEGIN"
         << "   UPDATE " << list << "   SET "
         << "trackCount"
         << " = 0 "
         << "   WHERE " << newRowKey() << " AND "
         << "trackCount"
         << " IS NULL"
         << "   ;"
         << "END";
    return run(connection, text.str());
}

// The two belong together: with just one of them in place, the count would drift in one direction.
int createTrackCountTriggers(DatabaseConnectionInterface& connection)
{
    if (const int result = run(connection, countTrigger(true)))
        return result;
    return run(connection, countTrigger(false));
}

// The ordering and reset triggers fire on the same insert but write different columns, so they do
// not depend on the order in which SQLite runs them.
int createListViewTriggers(DatabaseConnectionInterface& connection)
{
    if (const int result = createInsertOrderTrigger(connection))
        return result;
    if (const int result = createResetTrigger(connection))
        return result;
    if (const int result = createTrackCountTriggers(connection))
        return result;
    return createInsertOrderTrigger(connection);
}

} // namespace librarian::ListView
