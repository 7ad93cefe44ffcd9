/*
 * Moves a library database step by step from schema 1.11.2 to 1.16.1, with changes to "List",
 * "Track" and the metadata tables. Each step takes the main connection first, gives up without it,
 * and passes the first non-zero result back to its caller. Where a step has both methods,
 * migrateData fills the column that its migrateSchema added, so the schema part has to run first.
 * Long work either registers its connection with the interruptor or polls it between rows. The
 * file size step records the new schema version itself; the others here only return their result.
 */
#include "Librarian/migration/MigrationSteps1_11_2_to_1_16_1.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"
#include "Librarian/migration/MigrationToolkit.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/ListView.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <vector>

namespace librarian {

namespace {

// One statement on the main file that the interruptor can stop.
int executeInterruptibly(Database& database, const DatabaseInterruptor& interruptor, const char* sql)
{
    // The connection and its registration are locals that live until the statement has returned,
    // so the interruptor knows the connection for the whole run.
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    const auto registration = interruptor.registerOperation(connection);
    return executeStatement(sql, *connection);
}

} // namespace

// Numbers the lists in two passes per type: first the ids are read into memory, then each id gets
// its own UPDATE. Lists 3, 7 and 9 of one type get 0, 1 and 2, and the next type starts from 0
// again.
int DatabaseMigration1_11_2_to_1_12_0::migrateSchema(Database& database,
                                                     const DatabaseInterruptor& interruptor,
                                                     DatabaseMigrationManagerSqlite& manager)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    const auto registration = interruptor.registerOperation(connection);
    DatabaseAlterationHelperSqlite helper(*connection);
    if (const int result = helper.addColumn("List", "ordering", ValueVariant(0), false))
        return result;
    // Five types at 0.2 each add up to 1.0, so a type without lists still has to report its share.
    constexpr float kTypeShare = 0.2f;
    for (int type = 1; type <= 5; ++type) {
        std::vector<long long> ids;
        {
            // The inner block releases the SELECT before the updates start, so no read cursor is
            // open on "List" while its rows change.
            std::shared_ptr<StatementInterface> select;
            if (const int result = connection->createStatement(
                    "SELECT id FROM List WHERE type = " + std::to_string(type), select))
                return result;
            int step;
            while ((step = select->executeForNextResult()) == error::Success) {
                long long id = 0;
                if (const int read = select->readInt64(0, id))
                    return read;
                ids.push_back(id);
            }
            // The loop also ends on a failure; only Done means that the id list is complete and
            // may be numbered.
            if (step != error::Done)
                return step;
        }
        if (ids.empty()) {
            manager.addProgress(kTypeShare);
            continue;
        }
        // The type's share is split evenly: four lists report 0.05 each. The empty case has left
        // already, so this never divides by zero.
        const float share = kTypeShare / float(ids.size());
        int ordering = 0;
        for (const long long id : ids) {
            // The type is part of the condition because lists kept the ids of their former
            // separate tables, so one id can occur under several types. By id alone, numbering one
            // type would overwrite the order of another.
            if (const int result = executeStatement(
                    "UPDATE List SET ordering = " + std::to_string(ordering++) +
                        " WHERE id = " + std::to_string(id) + " AND type = " + std::to_string(type),
                    *connection))
                return result;
            manager.addProgress(share);
        }
    }
    // Created last, once every existing list has its number; from here on the trigger places new
    // lists.
    return ListView::createInsertOrderTrigger(*connection);
}

int DatabaseMigration1_12_0_to_1_13_0::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                     DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    // A table of this name that already exists is kept as it is and counts as success.
    return executeStatement(
        "CREATE TABLE IF NOT EXISTS InternalDatabase([uuid] TEXT, [name] TEXT, PRIMARY KEY([uuid]))",
        *connection);
}

// The two fills below once ignored their results; a busy or interrupted file would then be
// marked done without them, and no later open repairs that. They fail the step instead.
int DatabaseMigration1_13_0_to_1_13_1::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    // Only existing category 12 rows change; a track without such a row gets none. SQLite's LIKE
    // ignores ASCII case by default, so "A.AAC" matches too.
    return executeInterruptibly(database, interruptor,
                                "UPDATE MetaDataInteger SET value = 2 WHERE type = 12 AND id IN (SELECT id "
                                "FROM Track WHERE filename LIKE '%.aac')");
}

int DatabaseMigration1_13_1_to_1_13_2::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite&)
{
    // An analysed value already present is never overwritten, and a track with neither value stays
    // NULL. Running it again changes nothing more.
    return executeInterruptibly(
        database, interruptor,
        "UPDATE Track SET bpmAnalyzed = bpm WHERE bpmAnalyzed IS NULL AND bpm IS NOT NULL");
}

int DatabaseMigration1_13_2_to_1_14_0::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                     DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    return DatabaseAlterationHelperSqlite(*connection)
        .addTypedColumn("Track", "fileBytes", DatabaseAlterationHelperSqlite::Integer);
}

