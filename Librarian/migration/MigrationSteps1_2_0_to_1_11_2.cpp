/*
 * Holds migration steps between schema 1.2.0 and 1.11.2, which add columns, rebuild tables from
 * row classes or correct stored rows. Work on the main file goes through the database's own
 * connection, registered in the longer steps with the interruptor so that it can be stopped. Work
 * on the performance-data file goes through a helper that picks the running transaction's attached
 * schema or, without a transaction, the file's own connection. The step to 1.11.0 is the largest:
 * it accepts no run outside a transaction, replaces five tables at once and then removes rows
 * whose track is gone. Failures are reported as return codes.
 */
#include "Librarian/migration/MigrationSteps1_2_0_to_1_11_2.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"
#include "Librarian/migration/ListMigrations.h"
#include "Librarian/migration/MigrationToolkit.h"
#include "Librarian/migration/MigrationTransaction.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/SchemaSteps.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/ListView.h"
#include "Librarian/tables/MetaData.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/frozen/MetaData1_3_0.h"
#include "core/util/NormalizePath.h"

#include <boost/filesystem/path.hpp>

#include <iostream>
#include <vector>

namespace librarian {

namespace {

// The performance-data file of the running step: inside the manager's transaction it is the
// file attached to the main connection; a step run on its own changes the file's own
// connection.
struct PerformanceDataSide
{
    // Does not own the connection: it points into the transaction or into "own" below, and is null
    // when there is no performance-data connection.
    DatabaseConnectionInterface* connection = nullptr;
    // Empty when the file is reached through its own connection, where its tables need no prefix.
    std::string schema;
    // Set only outside a transaction; it keeps the connection held for as long as the struct
    // lives.
    std::shared_ptr<UniqueDatabaseConnection> own;
};

// Callers must test the connection for null, and each reports that case with its own code. The
// struct has to stay alive while the connection is used.
PerformanceDataSide performanceDataSide(Database& database)
{
    PerformanceDataSide side;
    if (MigrationTransaction* transaction = MigrationTransaction::current(database)) {
        side.connection = &transaction->connection();
        side.schema = MigrationTransaction::kPerformanceData;
        return side;
    }
    side.own = database.performanceDataConnection();
    side.connection = side.own.get();
    return side;
}

int addColumn(DatabaseConnectionInterface& connection, const std::string& schema, const char* table,
              const char* column, const ValueVariant& defaultValue)
{
    return DatabaseAlterationHelperSqlite(connection, schema).addColumn(table, column, defaultValue, false);
}

// One statement on the main file that the interruptor can stop; 46 without the file.
int runOnMain(Database& database, const DatabaseInterruptor& interruptor,
              const std::vector<std::string>& texts)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    // A named local, so that the registration lasts through the whole loop; an unnamed temporary
    // would be gone before the first statement ran.
    const auto registration = interruptor.registerOperation(connection);
    for (const std::string& text : texts) {
        if (const int result = executeStatement(text, *connection))
            return result;
    }
    return error::Success;
}

// Tables and views share one namespace in SQLite, so a view of that name would make CREATE TABLE
// fail. Either one counts as done, and its columns are not examined.
template <class Row> int createWhenNoTableOrView(DatabaseConnectionInterface& connection)
{
    Row row;
    if (connection.tableExists(Row::staticTableName()) || connection.viewExists(Row::staticTableName()))
        return error::Success;
    return connection.createTable(Row::staticTableName(), row.columns());
}

// The table under the definition of the snapshot class, its rows kept. The rows are copied
// inside SQLite, not held in memory: a 32-bit player holds no large table twice.
template <class Definition>
int rebuildTable(DatabaseConnectionInterface& connection, const std::string& table, const char* columns)
{
    // The old rows wait under this name, "MetaDataBackup" for "MetaData", until the copy has
    // succeeded.
    const std::string backup = table + "Backup";
    DatabaseAlterationHelperSqlite helper(connection);
    if (const int result = helper.renameTable(table, backup))
        return result;
    // The indexes moved with the table under their old names; the new table makes its own.
    std::vector<std::string> indexes;
    {
        // The names are collected and the SELECT is closed with this block before the first DROP
        // INDEX, because SQLite refuses to drop an index while a statement is still reading.
        // Entries without sql text belong to UNIQUE and PRIMARY KEY clauses and cannot be dropped
        // separately.
        std::shared_ptr<StatementInterface> select;
        if (const int result = connection.createStatement(
                "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + backup +
                    "' AND sql IS NOT NULL",
                select))
            return result;
        while (select->executeForNextResult() == error::Success) {
            std::string name;
            select->readString(0, name);
            indexes.push_back(name);
        }
    }
    for (const std::string& index : indexes) {
        if (const int result = helper.dropIndex(index))
            return result;
    }
    Definition definition;
    // If the new table cannot be created, whatever exists of it is dropped and the backup takes
    // its name back. The caller gets the code of the failed creation; a failure to rename back
    // only goes to the error stream.
    if (const int created = connection.createTable(table, definition.columns())) {
        helper.dropTable(table);
        if (helper.renameTable(backup, table))
            std::cerr << "Failed to rename table back to " << table << "\n";
        return created;
    }
    // Naming the columns on both sides pairs them by name, so their order may differ between the
    // two definitions. On a conflict, OR ROLLBACK makes SQLite undo the whole open transaction,
    // not just this statement.
    if (const int result = executeStatement("INSERT OR ROLLBACK INTO " + table + " ( " + columns +
                                                " ) SELECT " + columns + " FROM " + backup,
                                            connection))
        return result;
    return helper.dropTable(backup);
}

// Shared by the steps to 1.3.0 and 1.4.0. It changes only the main file but still needs a
// performance-data connection: without one the step reports an error even when the main file's
// changes went through.
int copiedTrackStep(Database& database, const DatabaseInterruptor& interruptor,
                    int (*create)(DatabaseConnectionInterface&), bool rebuildMetaData)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    // With no main connection the code depends on the other file: NotFound if that one is there,
    // NoPerformanceDataConnection if both are absent.
    if (!connection)
        return database.performanceDataConnection() ? int(error::NotFound)
                                                    : int(error::NoPerformanceDataConnection);
    {
        const auto registration = interruptor.registerOperation(connection);
        if (const int result = create(*connection))
            return result;
        if (rebuildMetaData) {
            if (const int result = rebuildTable<MetaData1_3_0>(*connection, "MetaData", "id, type, text"))
                return result;
            if (const int result =
                    rebuildTable<MetaDataInteger1_3_0>(*connection, "MetaDataInteger", "id, type, value"))
                return result;
        }
    }
    return database.performanceDataConnection() ? int(error::Success)
                                                : int(error::NoPerformanceDataConnection);
}

