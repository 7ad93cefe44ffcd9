// The list jobs on a temporary drive.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/JobTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Ravudedos.h"
#include "Librarian/tables/RavudedosDatabaseModel.h"
#include "Librarian/tables/Track.h"
#include "core/tests/TestSupport.h"
#include "library/controllers/LibrarianController.h"
#include "library/jobs/GetListStructureJob.h"
#include "library/jobs/ListJobs.h"
#include "library/models/ModelItem.h"
#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace librarian;

namespace {

// Shares one Library database, the one at usb1 below the temporary media folder, between the test
// bodies and the helpers, with a connection scope for the test's own thread. Jobs are run with
// blockingExecute, which works in the calling thread, so their status and their rows can be
// checked on the next line without waiting.
class ListJobsTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_drive = m_librarian->databaseOfType(media("usb1/x"), EDatabaseType::Library);
        // A failure here leaves SetUp before the scope is built on a null database. Googletest
        // then skips the test body but still calls TearDown, whose resets accept empty pointers.
        ASSERT_NE(m_drive, nullptr);
        m_scope = std::make_unique<Database::ThreadConnectionScope>(m_drive);
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp: the scope was built from m_drive, so it goes
        // before the database, and the base class comes last.
        m_scope.reset();
        m_drive.reset();
        LibraryTest::TearDown();
    }

    // Inserts a top-level list with its title and path set by hand. The path is the title followed
    // by ";", so "Set" is stored as "Set;", and that is the spelling lists() and
    // RemoveListJob::listPaths have to be given.
    std::shared_ptr<List> newList(const std::string& title, int type)
    {
        auto list = List::createForDatabase(type, m_drive);
        list->m_title.setValue(title);
        list->m_path.setValue(title + ";");
        EXPECT_EQ(list->insert(*m_drive->connection()), 0);
        return list;
    }
    // Compares with "=" and a bound value, so "%" and "_" in a path count as plain characters. A
    // count of "A%;" therefore covers just the rows spelled that way.
    long long lists(const std::string& path)
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(
            m_drive->connection()->createStatement("SELECT COUNT(*) FROM List WHERE path = ?", statement), 0);
        statement->bindValues({path});
        EXPECT_EQ(statement->executeForNextResult(), 0);
        // COUNT cannot yield -1, so a result that was not written here does not pass for "no such
        // list".
        long long n = -1;
        statement->readInt64(0, n);
        return n;
    }

    std::shared_ptr<Database> m_drive;
    // Declared after m_drive so that plain member destruction also ends the scope before the
    // database reference goes.
    std::unique_ptr<Database::ThreadConnectionScope> m_scope;
};

} // namespace

// The list is stored as b, c, a and shown reversed as a, c, b; the job has to turn the shown order
// into the stored one.
TEST_F(ListJobsTest, RenumberingWritesTheShownOrder)
{
    auto list = newList("Set", EListType::Playlist);
    std::vector<std::shared_ptr<Track>> tracks;
    // Neither this order nor its reverse is alphabetical, so a sort by title (a, b, c) cannot be
    // taken for the expected a, c, b.
    for (const char* title : {"b", "c", "a"}) {
        Track track;
        track.m_path.setValue(media(std::string("usb1/") + title + ".mp3"));
        track.m_title.setValue(title);
        ASSERT_EQ(track.store(false, *m_drive->connection()), 0);
        // The local Track ends with this pass of the loop, so the list gets the object the
        // database hands out for the stored id.
        tracks.push_back(m_drive->track(track.id()));
    }
    ASSERT_EQ(list->addTracks(tracks, -1, false, false), 0);
    auto collection = list->trackCollection(DatabaseInterruptor());
    ASSERT_NE(collection, nullptr);
    // Shown in reverse list order.
    ASSERT_EQ(collection->sortEntries(24, 1), 0);

    // The job takes its order from the collection it is given, which is why sortEntries has to
    // come first.
    RenumberListJob job(collection);
    job.blockingExecute();
    EXPECT_EQ(job.status(), ThreadWeaver::JobInterface::Status_Success);
    // Read afresh from the list: the sorted collection above would show a, c, b even if the job
    // had written nothing.
    auto reread = list->trackCollection(DatabaseInterruptor());
    std::vector<std::string> titles;
    for (long long id : reread->ids())
        titles.push_back(m_librarian->track(id)->m_title.value());
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "c", "b"}));

    // An empty list collection cannot be renumbered.
    auto empty = newList("Empty", EListType::Playlist);
    RenumberListJob failing(empty->trackCollection(DatabaseInterruptor()));
    failing.blockingExecute();
    EXPECT_EQ(failing.status(), ThreadWeaver::JobInterface::Status_Failed);
    // Compared byte for byte, so a change to the key, the wording or the spacing of the error text
    // shows up here.
    EXPECT_EQ(failing.errorText(), QByteArray(R"({"title":"Re-number track order failed"})"));
}

