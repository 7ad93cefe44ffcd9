#pragma once

#include "Librarian/migration/DatabaseMigrationBase.h"

#include <string>

namespace librarian {

class DatabaseConnectionInterface;
class DatabaseMigrationManagerSqlite;

// Schema 1.7.1 to 1.8.0: playlists, prepare lists and history lists move from their
// own tables into "List" and "ListTrackList", keeping their ids.
class DatabaseMigration1_7_1_to_1_8_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_7_1_to_1_8_0() : DatabaseMigrationBase({1, 7, 1}, {1, 8, 0}) {}
    // "List" and "ListTrackList", the lists moved, the old tables dropped and the list views
    // with their triggers in their place; 46 without a main connection.
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;

    // Stops at the first failure with its code; the old tables are never touched.
    static int convertLists(DatabaseConnectionInterface& connection, DatabaseMigrationManagerSqlite& manager);
    static int copyPlaylistTrackList(DatabaseConnectionInterface& connection);
    static int copyPreparelistTrackList(DatabaseConnectionInterface& connection);
    static int copyHistorylistTrackList(DatabaseConnectionInterface& connection);
};

// Schema 1.8.1 to 1.9.0: crate entries become entries of the type-4 lists.
class DatabaseMigration1_8_1_to_1_9_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_8_1_to_1_9_0() : DatabaseMigrationBase({1, 8, 1}, {1, 9, 0}) {}
    // "List" gets paths and folders, every list its own parent link, the crates become type-4
    // lists with their entries, links and hierarchy, and the crate tables go; 46 without a
    // main connection.
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
    // Every crate as a type-4 "List" row whose path runs from its top-level crate down. A
    // crate without exactly one parent link, on a parent cycle or with an empty title on its
    // way gets no row; the entries and links naming it then fail the step (92).
    static int convertCrates(DatabaseConnectionInterface& connection);

    // 22 when the connection belongs to no database.
    static int copyCrateTrackList(DatabaseConnectionInterface& connection);
    // The two ways: one INSERT ... SELECT inside SQLite, or the rows read and written
    // through the batch writer.
    static int copyCrateTrackListByStatement(DatabaseConnectionInterface& connection);
    static int copyCrateTrackListByRows(DatabaseConnectionInterface& connection);
};

// Schema 1.9.2 to 1.10.0: the view insert triggers of that version (six "List"
// columns, no ordering, crates keep their path).
class DatabaseMigration1_9_2_to_1_10_0 : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_9_2_to_1_10_0() : DatabaseMigrationBase({1, 9, 2}, {1, 10, 0}) {}
    int migrateSchema(Database&, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&) override
    {
        return 0;
    }
    // "trackCount" on "List", counted, with the insert triggers of the views and the two
    // count triggers that keep it.
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite& manager) override;

    static int createListViewInsertTriggers(DatabaseConnectionInterface& connection);
};

} // namespace librarian