// Result of the column steps when they find no connection to alter. The step to 1.6.0 also uses it
// as a start value that does not count as a failure.
constexpr int kNoHelper = 83;

} // namespace

int DatabaseMigration1_2_0_to_1_3_0::migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    // Names the row class of its own version and not the current CopiedTrack, which the step to
    // 1.11.0 brings in. The last argument also rebuilds both metadata tables.
    return copiedTrackStep(database, interruptor, &createWhenNoTableOrView<CopiedTrack1_3_0>, true);
}

int DatabaseMigration1_3_0_to_1_4_0::migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    // The metadata tables are left alone here. If a table or view of this class's name is present,
    // the step changes nothing in the main file.
    return copiedTrackStep(database, interruptor, &createWhenNoTableOrView<CopiedTrack1_4_0>, false);
}

// Changes the performance-data file only; the main file has no part in this step.
int DatabaseMigration1_4_0_to_1_5_0::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite&)
{
    const PerformanceDataSide side = performanceDataSide(database);
    if (!side.connection)
        return kNoHelper;
    return addColumn(*side.connection, side.schema, "PerformanceData", "hasSeratoValues",
                     ValueVariant(false));
}

// The performance-data file goes first. With a main connection the final result is that of the
// main file; without one it is that of the first part, which stays 83 if neither file could be
// reached.
int DatabaseMigration1_5_0_to_1_6_0::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite&)
{
    int result = kNoHelper;
    const PerformanceDataSide side = performanceDataSide(database);
    if (side.connection)
        result = addColumn(*side.connection, side.schema, "Information", "currentPlayedIndiciator",
                           ValueVariant(0));
    // Both files or neither: a failure on the performance-data side is not covered by the main
    // side's success, which would leave the files at one version with different columns.
    if (result != error::Success && result != kNoHelper)
        return result;
    if (const std::shared_ptr<UniqueDatabaseConnection> main = database.connection())
        result = addColumn(*main, {}, "Information", "currentPlayedIndiciator", ValueVariant(0));
    return result;
}