// The three titles are chosen against pattern matching. Taken as a LIKE pattern, "A%;" would match
// "A%;", "AB;" and "A_;" alike, yet removing it has to leave the other two.
TEST_F(ListJobsTest, RemovingListsByPath)
{
    newList("A%", EListType::Playlist);
    newList("AB", EListType::Playlist);
    newList("A_", EListType::Playlist);

    // With no paths given the job has to report a failure, not a success for having had nothing to
    // do.
    RemoveListJob none;
    none.librarian = m_librarian;
    none.blockingExecute();
    EXPECT_EQ(none.status(), ThreadWeaver::JobInterface::Status_Failed);

    RemoveListJob unknownDrive;
    unknownDrive.librarian = m_librarian;
    unknownDrive.listPaths = QStringList{"AB;"};
    unknownDrive.driveRootPath = QString::fromStdString(media("usb9"));
    unknownDrive.databaseTypeMask = EDatabaseType::Library;
    unknownDrive.listType = EListType::Playlist;
    unknownDrive.blockingExecute();
    // A root that belongs to no known drive makes the job fail. The count after it shows that the
    // request was not carried out on usb1 instead, where "AB;" does exist.
    EXPECT_EQ(unknownDrive.status(), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_EQ(lists("AB;"), 1);

    // Wildcards in a title match only themselves.
    RemoveListJob remove;
    // No driveRootPath is set this time, and the list on usb1 is still found through the database
    // type and the list type.
    remove.librarian = m_librarian;
    remove.listPaths = QStringList{"A%;"};
    remove.databaseTypeMask = EDatabaseType::Library;
    remove.listType = EListType::Playlist;
    remove.blockingExecute();
    EXPECT_EQ(remove.status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(lists("A%;"), 0);
    EXPECT_EQ(lists("AB;"), 1);
    EXPECT_EQ(lists("A_;"), 1);
}

namespace {

// A job that creates several nodes, as a folders job does: only the first is recorded.
class CreateSeveralRavudedosJob : public CreateRavudedoJob
{
public:
    using CreateRavudedoJob::CreateRavudedoJob;
    // Name and parent id, in the order of creation. Parent 0 is the top level, the same value
    // orderedChildren is asked with for the top nodes.
    std::vector<std::pair<std::string, long long>> nodes;

protected:
    void runWithParent(const std::shared_ptr<DatabaseConnectionInterface>& connection) override
    {
        // Set once ahead of the loop. Set inside it, the later nodes would count as first
        // creations too, and the recorded path would no longer be that of the first node.
        m_firstCreation = true;
        for (const auto& [name, parent] : nodes)
            createNamedList(connection, name, parent);
        setStatus(Status_Success);
    }
};

} // namespace

TEST_F(ListJobsTest, CreatedRavudedosGetAFreeNameWhichTheTreeSelectsAndRenames)
{
    // The path of the row the user acted on. The job puts it before the new name, so the paths to
    // select and rename become {usb1, "Crates"}; with the empty data used further down they are
    // just {"A"}.
    AbstractDatabaseModelCallbackData item(QStringList{QString::fromStdString(media("usb1"))});
    std::vector<long long> ids;
    for (const char* expected : {"Crates", "Crates 2", "Crates 3"}) {
        CreateRavudedoJob job(m_librarian, m_drive, item, "Crates", -1);
        job.blockingExecute();
        ASSERT_EQ(job.status(), ThreadWeaver::JobInterface::Status_Success) << expected;
        const QStringList path{QString::fromStdString(media("usb1")), expected};
        EXPECT_EQ(job.item().selectPath, path);
        EXPECT_EQ(job.item().renamePath, path);
        ids.push_back(job.createdId());
    }
    // Each new node goes last among its siblings: the tree's chain stays whole.
    std::vector<long long> children;
    ASSERT_EQ(RavudedosDatabaseModel::orderedChildren(m_drive->connection(), 0, children), 0);
    // The ids were collected in creation order, so this compares the order of the siblings and not
    // just which nodes exist.
    EXPECT_EQ(children, ids);

    // The name and the parent id given here do not show in the result, because the override takes
    // both from nodes.
    CreateSeveralRavudedosJob folders(m_librarian, m_drive, AbstractDatabaseModelCallbackData(), "unused",
                                      -1);
    folders.nodes = {{"A", 0}, {"B", ids.front()}, {"C", ids.front()}};
    folders.blockingExecute();
    ASSERT_EQ(folders.status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(folders.item().selectPath, QStringList{"A"});
    EXPECT_EQ(folders.item().renamePath, QStringList{"A"});
    ASSERT_EQ(RavudedosDatabaseModel::orderedChildren(m_drive->connection(), ids.front(), children), 0);
    // The vector still held the three top nodes from the call before, so a size of 2 also shows
    // that orderedChildren replaces the content and does not append to it.
    EXPECT_EQ(children.size(), 2u);
}

// With "Sets" and "Sets 2" taken, a unique name becomes "Sets 3". The table after it holds
// creations that lack a database or a path and have to end as failed.
TEST_F(ListJobsTest, ListCreationsThatCannotWorkFail)
{
    newList("Sets", EListType::Playlist);
    newList("Sets 2", EListType::Playlist);
    CreateListJob unique(m_librarian, m_drive, {"Sets"}, EListType::Playlist, false);
    unique.makeNameUnique = true;
    unique.blockingExecute();
    EXPECT_EQ(unique.status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(unique.createdName(), "Sets 3");
    EXPECT_EQ(lists("Sets 3;"), 1);

    struct Case
    {
        const char* name;
        std::function<ThreadWeaver::JobInterface*()> make;
    };
    // Owns the jobs the factories return as raw pointers and keeps them alive until the test ends.
    std::vector<std::unique_ptr<ThreadWeaver::JobInterface>> keep;
    const std::vector<Case> cases{
        {"list without a database",
         [&] { return new CreateListJob(m_librarian, nullptr, {"Lost"}, EListType::Playlist, false); }},
        {"list without a path",
         [&] { return new CreateListJob(m_librarian, m_drive, {}, EListType::Playlist, false); }},
        {"ravudedo without a database",
         [&] {
             return new CreateRavudedoJob(m_librarian, nullptr, AbstractDatabaseModelCallbackData(), "X", -1);
         }},
    };
    for (const Case& c : cases) {
        keep.emplace_back(c.make());
        keep.back()->blockingExecute();
        EXPECT_EQ(keep.back()->status(), ThreadWeaver::JobInterface::Status_Failed) << c.name;
    }
}

// A database that cannot be read at once is read again, up to ten more times, each retry told.
TEST_F(ListJobsTest, AListTreeThatFailsToReadIsReadAgain)
{
    struct Case
    {
        int failures;
        // Calls of the reader expected: the failures plus the one that succeeds, or the first read
        // and ten retries when none does.
        int reads;
        bool listed;
    };
    // With 2 failures the third read succeeds. 100 failures lie beyond the limit, so the job gives
    // up after 1 + 10 = 11 reads.
    for (const Case& c : {Case{2, 3, true}, Case{100, 11, false}}) {
        qm25test::MessageCapture messages;
        int reads = 0;
        GetListStructureJob job(m_librarian, nullptr, AbstractDatabaseModelCallbackData());
        job.listType = EListType::Playlist;
        // Replaces the reading of the lists, so failures can be produced at will on a sound
        // database. The captured locals outlive its use because blockingExecute returns before the
        // pass ends.
        job.setListReader([&](Database& database, int type, std::vector<std::shared_ptr<List>>& lists) {
            EXPECT_EQ(type, EListType::Playlist) << "a retry reads the same kind of list";
            // The comparison uses the count before this call: with failures = 2, calls 0 and 1
            // fail and call 2 succeeds, leaving reads at 3.
            if (reads++ < c.failures)
                return int(error::StepFailed);
            auto list = List::createForDatabase(type, database.shared_from_this());
            list->m_title.setValue("Sets");
            list->m_path.setValue("Sets;");
            lists.push_back(list);
            return int(error::Success);
        });
        job.blockingExecute();
        EXPECT_EQ(reads, c.reads);
        const std::shared_ptr<ModelItem> root = job.result().item;
        ASSERT_TRUE(root);
        ASSERT_EQ(root->childCount(), 1) << "the drive stays in the tree";
        EXPECT_EQ(root->child(0)->childCount(), c.listed ? 1 : 0);
        // The first read is no retry, so 3 reads give 2 of these messages and 11 reads give 10.
        EXPECT_EQ(messages.count("-> Retrying"), c.reads - 1);
        if (c.listed) {
            // The numbers in the messages count retries, not reads: the third read is reported as
            // "2 try". The two spaces after "try to" belong to the text searched for.
            EXPECT_EQ(messages.count("1 try to  retrieve list structure of database ("), 1);
            EXPECT_EQ(messages.count("2 try to retrieve the list structure from the database"), 1);
        } else {
            EXPECT_EQ(messages.count("10 try to  retrieve list structure of database ("), 1);
            EXPECT_EQ(messages.count("was successful."), 0);
        }
    }
}
