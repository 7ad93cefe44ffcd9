/*
 * Runs SQLite connections against real files in per-drive folders and follows them from creation
 * to close. Most tests open a file through the fixture, which goes through folder creation,
 * connection settings and the schema steps of the file kind, and then inspect the result through
 * SQL, the log or a raw sqlite3 handle. Schema steps and the sleep function can be replaced, which
 * makes failures and lock waits repeatable without real delays. Tests that need a certain state on
 * disk close their connection first, because closing also removes the journal.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/ConnectionPool.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/ReadTransaction.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Information.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdlib>
#include <future>
#include <set>
#include <thread>

using namespace librarian;

namespace {

// The derived fixture's members are destroyed before those of the base, so the Database objects
// held here go before the base fixture's own members.
class ConnectionTest : public testsupport::LibraryTest
{
protected:
    // The first open for a drive makes its Database and later ones reuse it, so two calls with the
    // same drive and name give two connections to one file. File kind 0 is the main file and 1 the
    // performance file.
    std::unique_ptr<DatabaseConnectionSqlite> open(const std::string& drive, int fileKind = 0,
                                                   const std::string& name = "m.db")
    {
        if (!m_databases.count(drive))
            m_databases[drive] = makeDatabase(drive);
        return DatabaseConnectionSqlite::createDatabaseConnection(
            m_log.logger(), *m_databases[drive], folder(drive) + "/" + name, fileKind, 1, false);
    }

    // Reads the first column of the first row. T must be the type that the kind stores in the
    // variant, such as int with ValueKind::Int, because std::get throws on any other alternative.
    template <class T> T scalar(DatabaseConnectionInterface& connection, const std::string& sql, int kind)
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(connection.createStatement(sql, statement), 0) << sql;
        EXPECT_EQ(statement->executeForNextResult(), 0) << sql;
        ValueVariant value;
        statement->readColumn(kind, 0, value);
        return std::get<T>(value);
    }

    // Holds each Database by drive name for as long as the test runs, unless a test clears the map
    // to play through a shutdown.
    std::map<std::string, std::shared_ptr<Database>> m_databases;
};

// Builds steps that log their 1-based number into order, which is captured by reference and must
// outlive each open that runs them. The step whose number equals failing returns 77 before doing
// any work; 0 matches no step, so then none fails.
std::vector<SchemaStep> recordingSteps(std::size_t count, std::vector<int>& order, int failing = 0)
{
    std::vector<SchemaStep> steps;
    for (std::size_t i = 0; i < count; ++i) {
        const int number = static_cast<int>(i) + 1;
        steps.push_back([&order, number, failing](DatabaseConnectionInterface& connection) {
            order.push_back(number);
            if (number == failing)
                return 77;
            // Steps 3 and 4 do real work, so that a file made with these steps has an Information
            // row from which uuid and version can be read.
            if (number == 3)
                return Information::createTableWhenMissing(connection);
            if (number == 4)
                return Information::ensureInformationRow(connection);
            return 0;
        });
    }
    return steps;
}

} // namespace

TEST_F(ConnectionTest, NewMainFileGetsFoldersSettingsSchemaAndUuid)
{
    std::vector<int> order;
    // The main file takes 23 steps, while the tests below give the performance file 5.
    setSchemaSteps(0, recordingSteps(23, order));
    // Makes sure that the folder found after the open was created by it.
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(folder("usb1"))));
    auto connection = open("usb1");
    ASSERT_FALSE(connection->isClosed());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder("usb1"))).isDir());
    EXPECT_TRUE(connection->usesNetworkFilesystem());

    std::vector<int> expected(23);
    for (int i = 0; i < 23; ++i)
        expected[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(scalar<std::string>(*connection, "PRAGMA journal_mode", ValueKind::String), "persist");
    EXPECT_EQ(scalar<int>(*connection, "PRAGMA foreign_keys", ValueKind::Int), 1);
    const std::string uuid = connection->uuid();
    EXPECT_EQ(uuid.size(), 36u);
    // The uuid that the connection reports must be the stored one, not one made up for each
    // connection.
    EXPECT_EQ(uuid, scalar<std::string>(*connection, "SELECT uuid FROM Information WHERE id = 1",
                                        ValueKind::String));
    // In the 8-4-4-4-12 form, index 14 is the first digit of the third group (8 + 1 + 4 + 1),
    // which holds the UUID version; 4 means random.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(connection->databaseVersion(), (DatabaseVersion{1, 17, 0}));

    // Opening the file again runs no schema step and reads the same uuid.
    order.clear();
    auto again = open("usb1");
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(again->uuid(), uuid);
}

TEST_F(ConnectionTest, BuiltInStepsMakeAUsableFile)
{
    // No steps are set here, so both files get the built-in schema.
    auto main = open("usb1");
    auto performance = open("usb1", 1, "p.db");
    // Crate is a view in this schema, so tableExists would not find it.
    EXPECT_TRUE(main->viewExists("Crate"));
    EXPECT_TRUE(main->tableExists("Information"));
    EXPECT_EQ(performance->databaseVersion(), (DatabaseVersion{1, 17, 0}));
    EXPECT_NE(main->uuid(), performance->uuid());
}

TEST_F(ConnectionTest, FailingStepNamesItsNumber)
{
    // The first, a middle and the last step. With 7 and 23, steps 3 and 4 have already created the
    // Information table and its row, so there is something to roll back; with 1 there is not.
    for (int failing : {1, 7, 23}) {
        std::vector<int> order;
        setSchemaSteps(0, recordingSteps(23, order, failing));
        const std::string drive = "usb" + std::to_string(failing);
        try {
            open(drive);
            FAIL() << failing;
        } catch (const exception& e) {
            EXPECT_EQ(e.code(), 77);
            EXPECT_EQ(std::string(e.what()),
                      "Failed to check the existing tables of the meta data database in the " +
                          std::to_string(failing) + " function call");
        }
        // The last recorded number is the failing one, so no later step ran.
        EXPECT_EQ(order.back(), failing);
        // One transaction: the steps before the failing one left nothing behind.
        sqlite3* raw = nullptr;
        // Opened with plain SQLite, because a normal open would run the schema steps again and
        // change what is being checked.
        ASSERT_EQ(sqlite3_open((folder(drive) + "/m.db").c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* objects = nullptr;
        sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM sqlite_master", -1, &objects, nullptr);
        EXPECT_EQ(sqlite3_step(objects), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(objects, 0), 0) << "failing step " << failing;
        sqlite3_finalize(objects);
        sqlite3_close(raw);
    }
    std::vector<int> order;
    // The same failure for file kind 1, whose message says "performance" where the main file's
    // says "meta data".
    setSchemaSteps(1, recordingSteps(5, order, 5));
    try {
        open("usb9", 1, "p.db");
        FAIL();
    } catch (const exception& e) {
        EXPECT_STREQ(
            e.what(),
            "Failed to check the existing tables of the performance database in the 5 function call");
    }
}

TEST_F(ConnectionTest, FileThatCannotBeOpenedThrows98)
{
    // The file's name is taken by a folder: no silent in-memory stand-in.
    QDir().mkpath(QString::fromStdString(folder("usb1") + "/m.db"));
    try {
        open("usb1");
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::OpenFailed);
        // Only the start is compared; the rest of the message may vary.
        EXPECT_EQ(std::string(e.what()).rfind("Unable to open vfs connection: ", 0), 0u) << e.what();
    }
}

TEST_F(ConnectionTest, FolderThatCannotBeCreatedThrows109)
{
    // A plain file takes the place of the drive's directory, so the folder below it cannot be
    // made.
    QFile blocker(QString::fromStdString(media("usb1")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        open("usb1");
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::CreateDirectoryFailed);
        EXPECT_EQ(std::string(e.what()).rfind("Unable to create directory: " + folder("usb1") + " (", 0), 0u)
            << e.what();
    }
}

TEST_F(ConnectionTest, ExistingFolderCountsAsCreated)
{
    // Several threads opening files of one new folder race to create it.
    auto database = makeDatabase("usb1");
    // The futures keep each result, and get() rethrows in the test's thread whatever the open
    // threw, so a lost race cannot go unnoticed.
    std::vector<std::future<bool>> opened;
    for (int i = 0; i < 8; ++i) {
        // std::launch::async forces a thread per open. Each thread uses its own file, f0.db to
        // f7.db, so the folder is what they compete for.
        opened.push_back(std::async(std::launch::async, [this, database, i] {
            auto connection = DatabaseConnectionSqlite::createDatabaseConnection(
                m_log.logger(), *database, folder("usb1") + "/f" + std::to_string(i) + ".db", 1, 1, false);
            return !connection->isClosed();
        }));
    }
    for (auto& result : opened)
        EXPECT_TRUE(result.get());
}

TEST_F(ConnectionTest, NoLibrarianNoConnection)
{
    auto database = makeDatabase("usb1");
    // The Database is still held after this, but it can no longer reach its Librarian, and
    // creating a connection depends on that.
    m_librarian.reset();
    try {
        DatabaseConnectionSqlite::createDatabaseConnection(m_log.logger(), *database,
                                                           folder("usb1") + "/m.db", 0, 1, false);
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::NoLibrarian);
        EXPECT_STREQ(e.what(), "Unable to retrieve Librarian from database");
    }
    // A memory database needs no folder or file, but creation is refused all the same.
    EXPECT_THROW(DatabaseConnectionSqlite::createDatabaseConnection(m_log.logger(), *database, ":memory:", 0,
                                                                    2, false),
                 exception);
}

TEST_F(ConnectionTest, MemoryDatabases)
{
    auto database = makeDatabase("usb1");
    auto memory = DatabaseConnectionSqlite::createDatabaseConnection(m_log.logger(), *database, ":memory:", 0,
                                                                     1, false);
    EXPECT_FALSE(memory->usesNetworkFilesystem());
    EXPECT_TRUE(memory->tableExists("Information")) << "gets the schema of its file kind";

    // The last argument asks for an in-memory database under an ordinary path. The connection
    // keeps reporting that path, although no file may appear there.
    auto named = DatabaseConnectionSqlite::createDatabaseConnection(m_log.logger(), *database,
                                                                    folder("usb1") + "/x.db", 0, 1, true);
    EXPECT_TRUE(named->isInMemory());
    EXPECT_EQ(named->path(), folder("usb1") + "/x.db");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder("usb1") + "/x.db")));
    // Asks SQLite itself, since path() would give the requested name either way.
    const std::string name = sqlite3_db_filename(named->handle(), nullptr);
    EXPECT_TRUE(name.empty()) << "in memory, not a file named " << name;
}

TEST_F(ConnectionTest, ReleaseAndClosedConnection)
{
    auto connection = open("usb1");
    EXPECT_EQ(connection->releaseDatabaseConnection(), 0);
    EXPECT_TRUE(connection->isClosed());
    // Cleared so that the count below covers only the second release, which succeeds and just
    // leaves a debug line.
    m_log.clear();
    EXPECT_EQ(connection->releaseDatabaseConnection(), 0);
    EXPECT_EQ(m_log.count("which was already closed!", LoggingObject::Debug), 1);

    std::shared_ptr<StatementInterface> kept;
    // A closed connection answers with an error code or false rather than touching the handle, and
    // the statement pointer stays null.
    EXPECT_EQ(connection->createStatement("SELECT 1", kept), error::NotOpen);
    EXPECT_EQ(kept, nullptr);
    EXPECT_FALSE(connection->tableExists("Information"));
    EXPECT_EQ(connection->createTable("T", {}), error::NotOpen);
    EXPECT_EQ(connection->beginTransaction(), error::NotOpen);
    EXPECT_EQ(connection->vacuum(), error::NotOpen);
    int changes = 0;
    EXPECT_EQ(connection->changes(changes), error::NotOpen);
    // The return value is the row id itself, so the error comes as an exception.
    EXPECT_THROW(connection->lastInsertRowId(), exception);
    // This only builds text from its arguments and therefore works without an open handle.
    EXPECT_EQ(connection->createTableStatement("T", {}), "CREATE TABLE T ()");
}

TEST_F(ConnectionTest, CloseRemovesTheJournalQuietly)
{
    const auto journal = [this](const std::string& drive) {
        return QString::fromStdString(folder(drive) + "/m.db-journal");
    };
    // A connection destroyed without an earlier release.
    auto direct = open("usb1");
    ASSERT_EQ(direct->executeWithValues("CREATE TABLE t (x)", {}), 0);
    // With journal_mode persist, SQLite keeps the journal file after a commit instead of deleting
    // it, so the close has to remove it.
    EXPECT_TRUE(QFileInfo::exists(journal("usb1"))) << "kept between transactions";
    direct.reset();
    EXPECT_FALSE(QFileInfo::exists(journal("usb1")));

    // As the player quits: the Librarian closes every connection, and their owners
    // destroy them later.
    auto database = makeDatabase("usb2");
    {
        // This connection comes from the Database itself, and the block ends its use before the
        // shutdown below. The journal is still there afterwards, so handing the connection back
        // does not remove it.
        auto connection = database->connection();
        ASSERT_EQ(connection->executeWithValues("CREATE TABLE t (x)", {}), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(journal("usb2")));
    m_databases.clear();
    // The Librarian goes first while the Database is still held, which gives the order of a real
    // shutdown. The journal must be gone after both.
    m_librarian.reset();
    database.reset();
    EXPECT_FALSE(QFileInfo::exists(journal("usb2")));
    EXPECT_EQ(m_log.count("Failed to set jounal mode"), 0);
}

TEST_F(ConnectionTest, HalfMadeFilesAreCompletedAtOpen)
{
    // The schema of a file made in one piece, and a file of it with one track.
    auto whole = open("whole");
    // Lists each schema object as "type name", sorted, so that two files compare equal whatever
    // order their objects were created in. The SQL text of the objects is not compared.
    const auto schemaOf = [](DatabaseConnectionSqlite& connection) {
        std::vector<std::string> names;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(
            connection.createStatement("SELECT type || ' ' || name FROM sqlite_master ORDER BY 1", statement),
            0);
        while (statement && statement->executeForNextResult() == error::Success) {
            std::string name;
            statement->readString(0, name);
            names.push_back(name);
        }
        return names;
    };
    const std::vector<std::string> reference = schemaOf(*whole);
    // Guards the comparisons below: an empty or tiny reference would match a file that was never
    // completed.
    ASSERT_GT(reference.size(), 20u);
    testsupport::insertTrackRow(*whole, "/kept.mp3");
    // Closed before its file is copied, so that the copies are taken from a finished file.
    whole.reset();
    const QString source = QString::fromStdString(folder("whole") + "/m.db");

    // What a creation killed part way (before it was one transaction) left behind.
    const struct
    {
        const char* name;
        const char* damage;
        bool keepsTrack;
    } cases[] = {
        {"empty file", nullptr, false},
        {"no Information row", "DELETE FROM Information; DROP TABLE ListParentList; DROP TABLE ChangeLog",
         true},
        {"last tables missing", "DROP TABLE ListParentList; DROP TABLE ChangeLog", true},
        {"indexes missing", "DROP INDEX index_Track_path; DROP INDEX index_MetaData_text", true},
    };
    int drive = 0;
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        const std::string name = "half" + std::to_string(++drive);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder(name))));
        const QString target = QString::fromStdString(folder(name) + "/m.db");
        // Cases with damage start from a copy of the complete file and take parts away. A null
        // damage stands for a file of zero bytes.
        if (damaged.damage) {
            ASSERT_TRUE(QFile::copy(source, target));
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(target.toUtf8().constData(), &raw), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(raw, damaged.damage, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
        } else {
            QFile empty(target);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        // The warning is counted per case, so lines from the cases before must not remain.
        m_log.clear();
        auto completed = open(name);
        EXPECT_EQ(schemaOf(*completed), reference);
        EXPECT_EQ(completed->uuid().size(), 36u);
        // The track inserted before the copy has to survive, which shows that missing parts were
        // added and the file was not built anew.
        EXPECT_EQ(scalar<long long>(*completed, "SELECT COUNT(*) FROM Track", ValueKind::LongLong),
                  damaged.keepsTrack ? 1 : 0)
            << "completed, not recreated";
        // An empty file counts as new and is filled without a warning; only a partly built schema
        // is reported.
        EXPECT_EQ(m_log.count("creation did not finish", LoggingObject::Warning), damaged.damage ? 1 : 0);
    }
}

TEST_F(ConnectionTest, RelatedReadsShareOneReadTransaction)
{
    auto connection = open("usb1");
    ASSERT_EQ(connection->executeWithValues("CREATE TABLE t (x)", {}), 0);
    // Asks SQLite which lock the connection holds on the main file. The levels are ordered, with
    // none below shared and shared below reserved; -1 would mean that the query gave no answer.
    const auto lockState = [&] {
        int state = -1;
        sqlite3_file_control(connection->handle(), "main", SQLITE_FCNTL_LOCKSTATE, &state);
        return state;
    };
    {
        ReadTransaction reads(*connection);
        // On its own this read would drop its shared lock as soon as the statement ended. The
        // surrounding transaction holds it, so no writer can commit between the two counts.
        EXPECT_EQ(scalar<int>(*connection, "SELECT COUNT(*) FROM t", ValueKind::Int), 0);
        EXPECT_EQ(lockState(), SQLITE_LOCK_SHARED) << "kept between the statements";
        EXPECT_EQ(scalar<int>(*connection, "SELECT COUNT(*) FROM t", ValueKind::Int), 0);
    }
    EXPECT_EQ(lockState(), SQLITE_LOCK_NONE);

    // Inside a write transaction it nests: it sees the writes and ends nothing.
    ASSERT_EQ(connection->beginTransaction(), 0);
    ASSERT_EQ(connection->executeWithValues("INSERT INTO t VALUES (1)", {}), 0);
    {
        ReadTransaction reads(*connection);
        EXPECT_EQ(scalar<int>(*connection, "SELECT COUNT(*) FROM t", ValueKind::Int), 1);
    }
    // The write lock is still held after the inner read transaction ended. The rollback that
    // follows succeeds and removes the row, so the outer transaction was not committed either.
    EXPECT_GE(lockState(), SQLITE_LOCK_RESERVED);
    EXPECT_EQ(connection->rollbackTransaction(), 0);
    EXPECT_EQ(scalar<int>(*connection, "SELECT COUNT(*) FROM t", ValueKind::Int), 0);
}

TEST_F(ConnectionTest, BusyHandlerBacksOff)
{
    // Collects the pauses instead of sleeping, so 600 calls take no real time.
    testsupport::SleepRecorder sleeps;
    for (int count = 0; count < 600; ++count)
        EXPECT_EQ(DatabaseConnectionSqlite::busyHandler(nullptr, count), count + 1);
    // Call number 600 gives up and does not pause, which is why 600 pauses are recorded and not
    // 601.
    EXPECT_EQ(DatabaseConnectionSqlite::busyHandler(nullptr, 600), 0);
    const auto pauses = sleeps.pauses();
    ASSERT_EQ(pauses.size(), 600u);
    EXPECT_EQ(pauses[0], 1);
    EXPECT_EQ(pauses[1], 1);
    EXPECT_EQ(pauses[50], 50);
    EXPECT_EQ(pauses[100], 100);
    EXPECT_EQ(pauses[599], 100);
    long long total = 0;
    for (long long pause : pauses)
        total += pause;
    // The pause equals the count, but at least 1 and at most 100: 1 for count 0, 5050 for counts 1
    // to 100, and 499 * 100 = 49900 for counts 101 to 599, together 54951.
    EXPECT_EQ(total, 54951);
}

TEST_F(ConnectionTest, StatementCacheAndExpressions)
{
    auto connection = open("usb1");
    EXPECT_EQ(connection->cachedStatement("Owner", 7), nullptr);
    std::shared_ptr<StatementInterface> statement;
    ASSERT_EQ(connection->createStatement("SELECT 1", statement), 0);
    // An entry is found only under the same owner and number; number 8 of the same owner stays
    // empty.
    connection->storeCachedStatement("Owner", 7, statement);
    EXPECT_EQ(connection->cachedStatement("Owner", 7), statement);
    EXPECT_EQ(connection->cachedStatement("Owner", 8), nullptr);

    EXPECT_EQ(connection->dateExpression("t"),
              "strftime(\"%d/%m/%Y\", datetime(t, \"unixepoch\", \"localtime\"))");
    // The begin and end parts wrap whatever column text is put between them, and both date forms
    // share the same end.
    EXPECT_EQ(connection->compactDateExpressionBegin() + "c" + connection->dateExpressionEnd(),
              "strftime(\"%Y%m%d\", datetime(c, \"unixepoch\", \"localtime\"))");
    EXPECT_EQ(connection->concatenationExpression({}, true), "");
    // The flag puts double quotes around each name; without it the names are joined as they are.
    EXPECT_EQ(connection->concatenationExpression({"a"}, true), "\"a\"");
    EXPECT_EQ(connection->concatenationExpression({"a", "b", "c"}, false), "a || b || c");
    EXPECT_EQ(connection->sharedConnection(), nullptr) << "owned by a unique pointer";

    const char* zone = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = zone ? zone : "";
    // The formatted text is in local time, so the zone is fixed to UTC to make second 0 come out
    // as midnight. tzset makes the C library read the variable again.
    setenv("TZ", "UTC", 1);
    tzset();
    std::string text;
    EXPECT_EQ(connection->formatDateTime(0, text), 0);
    EXPECT_EQ(text, "01/01/1970 00:00");
    // Puts the zone back for later tests in this process, and removes the variable if there was
    // none before.
    zone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST_F(ConnectionTest, VersionWithoutInformationRow)
{
    // Steps that succeed without doing anything, so the open works but the Information table never
    // exists. The version then reads as -1 in all parts, and writing one fails.
    setSchemaSteps(0, std::vector<SchemaStep>(23, [](DatabaseConnectionInterface&) { return 0; }));
    auto connection = open("usb1");
    m_log.clear();
    EXPECT_EQ(connection->databaseVersion(), (DatabaseVersion{-1, -1, -1}));
    EXPECT_EQ(m_log.count("Failed to retrieve database version from database:", LoggingObject::Warning), 1);
    EXPECT_NE(connection->setDatabaseVersion({1, 2, 3}), 0);
}

TEST_F(ConnectionTest, TableBuilder)
{
    using testsupport::TestColumn;
    // Three column shapes: a generated key with an index, a plain column with a default, and a
    // reference column, which is left out of the CREATE TABLE text.
    TestColumn id("T", "id"), count("T", "n"), hidden("T", "category");
    id.primaryKey = true;
    id.keyPending = true;
    id.constraint = "PRIMARY KEY AUTOINCREMENT";
    id.indexed = true;
    count.defaultText = "0";
    hidden.reference = true;
    auto connection = open("usb1");
    EXPECT_EQ(connection->createTableStatement("T", {&id, &count, &hidden}),
              "CREATE TABLE T ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [n] INTEGER DEFAULT 0)");
    EXPECT_EQ(connection->createTable("T", {&id, &count, &hidden}), 0);
    EXPECT_TRUE(connection->triggerExists("nothing") == false);
    EXPECT_TRUE(connection->tableExists("T"));
    EXPECT_TRUE(connection->tableOrViewExists("T"));
    EXPECT_TRUE(connection->tableOrViewExists("Playlist"));
    EXPECT_FALSE(connection->tableExists("Playlist"));
    // An indexed column gets its index along with the table, named index_ plus table and column.
    EXPECT_EQ(scalar<int>(*connection, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'index_T_id'",
                          ValueKind::Int),
              1);

    TestColumn listId("E", "listId"), listType("E", "listType"), a("E", "a"), b("E", "b");
    // Two key columns make a composite key. It is written once after the columns instead of on
    // each of them, and the foreign key text that both carry also appears only once.
    listId.primaryKey = listType.primaryKey = true;
    listId.foreignKey = listType.foreignKey = true;
    listId.tuple = listType.tuple = {{"listId", "id"}, {"listType", "type"}};
    listId.constraint = listType.constraint =
        "FOREIGN KEY ( [listId], [listType] ) REFERENCES L ( [id], [type] ) ON DELETE CASCADE";
    // Columns that name the same group share one constraint, here G over a and b.
    a.uniqueGroups = b.uniqueGroups = {"G"};
    EXPECT_EQ(connection->createTableStatement("E", {&listId, &listType, &a, &b}),
              "CREATE TABLE E ( [listId] INTEGER, [listType] INTEGER, [a] INTEGER, [b] INTEGER, PRIMARY KEY "
              "( [listId], "
              "[listType] ) , CONSTRAINT G UNIQUE ([a],[b]), FOREIGN KEY ( [listId], [listType] ) REFERENCES "
              "L ( [id], "
              "[type] ) ON DELETE CASCADE)");
    // Table E does not exist yet, so this succeeds only because neither column asks for an index.
    EXPECT_EQ(connection->createIndexes({&a, &b}), 0);
    EXPECT_EQ(connection->createTable("E", {&listId, &listType, &a, &b}), 0);

    TestColumn added("E", "Added"), lower("E", "added");
    EXPECT_EQ(connection->addColumn("E", added), 0);
    EXPECT_TRUE(connection->columnExists("E", added));
    EXPECT_FALSE(connection->columnExists("E", lower)) << "names compare case-sensitively";
}

TEST_F(ConnectionTest, TransactionsKeepTheirState)
{
    auto connection = open("usb1");
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_EQ(connection->beginTransaction(), 0);
    EXPECT_TRUE(connection->isInTransaction());
    // SQLite refuses a BEGIN inside a transaction. The refusal must not reset the flag, since the
    // first transaction is still open.
    EXPECT_NE(connection->beginTransaction(), 0) << "no nested BEGIN";
    EXPECT_TRUE(connection->isInTransaction());
    EXPECT_EQ(connection->endTransaction(), 0);
    EXPECT_FALSE(connection->isInTransaction());
    // There is nothing to end here, and the failed call must not leave the flag set.
    EXPECT_NE(connection->endTransaction(), 0);
    EXPECT_FALSE(connection->isInTransaction());

    // Created outside the transaction, so the rollback takes back only the row and the table can
    // still be counted.
    ASSERT_EQ(connection->executeWithValues("CREATE TABLE t (x)", {}), 0);
    ASSERT_EQ(connection->beginTransaction(), 0);
    ASSERT_EQ(connection->executeWithValues("INSERT INTO t VALUES (1)", {}), 0);
    ASSERT_EQ(connection->rollbackTransaction(), 0);
    EXPECT_EQ(scalar<int>(*connection, "SELECT COUNT(*) FROM t", ValueKind::Int), 0);
    EXPECT_EQ(connection->clear(), 0);
}

TEST_F(ConnectionTest, MaintenanceAndContentDeletion)
{
    // A reduced performance file: the first step makes a table with just an id, the next two
    // supply Information, and the last two only fill up the five places.
    setSchemaSteps(
        1, {[](DatabaseConnectionInterface& connection) {
                return connection.executeWithValues("CREATE TABLE PerformanceData (id INTEGER)", {});
            },
            &Information::createTableWhenMissing, &Information::ensureInformationRow,
            [](DatabaseConnectionInterface&) { return 0; }, [](DatabaseConnectionInterface&) { return 0; }});
    auto performance = open("usb1", 1, "p.db");
    ASSERT_EQ(performance->executeWithValues("INSERT INTO PerformanceData VALUES (1), (2)", {}), 0);
    EXPECT_EQ(performance->vacuumIfModified(), 0);
    EXPECT_EQ(performance->deleteAllContent(), 0);
    int changes = 0;
    // Counts the rows that the content deletion removed, the two inserted above.
    EXPECT_EQ(performance->changes(changes), 0);
    EXPECT_EQ(changes, 2);
    // Called once after the deletion and once with nothing changed since; both must report
    // success.
    EXPECT_EQ(performance->vacuumIfModified(), 0);
    EXPECT_EQ(performance->vacuumIfModified(), 0);

    auto main = open("usb1");
    const long long track = testsupport::insertTrackRow(*main, "/a.mp3");
    // The row takes its id from the track inserted just before, because MetaData rows belong to a
    // track.
    ASSERT_EQ(main->executeWithValues("INSERT INTO MetaData (id, type, text) VALUES (?, 1, 'A')", {track}),
              0);
    ASSERT_EQ(
        main->executeWithValues("INSERT INTO List (id, type, title, path) VALUES (1, 2, 'H', 'H;')", {}), 0);
    EXPECT_EQ(main->deleteAllContent(), 0);
    // Deleting the highest track leaves the id placeholder (no path) behind.
    EXPECT_EQ(testsupport::scalar<long long>(
                  *main, "SELECT (SELECT COUNT(*) FROM Track WHERE path NOT NULL) + (SELECT "
                         "COUNT(*) FROM MetaData) + (SELECT COUNT(*) FROM List)"),
              0);
    EXPECT_EQ(main->checkIntegrity(), 0);
}

TEST_F(ConnectionTest, DamagedFileFailsIntegrityCheck)
{
    auto connection = open("usb1");
    ASSERT_EQ(connection->executeWithValues("CREATE TABLE t (x TEXT)", {}), 0);
    ASSERT_EQ(connection->executeWithValues("CREATE INDEX tx ON t (x)", {}), 0);
    // Fills the index with 400 entries of 100 characters each, so that its root page has cells to
    // damage.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(
            connection->executeWithValues("INSERT INTO t VALUES (?)", {std::string(100, char('a' + i % 26))}),
            0);
    const int pageSize = scalar<int>(*connection, "PRAGMA page_size", ValueKind::Int);
    // Looked up while the file is still intact, since the position to damage is worked out from
    // it.
    const int rootPage =
        scalar<int>(*connection, "SELECT rootpage FROM sqlite_master WHERE name = 'tx'", ValueKind::Int);
    // Closed before the file is changed, so that the next connection has to read the damaged page
    // from disk.
    connection.reset();

    // Scramble the cells of the index's root page behind SQLite's back.
    QFile file(QString::fromStdString(folder("usb1") + "/m.db"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Page numbers start at 1, so page N begins at (N - 1) * pageSize. With a page size of 4096
    // and root page 5 this seeks to 4 * 4096 + 200 = 16584. The write then covers bytes 200 to
    // 3995 of that page and leaves the next page alone.
    ASSERT_TRUE(file.seek(qint64(rootPage - 1) * pageSize + 200));
    file.write(QByteArray(pageSize - 300, '\x5a'));
    file.close();

    // Opening still works, because it does not depend on the index tx. Only the integrity check
    // walks through it.
    auto reopened = open("usb1");
    m_log.clear();
    EXPECT_EQ(reopened->checkIntegrity(), error::IntegrityCheckFailed);
    EXPECT_EQ(m_log.count("failed integrity check", LoggingObject::Critical), 1);
}

TEST_F(ConnectionTest, TwoWritersThroughTheFileLayerLoseNothing)
{
    auto database = makeDatabase("usb1");
    {
        // The block closes this connection before the two writers start.
        auto setup = open("usb1");
        ASSERT_EQ(setup->executeWithValues("CREATE TABLE t (writer INTEGER, n INTEGER)", {}), 0);
    }
    constexpr int kRows = 300;
    const auto write = [&](int writer) {
        // Each writer opens its own connection in its own thread, so the two meet only through the
        // locks on the file.
        auto connection = DatabaseConnectionSqlite::createDatabaseConnection(
            m_log.logger(), *database, folder("usb1") + "/m.db", 0, 1, false);
        int failures = 0;
        for (int n = 0; n < kRows; ++n) {
            // Without a transaction the row is skipped and counted as a failure, so a lock wait
            // that gives up shows in the result.
            if (connection->beginTransaction() != 0) {
                ++failures;
                continue;
            }
            if (connection->executeWithValues("INSERT INTO t VALUES (?, ?)", {writer, n}) != 0)
                ++failures;
            if (connection->endTransaction() != 0)
                ++failures;
        }
        return failures;
    };
    auto first = std::async(std::launch::async, write, 1);
    auto second = std::async(std::launch::async, write, 2);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);

    auto check = open("usb1");
    EXPECT_EQ(scalar<int>(*check, "SELECT COUNT(*) FROM t", ValueKind::Int), 2 * kRows);
    // Writer 1 gives 1000 to 1299 and writer 2 gives 2000 to 2299. The ranges cannot overlap while
    // kRows is at most 1000, so 600 distinct values mean that no row was lost or written twice.
    EXPECT_EQ(scalar<int>(*check, "SELECT COUNT(DISTINCT writer * 1000 + n) FROM t", ValueKind::Int),
              2 * kRows);
    EXPECT_EQ(scalar<std::string>(*check, "PRAGMA integrity_check", ValueKind::String), "ok");
}

TEST_F(ConnectionTest, ConnectionOpenedWhileAnotherWritesIsFullyConfigured)
{
    auto writer = open("usb1");
    ASSERT_EQ(writer->executeWithValues("CREATE TABLE t (x INTEGER)", {}), 0);
    // In this journal mode an exclusive transaction keeps other connections from reading as well,
    // so the second open meets the lock as soon as it reads the file.
    ASSERT_EQ(writer->executeWithValues("BEGIN EXCLUSIVE", {}), 0);
    ASSERT_EQ(writer->executeWithValues("INSERT INTO t VALUES (1)", {}), 0);

    // The writer commits at the 25th pause of the waiting side: later than a prepare's
    // own 20 attempts would have given up, so only the busy handler gets that far.
    int pauses = 0;
    // Stays -1 if the commit never ran, which tells that apart from a commit that returned 0.
    int committed = -1;
    // The commit runs inside the waiting side's own pause, on the same thread. The moment of
    // release is therefore fixed and does not depend on timing.
    setSleepFunction([&](std::chrono::nanoseconds) {
        if (++pauses == 25)
            committed = writer->executeWithValues("COMMIT", {});
    });
    // The sleep function refers to local variables, so it has to be removed even when an ASSERT
    // leaves the test early. Declared after them, this object is destroyed before they are.
    struct RestoreSleep
    {
        ~RestoreSleep() { setSleepFunction({}); }
    } restore;

    auto opened = open("usb1");
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(m_log.count("Got BUSY result from prepare"), 0);
    // The settings are checked one by one, because a setting refused while the file was locked
    // could otherwise go unnoticed.
    EXPECT_EQ(scalar<std::string>(*opened, "PRAGMA journal_mode", ValueKind::String), "persist");
    EXPECT_EQ(scalar<int>(*opened, "PRAGMA foreign_keys", ValueKind::Int), 1);
    std::shared_ptr<StatementInterface> regexp;
    // Preparing is enough: SQLite rejects the statement at that point if no REGEXP function is
    // registered.
    EXPECT_EQ(opened->createStatement("SELECT 'abc' REGEXP 'a.c'", regexp), 0) << "REGEXP is missing";
    EXPECT_EQ(opened->uuid(), writer->uuid());

    // It waits for the next writer too, instead of failing its transaction at once.
    ASSERT_EQ(writer->executeWithValues("BEGIN EXCLUSIVE", {}), 0);
    // The commit fires only when the counter is exactly 25, so it has to start from 0 again.
    pauses = 0;
    committed = -1;
    EXPECT_EQ(opened->beginTransaction(), 0);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(opened->executeWithValues("INSERT INTO t VALUES (2)", {}), 0);
    EXPECT_EQ(opened->endTransaction(), 0);
    // One row from the writer's first transaction and one from the opened connection; the writer's
    // second transaction added none.
    EXPECT_EQ(scalar<int>(*writer, "SELECT COUNT(*) FROM t", ValueKind::Int), 2);
}

TEST_F(ConnectionTest, InterruptDuringIntegrityChecks)
{
    auto connection = open("usb1");
    std::atomic<bool> done{false};
    // SQLite allows an interrupt from another thread as long as the connection stays open, which
    // holds here because the loop is joined before the connection is destroyed.
    auto interrupter = std::async(std::launch::async, [&] {
        int calls = 0;
        while (!done) {
            connection->interrupt();
            ++calls;
        }
        return calls;
    });
    // Interrupts land at random moments, so only the set of distinct results is kept, not their
    // order or number.
    std::set<int> results;
    for (int i = 0; i < 50; ++i)
        results.insert(connection->checkIntegrity());
    // Must come before get(), which waits for the loop to end.
    done = true;
    EXPECT_GT(interrupter.get(), 0);
    // A check may be missed by the interrupt, or be stopped while preparing or while stepping.
    // IntegrityCheckFailed is not accepted, since an interrupted check must not be reported as a
    // damaged file.
    for (int result : results)
        EXPECT_TRUE(result == 0 || result == error::StatementCreationFailed || result == error::StepFailed)
            << result;
}