// The first part adds two columns to the performance-data file and returns on the first failure.
// If the main connection is there, its result replaces the Success of the first part; if neither
// is, 83 comes back.
int DatabaseMigration1_6_0_to_1_7_0::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite&)
{
    int result = kNoHelper;
    const PerformanceDataSide side = performanceDataSide(database);
    if (side.connection) {
        if (const int added = addColumn(*side.connection, side.schema, "Information",
                                        "lastRekordBoxLibraryImportReadCounter", ValueVariant(0)))
            return added;
        if (const int added = addColumn(*side.connection, side.schema, "PerformanceData",
                                        "hasRekordboxValues", ValueVariant(false)))
            return added;
        result = error::Success;
    }
    if (const std::shared_ptr<UniqueDatabaseConnection> main = database.connection()) {
        result =
            addColumn(*main, {}, "Information", "lastRekordBoxLibraryImportReadCounter", ValueVariant(0));
        // Runs only after the "Information" column went in, because the assignment would otherwise
        // overwrite that failure.
        if (result == error::Success)
            result = addColumn(*main, {}, "Track", "pdbImportKey", ValueVariant(false));
    }
    return result;
}

// The step to 1.7.0 adds this same column, so addColumn can meet a "Track" table that already has
// it.
int DatabaseMigration1_7_0_to_1_7_1::migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return kNoHelper;
    const auto registration = interruptor.registerOperation(connection);
    return addColumn(*connection, {}, "Track", "pdbImportKey", ValueVariant(false));
}

int DatabaseMigration1_8_0_to_1_8_1::migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite& manager)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return kNoHelper;
    const auto registration = interruptor.registerOperation(connection);
    DatabaseAlterationHelperSqlite helper(*connection);
    // The insert triggers name "ListParentList", which 1.8.0 lacks; SQLite renames no table
    // while a trigger names a missing one.
    for (const char* trigger :
         {"trigger_insert_Playlist", "trigger_insert_Historylist", "trigger_insert_Preparelist"}) {
        if (const int result = helper.dropTrigger(trigger))
            return result;
    }
    // The column list has no id, so the old id values are not carried over to the new table.
    if (const int result = rebuildTable<ListTrackList>(
            *connection, "ListTrackList",
            "listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber"))
        return result;
    // The two halves add up to 1.0, the whole of the step's progress.
    manager.addProgress(0.5f);
    // The triggers dropped above can only return now, once the renames inside the rebuild are
    // over.
    const int result = createListViewTriggers(*connection, false);
    manager.addProgress(0.5f);
    return result;
}

int DatabaseMigration1_9_0_to_1_9_1::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                 DatabaseMigrationManagerSqlite&)
{
    // Only gaps are filled: a track with bpm 120 and no analysed value gets 120, one with 119.8
    // keeps it, and one without either stays NULL.
    return runOnMain(database, interruptor, {"UPDATE Track SET bpmAnalyzed = bpm WHERE bpmAnalyzed IS NULL"});
}

