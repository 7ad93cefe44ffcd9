/*
 * Checks that one transaction covers a database's main connection, its performance-data connection
 * and the list notifications posted while it is open. The fixture subscribes an observer, so a
 * test can compare the rows written, the titles delivered and whether a connection is still inside
 * a transaction. A scope left without commit() is expected to undo the rows and drop the
 * notifications, while a committed one delivers them in posting order. The last test uses another
 * fixture and follows the library ids given out during an import that is rolled back.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/ConnectionPool.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

using namespace librarian;

namespace {

struct AddedObserver : vey::Notifier::Observer
{
    // The body runs before titles is destroyed, so the subscription ends while the callback's
    // target is still whole.
    ~AddedObserver() override { unsubscribeAll(); }
    // The list is dereferenced unchecked, so a posted notification must carry one.
    void onAdded(const ListNotification::Added& added) { titles.push_back(added.list->m_title.value()); }
    std::vector<std::string> titles;
};

class TransactionTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_database = makeDatabase("usb");
        // The notifier is given the address of a fixture member, so the fixture must not be moved
        // or copied after this.
        m_librarian->notifier()->subscribe<ListNotification::Added>(&m_observer, &AddedObserver::onAdded);
    }

    // The list is never stored: a title that reaches the observer proves delivery alone,
    // independent of the rows in the database.
    void postAdded(const std::string& title)
    {
        auto list = std::make_shared<List>();
        list->m_title.setValue(title);
        auto connection = m_database->connection();
        // The key of the main connection ties the notification to that connection's transaction,
        // which decides between immediate delivery and waiting for the commit.
        m_librarian->notifier()->post(ListNotification::Added{list, false}, notificationKeyOf(*connection));
    }

    // A table name cannot be bound as a parameter, so it is pasted into the SQL and must be a
    // plain literal from the test.
    long long rows(const std::shared_ptr<UniqueDatabaseConnection>& connection, const std::string& table)
    {
        return testsupport::scalar<long long>(*connection, "SELECT COUNT(*) FROM " + table);
    }

    // Neither file's connections are left inside a transaction.
    void expectNoOpenTransaction()
    {
        // SQLite refuses BEGIN inside an open transaction, so a begin that succeeds confirms what
        // isInTransaction() says. The rollback then leaves the connection as it was found.
        for (auto connection : {m_database->connection(), m_database->performanceDataConnection()}) {
            EXPECT_FALSE(connection->isInTransaction());
            EXPECT_EQ(connection->beginTransaction(), 0);
            EXPECT_EQ(connection->rollbackTransaction(), 0);
        }
    }

    std::shared_ptr<Database> m_database;
    AddedObserver m_observer;
};

} // namespace

TEST_F(TransactionTest, RollbackDropsNotificationsCommitDeliversThem)
{
    // With no transaction open the title has to be there as soon as post() returns.
    postAdded("immediate");
    EXPECT_EQ(m_observer.titles, std::vector<std::string>{"immediate"});
    m_observer.titles.clear();
    {
        // This block ends without commit(), so the destructor has to roll back both files.
        Database::Transaction transaction(m_database);
        ASSERT_EQ(m_database->connection()->executeWithValues(
                      "INSERT INTO List (id, type, title, path) VALUES (1, 1, 'A', 'A;')", {}),
                  0);
        ASSERT_EQ(m_database->performanceDataConnection()->executeWithValues(
                      "INSERT INTO PerformanceData (id) VALUES (1)", {}),
                  0);
        postAdded("A");
    }
    EXPECT_TRUE(m_observer.titles.empty());
    EXPECT_EQ(rows(m_database->connection(), "List"), 0);
    EXPECT_EQ(rows(m_database->performanceDataConnection(), "PerformanceData"), 0);

    {
        Database::Transaction transaction(m_database);
        postAdded("first");
        postAdded("second");
        // Posting inside the transaction must not reach the observer before commit().
        EXPECT_TRUE(m_observer.titles.empty());
        transaction.commit();
    }
    EXPECT_EQ(m_observer.titles, (std::vector<std::string>{"first", "second"}));
    expectNoOpenTransaction();
}

TEST_F(TransactionTest, FailuresLeaveNoConnectionInsideATransaction)
{
    // The performance-data file refuses to begin: the main file's begun transaction
    // is rolled back before the failure is reported.
    {
        // The scope surrounds both the begin by hand and the Transaction, because the case only
        // works if both meet the same performance-data connection.
        Database::ThreadConnectionScope scope(m_database);
        auto performance = m_database->performanceDataConnection();
        // Begun by hand, so that the Transaction's own begin on this connection is a nested one
        // and fails.
        ASSERT_EQ(performance->beginTransaction(), 0);
        try {
            Database::Transaction transaction(m_database);
            FAIL() << "a nested begin fails";
        } catch (const exception& e) {
            EXPECT_STREQ(e.what(), "Failed starting transaction");
            EXPECT_NE(e.code(), 0);
        }
        EXPECT_FALSE(m_database->connection()->isInTransaction());
        // Answers 0 only if the transaction begun by hand is still open: the failed Transaction
        // must undo its own begin on the main file and leave this one alone.
        EXPECT_EQ(performance->rollbackTransaction(), 0);
    }
    expectNoOpenTransaction();

    // The main file's commit fails and its rollback works: the commit's code, and the
    // performance-data file is not committed.
    ASSERT_EQ(m_database->connection()->executeWithValues("CREATE TABLE parent (id INTEGER PRIMARY KEY)", {}),
              0);
    // The deferred constraint moves the foreign key check from the insert to the commit, which is
    // how the commit itself can be made to fail.
    ASSERT_EQ(m_database->connection()->executeWithValues(
                  "CREATE TABLE child (p INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)", {}),
              0);
    try {
        Database::Transaction transaction(m_database);
        // The parent table is empty, so 5 has no match; the insert still answers 0 and the
        // violation surfaces at commit().
        ASSERT_EQ(m_database->connection()->executeWithValues("INSERT INTO child VALUES (5)", {}), 0);
        ASSERT_EQ(m_database->performanceDataConnection()->executeWithValues(
                      "INSERT INTO PerformanceData (id) VALUES (2)", {}),
                  0);
        postAdded("lost");
        transaction.commit();
        FAIL() << "the deferred foreign key fails the commit";
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::ConstraintViolation);
        EXPECT_STREQ(e.what(), "Commit failed, changes have been rolled back");
    }
    EXPECT_TRUE(m_observer.titles.empty());
    // Row 2 broke no rule itself, yet it must vanish along with the main file's changes.
    EXPECT_EQ(rows(m_database->performanceDataConnection(), "PerformanceData"), 0);
    expectNoOpenTransaction();
}

TEST_F(TransactionTest, ConnectionOnlyTransaction)
{
    // Held through the interface to select the constructor that takes a bare connection; rows()
    // wants the concrete type, so the counts below call scalar() directly.
    std::shared_ptr<DatabaseConnectionInterface> connection = m_database->connection();
    {
        Database::Transaction transaction(connection);
        EXPECT_EQ(transaction.notificationKey(), 0u);
        ASSERT_EQ(connection->executeWithValues(
                      "INSERT INTO List (id, type, title, path) VALUES (1, 1, 'A', 'A;')", {}),
                  0);
    }
    EXPECT_EQ(testsupport::scalar<long long>(*connection, "SELECT COUNT(*) FROM List"), 0);
    {
        Database::Transaction transaction(connection);
        ASSERT_EQ(connection->executeWithValues(
                      "INSERT INTO List (id, type, title, path) VALUES (1, 1, 'A', 'A;')", {}),
                  0);
        transaction.commit();
    }
    EXPECT_EQ(testsupport::scalar<long long>(*connection, "SELECT COUNT(*) FROM List"), 1);
}

// What an import writes and then rolls back leaves no library id behind: a row stored later
// under the same row number is a new track, never the one that was rolled back.
using DriveTransactionTest = testsupport::DriveDatabaseTest;

TEST_F(DriveTransactionTest, ARolledBackImportLeavesNoIdsOfItsRows)
{
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
    // in a lambda that returns a track.
    const auto store = [this](const std::string& title) {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(media("usb1/" + title + ".mp3"));
        track->m_title.setValue(title);
        EXPECT_EQ(track->store(false, *m_database->connection()), 0);
        return track;
    };
    const std::shared_ptr<Track> kept = store("Kept");
    // Committed rows whose ids are first given out while the import runs.
    ASSERT_EQ(m_database->connection()->executeWithValues(
                  "INSERT INTO List (id, type, title, path) VALUES (40, 1, 'Before', 'Before;')", {}),
              0);
    ASSERT_EQ(m_database->connection()->executeWithValues(
                  "INSERT INTO Track (id, path) VALUES (30, 'before.mp3')", {}),
              0);
    // Declared outside the block because the ids are checked after the rollback.
    long long rolledBack = -1;
    long long rolledBackList = -1;
    long long keptList = -1;
    long long keptTrack = -1;
    // The import's own objects outlive its transaction.
    std::shared_ptr<Track> heldByTheImport;
    {
        Database::Transaction transaction(m_database);
        // Rows 40 and 30 were committed earlier and only their ids are new, so the rollback must
        // keep these two mappings while it drops those of the rows it undoes.
        keptList = m_database->universalListId(40, EListType::Playlist);
        keptTrack = m_database->addTrackIdMapping(30);
        rolledBack = store("Rolled back")->id();
        // Keeps the object alive past the rollback, so the null answer of the librarian below
        // cannot come merely from the track having been freed.
        heldByTheImport = m_database->track(rolledBack);
        ASSERT_NE(heldByTheImport, nullptr);
        auto list = std::make_shared<List>();
        ASSERT_EQ(m_database->createList(*list, "Imported", -1, EListType::Playlist, {}, false, -1), 0);
        rolledBackList = list->universalId();
    }
    EXPECT_FALSE(m_database->containsTrack(rolledBack));
    EXPECT_FALSE(m_database->containsList(rolledBackList));
    EXPECT_EQ(m_librarian->track(rolledBack), nullptr);
    EXPECT_TRUE(m_database->containsTrack(kept->id()));
    EXPECT_EQ(m_database->localTrackId(keptTrack), 30);
    EXPECT_EQ(m_database->localListId(keptList), std::make_pair(40LL, int(EListType::Playlist)));

    // When SQLite picks a row number it takes one above the highest: with 30 as the highest, 31
    // can serve the rolled back track and then this one, yet the library ids must differ.
    const std::shared_ptr<Track> later = store("Later");
    EXPECT_NE(later->id(), rolledBack);
    ASSERT_NE(m_database->track(later->id()), nullptr);
    EXPECT_EQ(m_database->track(later->id())->m_title.value(), "Later");
}
