#pragma once

#include <string>

namespace librarian {

class DatabaseConnectionInterface;
class DatabaseMigrationManagerSqlite;

// Schema 1.7.1 to 1.8.0: playlists, prepare lists and history lists move from their
// own tables into "List" and "ListTrackList", keeping their ids.
class DatabaseMigration1_7_1_to_1_8_0
{
public:
    // Stops at the first failure with its code; the old tables are never touched.
    static int convertLists(DatabaseConnectionInterface& connection, DatabaseMigrationManagerSqlite& manager);
    static int copyPlaylistTrackList(DatabaseConnectionInterface& connection);
    static int copyPreparelistTrackList(DatabaseConnectionInterface& connection);
    static int copyHistorylistTrackList(DatabaseConnectionInterface& connection);
};

// Schema 1.8.1 to 1.9.0: crate entries become entries of the type-4 lists.
class DatabaseMigration1_8_1_to_1_9_0
{
public:
    // 22 when the connection belongs to no database.
    static int copyCrateTrackList(DatabaseConnectionInterface& connection);
    // The two ways: one INSERT ... SELECT inside SQLite, or the rows read and written
    // through the batch writer.
    static int copyCrateTrackListByStatement(DatabaseConnectionInterface& connection);
    static int copyCrateTrackListByRows(DatabaseConnectionInterface& connection);
};

// Schema 1.9.2 to 1.10.0: the view insert triggers of that version (six "List"
// columns, no ordering, crates keep their path).
class DatabaseMigration1_9_2_to_1_10_0
{
public:
    static int createListViewInsertTriggers(DatabaseConnectionInterface& connection);
};

} // namespace librarian