int DatabaseMigration1_9_1_to_1_9_2::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                 DatabaseMigrationManagerSqlite&)
{
    // Removes the track entries of folders. A list is identified by id and type together, so both
    // are compared: if list 3 of type 1 is a folder, the entries of list 3 of type 4 stay.
    return runOnMain(
        database, interruptor,
        {"DELETE FROM ListTrackList WHERE (listId, listType) IN (SELECT id, type FROM List WHERE "
         "isFolder = 1)"});
}

int DatabaseMigration1_10_0_to_1_10_1::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    const auto registration = interruptor.registerOperation(connection);
    return ListView::createResetTrigger(*connection);
}

int DatabaseMigration1_10_1_to_1_10_2::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    // A plain INSERT meets the key of a track that already has category 12 and fails the step
    // on every open; the category's row is set to 2 instead.
    return runOnMain(
        database, interruptor,
        {"INSERT OR REPLACE INTO MetaDataInteger ( id, type, value ) SELECT id, 12, 2 FROM Track"});
}

int DatabaseMigration1_10_2_to_1_10_3::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    // Keeps the lowest id for each track in a list: entries 10, 11 and 14 for track 7 in list 5
    // leave only 10. The outer type test is essential, since entries of other types never appear
    // in the subselect and would all be deleted. The count comes second so that it sees the
    // result, here 1 for that track and not 3.
    return runOnMain(
        database, interruptor,
        {"DELETE FROM ListTrackList WHERE listType = 4 AND id NOT IN (SELECT MIN(id) FROM "
         "ListTrackList WHERE listType = 4 GROUP BY listId,trackId)",
         "UPDATE List SET trackCount = (SELECT count(trackId) FROM ListTrackList WHERE "
         "ListTrackList.listId = List.id AND ListTrackList.listType = List.type) WHERE type = 4"});
}

namespace {

// One table of the step to 1.11.0. Creating the table and creating its indexes are separate calls
// because the rows are copied, and the old tables dropped, in between.
struct RebuiltTable
{
    const char* name;
    // Appended to the copying SELECT; it leaves out rows whose track did not reach the new "Track"
    // table. Empty for "Track" itself.
    const char* clause;
    int (*create)(DatabaseConnectionInterface&);
    int (*createIndexes)(DatabaseConnectionInterface&);
};

template <class Row> int indexesOf(DatabaseConnectionInterface& connection)
{
    Row row;
    return connection.createIndexes(row.columns());
}

// The order matters. "Track" comes first because the clauses of the other four read the new,
// already filled "Track". The old tables are dropped in reverse, so that "Track" goes after those
// that refer to it.
const RebuiltTable kRebuiltTables[] = {
    {"Track", "", &createTableWhenMissing<Track>, &indexesOf<Track>},
    {"MetaData", "WHERE id IN (SELECT id FROM Track)", &createTableWhenMissing<MetaData>,
     &indexesOf<MetaData>},
    {"MetaDataInteger", "WHERE id IN (SELECT id FROM Track)", &createTableWhenMissing<MetaDataInteger>,
     &indexesOf<MetaDataInteger>},
    {"CopiedTrack", "WHERE trackId IN (SELECT id FROM Track)", &createTableWhenMissing<CopiedTrack>,
     &indexesOf<CopiedTrack>},
    {"ListTrackList", "WHERE trackId IN (SELECT id FROM Track)", &createTableWhenMissing<ListTrackList>,
     &indexesOf<ListTrackList>},
};

// Turns "Track" into "_10_3_10_4_Trackold". The rename, the column and index queries, the copy and
// the drop all take the name from here, so they cannot drift apart.
std::string temporaryName(const std::string& table)
{
    return "_10_3_10_4_" + table + "old";
}

// Appends the first field of each result row to names without clearing it. The normal end, Done,
// is turned into Success, so callers can treat each nonzero value as a failure. The statement is
// closed on return, which leaves them free to alter the schema.
int namesOf(DatabaseConnectionInterface& connection, const std::string& sql, std::vector<std::string>& names)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(sql, statement))
        return result;
    int step;
    while ((step = statement->executeForNextResult()) == error::Success) {
        std::string name;
        if (const int read = statement->readString(0, name))
            return read;
        names.push_back(name);
    }
    return step == error::Done ? int(error::Success) : step;
}

} // namespace

