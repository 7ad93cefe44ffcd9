/*
 * Tests how connections are lent, shared and closed, from the single pool up to connections that
 * span several databases. A pool lends a connection as a unique pointer and takes it back with
 * putBack, and a handle does both in its lifetime. A database hands out such handles and, within a
 * thread scope or a transaction, gives the same one again. The multiple connection attaches
 * several databases to one SQLite connection and follows the set kept by its pool. Many tests keep
 * a raw pointer only to compare it later, after ownership has moved on.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/ConnectionPool.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <future>
#include <thread>

using namespace librarian;

namespace {

class PoolTest : public testsupport::LibraryTest
{
protected:
    bool fileExists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }
};

} // namespace

// The pool works as a stack, so the connection used last is the first to be lent again.
TEST_F(PoolTest, GivenBackConnectionIsHandedOutNext)
{
    auto database = makeDatabase("usb1");
    auto pool = database->mainPool();
    auto first = pool->acquire();
    auto second = pool->acquire();
    ASSERT_TRUE(first && second);
    DatabaseConnectionInterface* given = second.get();
    pool->putBack(second);
    // putBack takes ownership and leaves the caller's pointer empty.
    EXPECT_EQ(second, nullptr);
    pool->putBack(first);
    auto next = pool->acquire();
    // "second" went back before "first", so "first" lies on top.
    EXPECT_NE(next.get(), given) << "last in, first out";
    pool->putBack(next);
    EXPECT_EQ(pool->idleCount(), 2u);

    // Through handles.
    DatabaseConnectionInterface* held;
    {
        // The handle takes a connection when built and gives it back when the block ends. That
        // puts it on top, so the next handle must get the same one.
        UniqueDatabaseConnection handle(m_log.logger(), pool);
        held = &handle.pooled();
        EXPECT_EQ(handle.path(), folder("usb1") + "/m.db");
        EXPECT_EQ(handle.databaseVersion(), held->databaseVersion());
        EXPECT_EQ(handle.sharedConnection(), nullptr);
    }
    UniqueDatabaseConnection again(m_log.logger(), pool);
    EXPECT_EQ(&again.pooled(), held);
}

// A closed connection is refused by the pool and stays with the caller, but it no longer counts as
// lent.
TEST_F(PoolTest, ClosedConnectionIsNotReused)
{
    auto database = makeDatabase("usb1");
    auto pool = database->mainPool();
    auto connection = pool->acquire();
    DatabaseConnectionInterface* closed = connection.get();
    connection->releaseDatabaseConnection();
    pool->putBack(connection);
    ASSERT_NE(connection, nullptr) << "the caller keeps and destroys it";
    connection.reset();
    auto fresh = pool->acquire();
    EXPECT_FALSE(fresh->isClosed());
    // The count went from 1 to 0 when the closed connection was refused, and the new one makes it
    // 1 again. Without that step down, closed connections would slowly use up the bound.
    EXPECT_EQ(pool->lentCount(), 1u);
    (void)closed;

    std::unique_ptr<DatabaseConnectionInterface> none;
    m_log.clear();
    // Giving back nothing leaves only a log line.
    pool->putBack(none);
    EXPECT_EQ(m_log.count("Null database connection returned to the connection pool"), 1);
    pool->putBack(fresh);
}

// With kBound connections out, the next acquire must wait, and a give-back must wake it with that
// very connection.
TEST_F(PoolTest, FullPoolBlocksUntilOneComesBack)
{
    auto database = makeDatabase("usb1");
    auto pool = database->mainPool();
    std::vector<std::unique_ptr<DatabaseConnectionInterface>> lent;
    for (std::size_t i = 0; i < DatabaseConnectionPool::kBound; ++i) {
        lent.push_back(pool->acquire());
        ASSERT_NE(lent.back(), nullptr);
    }
    // Shows that the thread is running, so the short wait below measures a blocked acquire and not
    // a slow start.
    std::atomic<bool> started{false};
    auto waiter = std::async(std::launch::async, [&] {
        started = true;
        return pool->acquire();
    });
    ASSERT_TRUE(qm25test::waitUntil([&] { return started.load(); }, std::chrono::seconds(20)));
    // A timeout is the wanted result here: after 50 ms the thread is still waiting.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    DatabaseConnectionInterface* returned = lent.back().get();
    pool->putBack(lent.back());
    // putBack has emptied the last pointer, and it is removed so that the loop at the end does not
    // give back a null.
    lent.pop_back();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto received = waiter.get();
    EXPECT_EQ(received.get(), returned);
    pool->putBack(received);
    for (auto& connection : lent)
        pool->putBack(connection);
}

TEST_F(PoolTest, SixteenThreadsLoseNoWakeUp)
{
    auto database = makeDatabase("usb1");
    auto pool = database->mainPool();
    // Only four free places for sixteen threads: most takes wait for a give-back.
    std::vector<std::unique_ptr<DatabaseConnectionInterface>> held;
    // Keeps all but four places taken for the whole run.
    for (std::size_t i = 0; i + 4 < DatabaseConnectionPool::kBound; ++i)
        held.push_back(pool->acquire());
    std::vector<std::future<int>> workers;
    for (int t = 0; t < 16; ++t) {
        workers.push_back(std::async(std::launch::async, [&] {
            int done = 0;
            for (int i = 0; i < 50; ++i) {
                // Each round takes a connection and gives it back at the end of the loop body,
                // which makes 16 * 50 = 800 takes through four places.
                UniqueDatabaseConnection handle(m_log.logger(), pool);
                done += handle.clear() == 0 ? 1 : 0;
            }
            return done;
        }));
    }
    for (auto& worker : workers) {
        // A lost wake-up would leave a thread waiting forever; the time limit turns that into a
        // failed assertion.
        ASSERT_EQ(worker.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(worker.get(), 50);
    }
    // The bound is tested before each creation, not reserved: takers that pass it at
    // once may each add one.
    EXPECT_LE(pool->idleCount() + pool->lentCount(), DatabaseConnectionPool::kBound + 16);
    for (auto& connection : held)
        pool->putBack(connection);
}

// There are two kinds of failure. An unknown database type throws from acquire, while a connection
// that can't be opened is logged and comes back as null.
TEST_F(PoolTest, CreationFailures)
{
    auto unknown = makeDatabase("usb1", 128);
    try {
        unknown->mainPool()->acquire();
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::UnsupportedDatabaseType);
        EXPECT_STREQ(e.what(), "Unsupported database type");
    }
    EXPECT_THROW(UniqueDatabaseConnection(m_log.logger(), unknown->mainPool()), exception);

    // A plain file takes the place of the drive's folder, so the directories below it can't be
    // made.
    QFile blocker(QString::fromStdString(media("usb2")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto blocked = makeDatabase("usb2");
    EXPECT_EQ(blocked->mainPool()->acquire(), nullptr);
    EXPECT_EQ(
        m_log.count("Failed to create database connection. Exception (109): Unable to create directory: "),
        1);
    try {
        // A handle may not be empty, so it turns the null from the pool into an exception with its
        // own code.
        UniqueDatabaseConnection handle(m_log.logger(), blocked->mainPool());
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::NoUniqueConnection);
        EXPECT_STREQ(e.what(), "Unable to create unique database connection");
    }
    // The database's own accessor reports the same failure as null, so its callers have to check
    // the result.
    EXPECT_EQ(blocked->connection(), nullptr);
    EXPECT_THROW(UniqueDatabaseConnection(m_log.logger(), nullptr), exception);
}

// A handle must stay usable after its pool is gone, and then has to destroy the connection because
// there is nowhere to give it back.
TEST_F(PoolTest, HandleOutlivesItsPool)
{
    auto database = makeDatabase("usb1");
    // The pool is built by hand so that the test can drop it. It gets a raw pointer to the
    // database, which is declared first and so outlives it.
    auto pool = std::make_shared<DatabaseConnectionPool>(m_log.logger(), "", 1, database.get(), 0);
    auto handle = std::make_unique<UniqueDatabaseConnection>(m_log.logger(), pool);
    pool.reset();
    EXPECT_FALSE(handle->isClosed());
    handle.reset(); // destroys the connection itself
    SUCCEED();
}

// Making a database object creates no library files by itself; a file appears when its first
// connection is taken.
TEST_F(PoolTest, FactoryMakesNoFiles)
{
    // With creation switched off, a library that isn't there gives null, and not even its folder
    // is made.
    EXPECT_EQ(Database::create(m_log.logger(), folder("none"), m_librarian, false, 1), nullptr);
    EXPECT_FALSE(fileExists(media("none")));

    auto database = makeDatabase("usb1");
    EXPECT_FALSE(fileExists(folder("usb1") + "/m.db"));
    EXPECT_NE(database->connection(), nullptr);
    EXPECT_TRUE(fileExists(folder("usb1") + "/m.db"));
    // The connection above was for the main file, so the performance data file does not exist yet.
    EXPECT_FALSE(fileExists(folder("usb1") + "/p.db"));
    // Now that the main file is there, the library opens with creation switched off.
    EXPECT_NE(Database::create(m_log.logger(), folder("usb1"), m_librarian, false, 8), nullptr);

    auto memory = Database::create(m_log.logger(), ":memory:", m_librarian, true, 1);
    EXPECT_EQ(memory->path(), "memory");
    EXPECT_FALSE(fileExists("memory"));

    struct Case
    {
        std::string folder;
        std::string libraryFolder;
    };
    // The library folder ends at the first "Halcyon Library" in the path, even when the name comes
    // again further down. A path without it is used whole.
    for (const Case& c :
         {Case{"/a/Halcyon Library/sub", "/a/Halcyon Library"},
          Case{"/a/Halcyon Library/b/Halcyon Library", "/a/Halcyon Library"}, Case{"/a/b", "/a/b"}})
        EXPECT_EQ(Database::create(m_log.logger(), c.folder, m_librarian, true, 1)->libraryFolder(),
                  c.libraryFolder);

    QDir().mkpath(QString::fromStdString(folder("usb2")));
    for (const char* name : {"/fsm.db", "/fsp.db"}) {
        QFile file(QString::fromStdString(folder("usb2") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Building the object is enough to remove the two leftover files; no connection is taken.
    makeDatabase("usb2", 2);
    EXPECT_FALSE(fileExists(folder("usb2") + "/fsm.db"));
    EXPECT_FALSE(fileExists(folder("usb2") + "/fsp.db"));
}

// Universal ids come from one sequence shared by the databases of a librarian. Track 10 gets 1 in
// the first and 2 in the second, and asking again gives the same id.
TEST_F(PoolTest, IdsAndThreadConnections)
{
    auto first = makeDatabase("usb1");
    auto second = makeDatabase("usb2");
    EXPECT_EQ(first->universalTrackId(10), 1);
    EXPECT_EQ(first->universalTrackId(10), 1);
    EXPECT_EQ(second->universalTrackId(10), 2);
    EXPECT_EQ(first->localTrackId(1), 10);
    // Id 2 belongs to the other database, so this one answers -1.
    EXPECT_EQ(first->localTrackId(2), -1);
    // A list is known by its id and its type together, so list 5 of two types has two universal
    // ids.
    EXPECT_NE(first->universalListId(5, 1), first->universalListId(5, 2));
    EXPECT_EQ(first->localListId(99), (std::pair<long long, int>(-1, 0)));

    // Both handles live until the comparison is done, so without a scope they are two different
    // connections.
    EXPECT_NE(first->connection(), first->connection());
    {
        // Registers one connection for this thread, and further calls get it until the scope ends.
        Database::ThreadConnectionScope scope(first);
        auto registered = first->connection();
        EXPECT_EQ(first->connection(), registered);
        {
            Database::ThreadConnectionScope nested(first);
        }
        EXPECT_EQ(first->connection(), registered) << "a nested scope leaves the outer one";
    }
    EXPECT_NE(first->connection(), first->connection());
}

// A transaction that ends without a commit takes back its rows and its notifications alike. After
// a commit the notifications go out in the order they were posted.
TEST_F(PoolTest, TransactionRollsBackAndDefersNotifications)
{
    auto database = makeDatabase("usb1");
    ASSERT_EQ(database->connection()->executeWithValues("CREATE TABLE t (x)", {}), 0);
    struct Observer : vey::Notifier::Observer
    {
        std::vector<int> types;
        void onCount(const ListNotification::TrackCountChanged& n)
        {
            types.push_back(std::get<ListNotification::ListByPath>(n.designation).type);
        }
        // The observer is destroyed before the notifier of the fixture, so it has to sign off
        // first or the notifier would keep a dangling pointer.
        ~Observer() override { unsubscribeAll(); }
    } observer;
    m_librarian->notifier()->subscribe<ListNotification::TrackCountChanged>(&observer, &Observer::onCount);

    {
        Database::Transaction transaction(database);
        // This call gets the connection of the running transaction. A second connection would
        // write outside it, and the rollback would miss the row.
        ASSERT_EQ(database->connection()->executeWithValues("INSERT INTO t VALUES (1)", {}), 0);
        EXPECT_TRUE(database->connection()->isInTransaction());
        // The key ties the event to the transaction, which holds it back until the outcome is
        // known.
        m_librarian->postListEvent({"A"}, 4, transaction.notificationKey(), false);
    }
    EXPECT_TRUE(observer.types.empty()) << "dropped with the rollback";
    {
        std::shared_ptr<StatementInterface> count;
        auto connection = database->connection();
        ASSERT_EQ(connection->createStatement("SELECT COUNT(*) FROM t", count), 0);
        ASSERT_EQ(count->executeForNextResult(), 0);
        // Starts at -1, so that a read that fails is not taken for zero rows.
        int rows = -1;
        count->readInt(0, rows);
        EXPECT_EQ(rows, 0);
        EXPECT_FALSE(connection->isInTransaction());
    }

    {
        Database::Transaction transaction(database);
        m_librarian->postListEvent({"A"}, 1, transaction.notificationKey(), false);
        m_librarian->postListEvent({"A"}, 2, transaction.notificationKey(), false);
        EXPECT_TRUE(observer.types.empty());
        transaction.commit();
        // Checked inside the block, because commit itself sends the events and not the end of the
        // transaction object.
        EXPECT_EQ(observer.types, (std::vector<int>{1, 2}));
    }
}

// A commit that SQLite refuses must leave neither of the two files in an open transaction.
TEST_F(PoolTest, FailedCommitRollsBackEveryConnection)
{
    auto database = makeDatabase("usb1");
    ASSERT_EQ(database->connection()->executeWithValues("CREATE TABLE parent (id INTEGER PRIMARY KEY)", {}),
              0);
    // The deferred foreign key is checked at COMMIT. The row with parent 5 goes in without an
    // error, and the failure comes exactly where the test needs it.
    ASSERT_EQ(database->connection()->executeWithValues(
                  "CREATE TABLE child (p INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)", {}),
              0);
    try {
        Database::Transaction transaction(database);
        ASSERT_EQ(database->connection()->executeWithValues("INSERT INTO child VALUES (5)", {}), 0);
        transaction.commit();
        FAIL();
    } catch (const exception& e) {
        EXPECT_STREQ(e.what(), "Commit failed, changes have been rolled back");
    }
    // No connection went back to its pool inside a transaction.
    auto main = database->connection();
    auto performance = database->performanceDataConnection();
    EXPECT_FALSE(main->isInTransaction());
    // SQLite can't begin a transaction inside another, so a successful begin shows that the
    // connection came back clear of one.
    EXPECT_EQ(main->beginTransaction(), 0);
    EXPECT_EQ(main->endTransaction(), 0);
    EXPECT_EQ(performance->beginTransaction(), 0);
    EXPECT_EQ(performance->endTransaction(), 0);
}

// The database attached first is the main schema and has no name; later ones are called db1, db2
// and so on. Indexes close up after a detach, but the names keep their numbers.
TEST_F(PoolTest, SchemaNamesAndDetaching)
{
    // Records the pauses between attempts, so the test can check them at the end.
    testsupport::SleepRecorder sleeps;
    std::vector<std::shared_ptr<Database>> databases;
    for (const char* drive : {"a", "b", "c", "d"})
        databases.push_back(makeDatabase(drive));
    MultipleDatabaseConnectionSqlite multi(m_log.logger(), "", 0);
    EXPECT_TRUE(multi.isClosed());
    for (int i = 0; i < 3; ++i)
        multi.attachDatabase(databases[static_cast<std::size_t>(i)]);
    EXPECT_EQ(multi.schemaName(0), "");
    EXPECT_EQ(multi.schemaName(1), "db1");
    EXPECT_EQ(multi.schemaName(2), "db2");
    // An index past the end also gives an empty name, so the name alone does not tell it from the
    // main schema.
    EXPECT_EQ(multi.schemaName(3), "");
    EXPECT_EQ(multi.detachDatabase(databases[1]), 0);
    multi.attachDatabase(databases[3]);
    EXPECT_EQ(multi.attachedDatabaseCount(), 3);
    // After db1 is gone the order is a, c, d. The new one sits at index 2 but is named db3, since
    // used numbers are not given out again.
    EXPECT_EQ(multi.schemaName(2), "db3");
    EXPECT_EQ(multi.attachedDatabase(2), databases[3]);

    try {
        multi.attachDatabase(databases[3]);
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::AlreadyAttached);
    }
    // With 1 as the second argument the same database may be attached once more, under a name of
    // its own; 2 is refused below.
    multi.attachDatabase(databases[3], 1);
    EXPECT_EQ(multi.schemaName(3), "db4");
    EXPECT_THROW(multi.attachDatabase(nullptr), exception);
    EXPECT_THROW(multi.attachDatabase(databases[0], 2), exception);

    // One statement reads every attached file.
    std::shared_ptr<StatementInterface> statement;
    ASSERT_EQ(
        multi.createStatement(
            "SELECT (SELECT COUNT(*) FROM Information) + (SELECT COUNT(*) FROM db3.Information)", statement),
        0);
    ASSERT_EQ(statement->executeForNextResult(), 0);
    int rows = 0;
    statement->readInt(0, rows);
    // The main schema and db3 each have one row in Information, so the sum is 2.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(multi.connections(1).size(), 4u) << "both files of the last one";

    // A DETACH that keeps failing is tried ten times.
    ASSERT_EQ(multi.primaryConnection()->executeWithValues("DETACH DATABASE db2", {}), 0);
    m_log.clear();
    sleeps.clear();
    // db2 was detached behind the object's back just above, so every DETACH it sends now fails.
    EXPECT_EQ(multi.detachDatabase(databases[2]), error::StepFailed);
    for (int left = 9; left >= 0; --left)
        EXPECT_EQ(m_log.count("Failed detaching database trying another " + std::to_string(left) + " times"),
                  1);
    // Ten attempts with 100 after each one, the last included.
    EXPECT_EQ(sleeps.pauses(), std::vector<long long>(10, 100));
}

// The multiple connection does not keep its databases alive. One that was destroyed stays in the
// list until the next detach clears it out.
TEST_F(PoolTest, DeadAndMainSchemaDatabases)
{
    testsupport::SleepRecorder sleeps;
    auto first = makeDatabase("a");
    auto second = makeDatabase("b");
    auto third = makeDatabase("c");
    MultipleDatabaseConnectionSqlite multi(m_log.logger(), "", 0);
    multi.attachDatabase(first);
    multi.attachDatabase(second);
    multi.attachDatabase(third);
    second.reset();
    // Null names no database, but the call still removes the dead entry, and the third database
    // moves up to index 1.
    EXPECT_EQ(multi.detachDatabase(nullptr), 0);
    EXPECT_EQ(multi.attachedDatabaseCount(), 2);
    EXPECT_EQ(multi.attachedDatabase(1), third);

    // The main schema cannot be detached: the connection closes instead.
    EXPECT_EQ(multi.detachDatabase(first), 0);
    EXPECT_TRUE(multi.isClosed());
    EXPECT_EQ(multi.attachedDatabaseCount(), 0);
    // Closing takes the place of DETACH, so there were no failed attempts to log.
    EXPECT_EQ(m_log.count("Failed detaching database"), 0);
}

// An apostrophe would end a quoted SQL string early. The plain database goes first, so that the
// quoted path is the one attached to an open connection.
TEST_F(PoolTest, QuotesInPaths)
{
    auto quoted = Database::create(m_log.logger(), media("it's") + "/Halcyon Library", m_librarian, true, 1);
    auto plain = makeDatabase("plain");
    MultipleDatabaseConnectionSqlite multi(m_log.logger(), "", 0);
    multi.attachDatabase(plain);
    multi.attachDatabase(quoted);
    EXPECT_EQ(multi.attachedDatabase(1), quoted);
    EXPECT_EQ(multi.checkStatement("SELECT uuid FROM db1.Information"), 0);
}

// Changing the set does not touch a connection at once. It catches up when it is taken from the
// pool or given back, so a lent one is not changed while in use.
TEST_F(PoolTest, MultiplePoolFollowsItsDatabaseSet)
{
    auto pool = m_librarian->multipleDatabaseConnectionPool();
    EXPECT_EQ(m_librarian->multipleDatabaseConnection(), nullptr) << "no connection type yet";
    auto first = makeDatabase("a");
    auto second = makeDatabase("b");
    ASSERT_EQ(pool->addDatabase(first), 0);
    EXPECT_EQ(pool->addDatabase(first), error::AlreadyInMultiConnection);
    auto handle = m_librarian->multipleDatabaseConnection();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->attachedDatabaseCount(), 1);
    // Kept to show that the later handle holds the same connection with one more database
    // attached, and not a new one.
    MultipleDatabaseConnectionInterface* connection = &handle->pooled();
    handle.reset();

    ASSERT_EQ(pool->addDatabase(second), 0);
    handle = m_librarian->multipleDatabaseConnection();
    EXPECT_EQ(&handle->pooled(), connection);
    EXPECT_EQ(handle->attachedDatabaseCount(), 2) << "picked up when taken";

    // The handle still has the connection, so the removal takes effect at the reset on the next
    // line.
    pool->removeDatabase(second);
    handle.reset();
    EXPECT_EQ(pool->idleCount(), 1u);
    handle = m_librarian->multipleDatabaseConnection();
    EXPECT_EQ(handle->attachedDatabaseCount(), 1) << "dropped when given back";

    // Removing the database of the main schema closes the connection for good.
    pool->removeDatabase(first);
    handle.reset();
    // A connection that has lost its main schema is closed, and the pool does not keep closed
    // ones.
    EXPECT_EQ(pool->idleCount(), 0u);
}

TEST_F(PoolTest, AttachLimitComesFromSqlite)
{
    auto pool = m_librarian->multipleDatabaseConnectionPool();
    const std::size_t limit = pool->maxDatabases();
    sqlite3* probe = nullptr;
    sqlite3_open(":memory:", &probe);
    // Passing -1 reads the limit without changing it. The main database does not count as
    // attached, hence one more: a limit of 10 allows 11 databases.
    EXPECT_EQ(limit, static_cast<std::size_t>(sqlite3_limit(probe, SQLITE_LIMIT_ATTACHED, -1)) + 1);
    sqlite3_close(probe);

    std::vector<std::shared_ptr<Database>> databases;
    // Makes one database more than fits, to be refused by the pool and then by SQLite.
    for (std::size_t i = 0; i <= limit; ++i)
        databases.push_back(makeDatabase("d" + std::to_string(i)));
    for (std::size_t i = 0; i < limit; ++i)
        ASSERT_EQ(pool->addDatabase(databases[i]), 0) << i;
    EXPECT_EQ(pool->addDatabase(databases[limit]), error::StepFailed);
    auto handle = m_librarian->multipleDatabaseConnection();
    ASSERT_NE(handle, nullptr) << "the databases within the limit stay usable";
    EXPECT_EQ(handle->attachedDatabaseCount(), static_cast<int>(limit));

    // One more attached by hand fails in SQLite itself.
    try {
        handle->attachDatabase(databases[limit]);
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::StepFailed);
    }
    // The failed attach must leave no entry behind, or the list would no longer match what SQLite
    // has attached.
    EXPECT_EQ(handle->attachedDatabaseCount(), static_cast<int>(limit));
}
