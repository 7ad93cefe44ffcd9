/*
 * Checks how performance data rows, packs and the change log are stored, by looking both at the
 * tables and at the SQL that was run. The fixture opens a library with its two files and hangs an
 * SQLite trace on the connection of each, which collects the statements in one list. A test clears
 * that list, runs a call and then searches it, so it can also prove that a call ran no SQL. The
 * trace starts after the files are set up, so the creation of their tables is not in the list.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/SchemaSteps.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Pack.h"
#include "Librarian/tables/PerformanceData.h"

#include <sqlite3.h>

using namespace librarian;

namespace {

// Records the statements run on the two connections of a library database.
class PerformanceDataTest : public testsupport::LibraryTest
{
protected:
    // Replaces the library under test and both connections, and may be called again with other
    // options. The trace belongs to one SQLite handle, so the test has to keep using these two
    // connections: statements on another one from the pool would not be seen.
    void open(unsigned options, const std::string& drive)
    {
        m_database = Database::create(m_log.logger(), folder(drive), m_librarian, true, 1, options);
        m_connection = m_database->connection();
        m_performance = m_database->performanceDataConnection();
        for (auto* connection : {m_connection.get(), m_performance.get()})
            sqlite3_trace_v2(dynamic_cast<DatabaseConnectionSqlite&>(connection->pooled()).handle(),
                             SQLITE_TRACE_STMT, &PerformanceDataTest::trace, this);
    }
    void SetUp() override
    {
        LibraryTest::SetUp();
        open(Database::kKeepsChangeLog, "usb");
    }

    // Called by SQLite when a statement starts. The context is the fixture given at registration,
    // and the text still has its question marks in place of the bound values.
    static int trace(unsigned, void* context, void*, void* text)
    {
        const std::string sql = static_cast<const char*>(text);
        // For statements inside a trigger SQLite passes a comment that begins with "--". Leaving
        // these out keeps the list to statements that were run directly.
        if (sql.rfind("--", 0) != 0)
            static_cast<PerformanceDataTest*>(context)->m_statements.push_back(sql);
        return 0;
    }

    std::vector<std::string> ranContaining(const std::string& part) const
    {
        std::vector<std::string> found;
        for (const std::string& sql : m_statements) {
            if (sql.find(part) != std::string::npos)
                found.push_back(sql);
        }
        return found;
    }

    // Runs on the traced connection too, so its own query lands in the list. Tests therefore clear
    // the list after counting and before the call they watch.
    long long count(DatabaseConnectionInterface& connection, const std::string& sql)
    {
        return testsupport::scalar<long long>(connection, sql, {});
    }

    // SQLite keeps the text of a CREATE statement in sqlite_master, which allows an exact
    // comparison of columns and types.
    std::string schemaText(DatabaseConnectionInterface& connection, const std::string& name)
    {
        return testsupport::scalar<std::string>(connection, "SELECT sql FROM sqlite_master WHERE name = ?",
                                                {ValueVariant(name)});
    }

    std::shared_ptr<Database> m_database;
    std::shared_ptr<UniqueDatabaseConnection> m_connection;
    std::shared_ptr<UniqueDatabaseConnection> m_performance;
    std::vector<std::string> m_statements;
};

} // namespace

// The schema steps are run a second time on files that already have their tables. They must answer
// 0 and find nothing to create.
TEST_F(PerformanceDataTest, FreshFileStoresTheTableAndReopeningCreatesNothing)
{
    EXPECT_EQ(
        schemaText(*m_performance, "PerformanceData"),
        "CREATE TABLE PerformanceData ( [id] INTEGER PRIMARY KEY, [isAnalyzed] NUMERIC, [isRendered] "
        "NUMERIC, [trackData] BLOB, [highResolutionWaveFormData] BLOB, [overviewWaveFormData] BLOB, "
        "[beatData] BLOB, [quickCues] BLOB, [loops] BLOB, [hasSeratoValues] NUMERIC, [hasRekordboxValues] "
        "NUMERIC, [hasTraktorValues] NUMERIC)");
    // Index 1 selects the steps of the performance data file and index 0 those of the main file.
    for (const SchemaStep& step : schemaSteps(1))
        ASSERT_EQ(step(*m_performance), 0);
    for (const SchemaStep& step : schemaSteps(0))
        ASSERT_EQ(step(*m_connection), 0);
    EXPECT_TRUE(ranContaining("CREATE TABLE").empty());
}

// Follows one row through its life: refused without an id, inserted, found unchanged, updated, and
// at last kept dirty by a failed write. Each part builds on the state the one before it left.
TEST_F(PerformanceDataTest, InsertIsAnInsertOrUpdate)
{
    // A new row without its id writes nothing.
    PerformanceData unset;
    unset.m_isAnalyzed.setValue(true);
    EXPECT_EQ(unset.insert(*m_performance), error::MissingKey);
    EXPECT_EQ(count(*m_performance, "SELECT COUNT(*) FROM PerformanceData"), 0);

    // A new row with all blobs unset: six NULLs and both flags 0.
    PerformanceData row;
    row.m_id.setValue(7);
    ASSERT_EQ(row.insert(*m_performance), 0);
    // A successful write clears the change marks, and the next two calls depend on that.
    EXPECT_FALSE(row.isModified());
    // COALESCE gives its first value that is not NULL, so a NULL result means that all six blobs
    // are NULL.
    EXPECT_EQ(
        count(*m_performance,
              "SELECT COUNT(*) FROM PerformanceData WHERE id = 7 AND isAnalyzed = 0 AND isRendered = 0 AND "
              "COALESCE(trackData, highResolutionWaveFormData, overviewWaveFormData, beatData, quickCues, "
              "loops) IS NULL"),
        1);

    // Existing and unchanged: only the existence check.
    m_statements.clear();
    ASSERT_EQ(row.insert(*m_performance), 0);
    // The insert asks whether the id exists, finds it, and has no change to write. One statement
    // is therefore the whole cost.
    ASSERT_EQ(m_statements.size(), 1u);
    EXPECT_EQ(m_statements.front(),
              "SELECT EXISTS ( SELECT 1 FROM PerformanceData WHERE id =  ? ) AS entryExists");

    // Existing with one changed blob: all twelve columns rewritten.
    row.m_beatData.setValue(Blob(10 * 1024, 0x5a));
    m_statements.clear();
    ASSERT_EQ(row.insert(*m_performance), 0);
    const auto updates = ranContaining("UPDATE PerformanceData");
    ASSERT_EQ(updates.size(), 1u);
    // The text has 13 places to bind: twelve for the columns and one for the id in the WHERE
    // clause.
    EXPECT_EQ(
        updates.front(),
        "UPDATE PerformanceData SET id = ? , isAnalyzed = ? , isRendered = ? , trackData = ? , "
        "highResolutionWaveFormData = ? , overviewWaveFormData = ? , beatData = ? , quickCues = ? , loops = "
        "? , hasSeratoValues = ? , hasRekordboxValues = ? , hasTraktorValues = ?  WHERE id = ?");
    EXPECT_EQ(count(*m_performance, "SELECT length(beatData) FROM PerformanceData WHERE id = 7"), 10 * 1024);
    EXPECT_FALSE(row.m_beatData.isDirty());

    // An unchanged row updates with no SQL.
    m_statements.clear();
    EXPECT_EQ(row.update(*m_performance), 0);
    EXPECT_TRUE(m_statements.empty());

    // A failed write keeps the changes for the next attempt.
    row.m_loops.setValue(Blob{1, 2});
    // Without its table the UPDATE must fail, which stands for any write error.
    ASSERT_EQ(m_performance->executeWithValues("DROP TABLE PerformanceData", {}), 0);
    EXPECT_NE(row.update(*m_performance), 0);
    EXPECT_TRUE(row.m_loops.isDirty());
}

// Both files have a change log of their own, filled by triggers after an UPDATE. An ordinary
// SQLite trigger can only write to the file it belongs to, so one log could not serve both.
TEST_F(PerformanceDataTest, ChangeLogRecordsUpdatesOnly)
{
    EXPECT_TRUE(m_connection->tableExists("Pack"));
    EXPECT_TRUE(m_connection->tableExists("ChangeLog"));
    EXPECT_FALSE(m_performance->tableExists("Pack"));
    EXPECT_EQ(schemaText(*m_connection, "ChangeLog"),
              "CREATE TABLE ChangeLog ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [itemId] INTEGER)");
    for (const char* table : {"Track", "MetaData", "MetaDataInteger"})
        EXPECT_TRUE(m_connection->triggerExists(std::string("trigger_after_update_") + table)) << table;
    EXPECT_TRUE(m_performance->triggerExists("trigger_after_update_PerformanceData"));
    EXPECT_FALSE(m_connection->triggerExists("trigger_after_update_PerformanceData"));

    // INSERT and DELETE append nothing; one UPDATE appends its row's id.
    const long long first = testsupport::insertTrackRow(*m_connection, "/a.mp3");
    const long long second = testsupport::insertTrackRow(*m_connection, "/b.mp3");
    EXPECT_EQ(count(*m_connection, "SELECT COUNT(*) FROM ChangeLog"), 0);
    ASSERT_EQ(
        m_connection->executeWithValues("UPDATE Track SET year = 1999 WHERE id = ?", {ValueVariant(first)}),
        0);
    EXPECT_EQ(count(*m_connection, "SELECT COUNT(*) FROM ChangeLog"), 1);
    EXPECT_EQ(count(*m_connection, "SELECT itemId FROM ChangeLog"), first);
    // The entry for the deleted row stays, so the log may hold ids that no longer exist.
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM Track WHERE id = ?", {ValueVariant(first)}), 0);
    EXPECT_EQ(count(*m_connection, "SELECT COUNT(*) FROM ChangeLog"), 1);
    (void)second;

    PerformanceData row;
    row.m_id.setValue(5);
    ASSERT_EQ(row.insert(*m_performance), 0);
    // Changes the row after its insert, because an unchanged row would send no UPDATE and the
    // trigger would have nothing to react to.
    row.m_isRendered.setValue(true);
    ASSERT_EQ(row.update(*m_performance), 0);
    // Reads the log of the performance data file, which is separate from the main file's log
    // checked above.
    EXPECT_EQ(count(*m_performance, "SELECT group_concat(itemId) FROM ChangeLog"), 5);

    // Running the steps again creates nothing and answers 0.
    m_statements.clear();
    EXPECT_EQ(Pack::createTable(*m_connection), 0);
    EXPECT_EQ(ChangeLog::createTable(*m_connection), 0);
    EXPECT_EQ(ChangeLog::createTriggers(*m_connection), 0);
    EXPECT_TRUE(ranContaining("CREATE TABLE").empty());

    // A pack row gets the id SQLite assigned.
    Pack pack;
    pack.m_packId.setValue("p");
    ASSERT_EQ(pack.insert(*m_connection), 0);
    // The table was empty, so SQLite gives out 1, and insert puts it into the object.
    EXPECT_EQ(pack.m_id.value(), 1);
}

// With the option off, the create functions themselves hold back: called directly, they answer 0
// and still create nothing.
TEST_F(PerformanceDataTest, WithoutTheOptionNothingIsLogged)
{
    open(0, "plain");
    EXPECT_FALSE(m_connection->tableExists("Pack"));
    EXPECT_FALSE(m_connection->tableExists("ChangeLog"));
    EXPECT_FALSE(m_performance->tableExists("ChangeLog"));
    EXPECT_FALSE(m_connection->triggerExists("trigger_after_update_Track"));
    EXPECT_EQ(Pack::createTable(*m_connection), 0);
    EXPECT_EQ(ChangeLog::createTriggers(*m_performance), 0);
    EXPECT_FALSE(m_connection->tableExists("Pack"));
    EXPECT_FALSE(m_performance->triggerExists("trigger_after_update_PerformanceData"));

    // An in-memory connection that is given no database object. The create functions have nothing
    // to ask for the options, so they must throw instead of choosing for themselves.
    DatabaseConnectionSqlite bare(m_log.logger(), 0, ":memory:", nullptr, true);
    for (auto step : {&Pack::createTable, &ChangeLog::createTable, &ChangeLog::createTriggers}) {
        try {
            step(bare);
            ADD_FAILURE() << "a connection without a database object must throw";
        } catch (const exception& failure) {
            EXPECT_EQ(failure.code(), error::NoDatabase);
        }
    }
}