int DatabaseMigration1_10_3_to_1_11_0::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite& manager)
{
    // Both files change together through the step's transaction, the performance-data file
    // attached to the main file's connection.
    MigrationTransaction* transaction = MigrationTransaction::current(database);
    // There is no fallback to separate connections as in performanceDataSide: the last statement
    // names both files at once and needs them on one connection.
    if (!transaction)
        return error::NoDatabase;
    DatabaseConnectionInterface& connection = transaction->connection();
    const std::shared_ptr<UniqueDatabaseConnection> main = database.connection();
    const auto registration = interruptor.registerOperation(main);
    DatabaseAlterationHelperSqlite helper(connection);
    constexpr float kShare = 1.0f / 18.0f;
    // Every view goes: the old track-list views name tables a rename would leave behind.
    std::vector<std::string> views;
    if (const int result =
            namesOf(connection, "SELECT name FROM main.sqlite_master WHERE type = 'view'", views))
        return result;
    for (const std::string& view : views) {
        if (const int result = helper.dropView(view))
            return result;
    }
    // All five names are freed before any table is created. A creation that runs only when the
    // table is missing would otherwise find the old one and leave it in place.
    for (const RebuiltTable& table : kRebuiltTables) {
        if (const int result = helper.renameTable(table.name, temporaryName(table.name)))
            return result;
    }
    manager.addProgress(kShare);
    for (const RebuiltTable& table : kRebuiltTables) {
        std::vector<std::string> columns;
        // The columns come from the old table as it really is in this file, so files with
        // differing columns are each copied by what they hold.
        if (const int result =
                namesOf(connection, "SELECT name FROM pragma_table_info('" + temporaryName(table.name) + "')",
                        columns))
            return result;
        // The indexes moved with the table under the names the new table uses.
        std::vector<std::string> indexes;
        if (const int result =
                namesOf(connection,
                        "SELECT name FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT "
                        "NULL AND tbl_name = '" +
                            temporaryName(table.name) + "'",
                        indexes))
            return result;
        for (const std::string& index : indexes) {
            if (const int result = helper.dropIndex(index))
                return result;
        }
        if (const int result = table.create(connection))
            return result;
        // Joined with commas, as in "id,path", and used on both sides of the copy, so values are
        // matched by name whatever the column order of the new table.
        std::string list;
        for (const std::string& column : columns)
            list += (list.empty() ? "" : ",") + column;
        // An old column the current definition lacks fails the step (3): nothing is dropped
        // silently.
        if (const int result = executeStatement("INSERT OR IGNORE INTO " + std::string(table.name) + " (" +
                                                    list + ") SELECT " + list + " FROM " +
                                                    temporaryName(table.name) + " " + table.clause,
                                                connection))
            return result;
        manager.addProgress(kShare);
    }
    // Dropping only starts once all five copies are complete, since until then the old tables hold
    // the rows.
    for (auto it = std::rbegin(kRebuiltTables); it != std::rend(kRebuiltTables); ++it) {
        if (const int result = helper.dropTable(temporaryName(it->name)))
            return result;
    }
    manager.addProgress(kShare);
    // A child table of the track table outside the five would now name a table that is gone.
    std::vector<std::string> dangling;
    // Pairs each table with its foreign keys and keeps those whose target is not among the
    // existing tables. A table can appear more than once, as it is listed for each such key
    // column.
    if (const int result =
            namesOf(connection,
                    "SELECT m.name FROM main.sqlite_master m, pragma_foreign_key_list(m.name) f "
                    "WHERE m.type = 'table' AND f.\"table\" NOT IN (SELECT name FROM "
                    "main.sqlite_master WHERE type = 'table')",
                    dangling))
        return result;
    // Only the first name is logged, but a single hit is enough to fail the step.
    if (!dangling.empty()) {
        database.logCritical("migration") << " " << database.path() << ": table " << dangling.front()
                                          << " refers to a table that no longer exists";
        return error::ConstraintViolation;
    }
    // Built after the rows are in, so the copy does not have to maintain them row by row.
    for (const RebuiltTable& table : kRebuiltTables) {
        if (const int result = table.createIndexes(connection))
            return result;
        manager.addProgress(kShare);
    }
    if (const int result = createListViews(connection, true))
        return result;
    if (const int result = ListView::createListViewTriggers(connection))
        return result;
    manager.addProgress(kShare);
    // The copy may have left entries out, so the stored totals can no longer be relied on. This
    // covers lists of each type, and one without entries gets 0.
    if (const int result = executeStatement("UPDATE List SET trackCount = (SELECT count(trackId) FROM "
                                            "ListTrackList WHERE ListTrackList.listId = "
                                            "List.id AND ListTrackList.listType = List.type)",
                                            connection))
        return result;
    // Follows the loss of tracks into the other file: if track 7 did not survive, its performance
    // data goes too. The main prefix makes clear which file's "Track" decides.
    return executeStatement(std::string("DELETE FROM ") + MigrationTransaction::kPerformanceData +
                                ".PerformanceData WHERE id NOT IN ( SELECT id FROM main.Track)",
                            connection);
}