// Walks all tracks, looks up each file's size on disk and writes it through one reused UPDATE.
// Both ways to success store the new schema version; an error returns before that, so the version
// is not advanced here.
int DatabaseMigration1_13_2_to_1_14_0::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite& manager)
{
    namespace fs = boost::filesystem;
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    const std::string databaseFile = connection->path();
    // A database on another player has no files here to measure.
    if (databaseFile.rfind("net://", 0) == 0)
        return database.setSchemaVersion(to());

    // The row count is needed up front as the divisor for the progress percentage.
    long long total = 0;
    {
        std::shared_ptr<StatementInterface> count;
        if (const int result = connection->createStatement("SELECT COUNT(*) FROM Track", count))
            return result;
        if (const int result = count->executeForNextResult())
            return result;
        if (const int result = count->readInt64(0, total))
            return result;
    }
    std::shared_ptr<StatementInterface> rows;
    std::shared_ptr<StatementInterface> writer;
    if (const int result = connection->createStatement("SELECT id, path FROM Track", rows))
        return result;
    if (const int result = connection->createStatement("UPDATE Track SET fileBytes = ? WHERE id = ?", writer))
        return result;

    // Relative track paths count from the folder of the database file, not from the working
    // directory. A relative database path is made absolute first, then links and dot segments are
    // resolved.
    fs::path folder = fs::path(databaseFile).parent_path();
    if (!folder.has_root_directory())
        folder = fs::absolute(folder);
    const fs::path base = fs::canonical(folder);

    long long done = 0;
    long long reported = 0;
    int step;
    while ((step = rows->executeForNextResult()) == error::Success) {
        // This method registers no operation, so the flag is polled once per track. Sizes written
        // before the stop are not undone here.
        if (interruptor.isInterrupted())
            return error::Interrupted;
        long long id = 0;
        if (const int read = rows->readInt64(0, id))
            return read;
        std::string path;
        bool null = false;
        if (const int read = rows->readCell(1, path, null))
            return read;
        // The id reservations the track triggers leave behind have no path.
        if (null)
            continue;
        const fs::path stored(path);
        // With the base "/media/Library", the stored path "../Music/a.mp3" becomes
        // "/media/Library/../Music/a.mp3"; a rooted path is used unchanged.
        const fs::path file = stored.has_root_directory() ? stored : base / stored;
        boost::system::error_code failure;
        // The error code overloads report a problem instead of throwing, so a missing or
        // unreadable file only skips its track, whose "fileBytes" is not written.
        const fs::file_status status = fs::status(file, failure);
        if (failure || !fs::exists(status) || !fs::is_regular_file(status))
            continue;
        const std::uintmax_t size = fs::file_size(file, failure);
        if (failure || size == static_cast<std::uintmax_t>(-1))
            continue;
        if (const int bound =
                writer->bindValues({ValueVariant(static_cast<long long>(size)), ValueVariant(id)}))
            return bound;
        // The reset comes before the result is checked, so the statement is released on failure
        // too and is ready for the next track's values.
        const int written = writer->execute();
        writer->clearAndReset();
        if (written)
            return written;
        ++done;
        // Progress goes out in whole percents only. With 400 tracks the first three sizes give 0
        // and the fourth reports 0.01; with 40 tracks the first gives 2 and reports 0.02. Skipped
        // tracks do not count as done.
        const long long percent = total > 0 ? (100 * done) / total : 0;
        if (percent > reported) {
            manager.addProgress(float(percent - reported) * 0.01f);
            reported = percent;
        }
    }
    // Any end other than Done means that tracks were left unread, so the version must not be
    // stored.
    if (step != error::Done)
        return step;
    return database.setSchemaVersion(to());
}

int DatabaseMigration1_14_0_to_1_14_1::migrateSchema(Database& database,
                                                     const DatabaseInterruptor& interruptor,
                                                     DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoPerformanceConnection;
    const auto registration = interruptor.registerOperation(connection);
    // Existing tracks start with a NULL "uri"; the last argument asks for the index, which
    // "ordering" on "List" does without.
    return DatabaseAlterationHelperSqlite(*connection)
        .addColumn("Track", "uri", ValueVariant(NullValue()), true);
}

int DatabaseMigration1_14_1_to_1_15_0::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                     DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    return DatabaseAlterationHelperSqlite(*connection)
        .addTypedColumnWithDefault("List", "isExplicitlyExported", ValueVariant(false),
                                   DatabaseAlterationHelperSqlite::Numeric);
}

int DatabaseMigration1_14_1_to_1_15_0::migrateData(Database& database, const DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    // The two conditions exclude each other, so a list of type 4 ends with 1 and one of any other
    // type with 0, whatever the column held before. Both statements bind the same 4.
    for (const char* text : {"UPDATE List SET isExplicitlyExported = 1 WHERE type = ?",
                             "UPDATE List SET isExplicitlyExported = 0 WHERE type != ?"}) {
        std::shared_ptr<StatementInterface> update;
        if (const int result = connection->createStatement(text, update))
            return result;
        if (const int result = update->bindValues({ValueVariant(4)}))
            return result;
        const int result = update->execute();
        update->clearAndReset();
        if (result)
            return result;
    }
    return error::Success;
}

int DatabaseMigration1_15_0_to_1_16_0::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                     DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    // Removes the table together with its rows; a database that lacks it passes as well.
    return executeStatement("DROP TABLE IF EXISTS InternalDatabase", *connection);
}

int DatabaseMigration1_16_0_to_1_16_1::migrateData(Database& database, const DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    // The inner replace yields the path's characters without dots, and rtrim strips those from the
    // end until it meets the last dot. For "a/b.mp3" that leaves "a/b.", and removing this from
    // the path gives "mp3". Only rows whose text is NULL are filled; an empty text stays.
    return executeStatement(
        "UPDATE MetaData SET text = (SELECT replace(path, rtrim(path, replace(path, '.', '')), "
        "'')FROM Track WHERE Track.id = MetaData.id) WHERE type = 13 AND text IS NULL",
        *connection);
}

} // namespace librarian