int DatabaseMigration1_11_0_to_1_11_1::migrateData(Database& database, const DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite&)
{
    const PerformanceDataSide side = performanceDataSide(database);
    if (!side.connection)
        return error::NoPerformanceConnection;
    // The default is the text "0", whereas the two similar columns of earlier steps are given a
    // boolean false.
    return addColumn(*side.connection, side.schema, "PerformanceData", "hasTraktorValues",
                     ValueVariant(std::string("0")));
}

int DatabaseMigration1_11_1_to_1_11_2::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    const auto registration = interruptor.registerOperation(connection);
    struct Row
    {
        long long id;
        std::string path;
    };
    // All rows are read before the first UPDATE, so the SELECT never walks a table that is being
    // changed under it. Only ids and paths are held in memory.
    std::vector<Row> rows;
    {
        std::shared_ptr<StatementInterface> select;
        if (const int result =
                connection->createStatement("SELECT id, path FROM Track WHERE path IS NOT NULL", select))
            return result;
        int step;
        while ((step = select->executeForNextResult()) == error::Success) {
            Row row{0, {}};
            if (const int read = select->readInt64(0, row.id))
                return read;
            if (const int read = select->readString(1, row.path))
                return read;
            rows.push_back(std::move(row));
        }
        // A read that broke off returns here, before any path has been changed.
        if (step != error::Done)
            return step;
    }
    for (const Row& row : rows) {
        const std::string path = veyUtils::normalizePath(row.path);
        // A path that is already normal is not written, and its filename column stays as it is.
        if (path == row.path)
            continue;
        // Taken from the normalised path so that the two columns agree: "Music/a/song.mp3" gives
        // "song.mp3".
        const std::string filename = boost::filesystem::path(path).filename().string();
        const int result =
            connection->executeWithValues("UPDATE Track SET path = ?, filename = ? WHERE id = ?",
                                          {ValueVariant(path), ValueVariant(filename), ValueVariant(row.id)});
        // Two paths that normalise alike: the track that has the path keeps it.
        if (result != error::Success && result != error::ConstraintViolation)
            return result;
    }
    return error::Success;
}

} // namespace librarian
