// The history-list job of a drive that comes into use: pruning, the numbered title, keeping a
// current list, and its failures.
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"

#include "library/jobs/CreateHistorylistJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using librarian::List;

// Runs the history-list job against the database of a drive folder made for each test. The tests
// first store lists, with or without tracks, then execute the job on their own thread and look at
// which titles are left and which list is the database's current history list. Type 2 is a history
// list here and type 4 a crate. The job's own result is kept as well, so that it can be compared
// with the current list.
class CreateHistorylistJobTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("usb1")));
        m_device = m_librarian->findOrAddDeviceWithDatabases(media("usb1"), true);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // device and the database without checking them again.
        ASSERT_NE(m_device, nullptr);
        m_database = m_device->database(1);
        ASSERT_NE(m_database, nullptr);
    }

    std::shared_ptr<List> addList(const std::string& title, int type)
    {
        auto list = List::createForDatabase(type, m_database);
        EXPECT_EQ(m_database->createList(*list, title, -1, type, {}, false, -1), 0);
        return list;
    }
    bool exists(const std::string& title, int type)
    {
        // The probe only receives the list that is found; the answer is the return code, where 0
        // means found.
        List probe;
        return List::findTopLevelByTitle(*m_database->connection(), type, title, probe) == 0;
    }
    // Executes the job without a queue, so it has finished when this returns. Each call overwrites
    // m_result. A null device means the fixture's drive, so a missing device cannot be tested
    // through this method.
    ThreadWeaver::JobInterface::Status run(bool createHistoryList,
                                           std::shared_ptr<librarian::Device> device = nullptr)
    {
        auto* job = new CreateHistorylistJob(m_librarian, device ? device : m_device, createHistoryList);
        // The pointer takes ownership of the job, which therefore lives until the end of this
        // method; result and status are read before that.
        ThreadWeaver::JobPointer pointer(job);
        pointer->execute(pointer, nullptr);
        m_result = job->result();
        return job->status();
    }

    std::shared_ptr<librarian::Device> m_device;
    std::shared_ptr<librarian::Database> m_database;
    std::shared_ptr<List> m_result;
};

} // namespace

TEST_F(CreateHistorylistJobTest, EmptyHistoryListsGoAndThePlayerGetsTheFirstFreeNumber)
{
    // Both lists are empty, but only the history list may be pruned.
    addList("History 1", 2);
    addList("Empty crate", 4);
    // A history list with a track is kept, and its number is taken.
    auto played = addList("History 2", 2);
    auto track = std::make_shared<librarian::Track>();
    track->m_path.setValue(media("usb1/Music/a.mp3"));
    // The track has to be stored first, because its list entry is made from the id it gets in the
    // database.
    ASSERT_EQ(track->store(false, *m_database->connection()), 0);
    ASSERT_EQ(played->appendTrack(m_database->universalTrackId(track->m_id.value()), 0), 0);

    // Pruning happens even when no new history list is asked for.
    EXPECT_EQ(run(false), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_FALSE(exists("History 1", 2));
    EXPECT_TRUE(exists("History 2", 2));
    EXPECT_TRUE(exists("Empty crate", 4));
    EXPECT_EQ(m_database->currentHistoryList(), nullptr) << "only a player gets a current history list";

    addList("History 1", 2);
    EXPECT_EQ(run(true), ThreadWeaver::JobInterface::Status_Success);
    ASSERT_NE(m_database->currentHistoryList(), nullptr);
    EXPECT_EQ(m_database->currentHistoryList(), m_result);
    // History 2 holds a track and stays, so 1 is the first free number; counting on from the
    // highest would give 3.
    EXPECT_EQ(m_result->m_title.value(), "History 1") << "the empty one went first";

    // A drive that has its current list keeps it, empty or not.
    const auto current = m_database->currentHistoryList();
    EXPECT_EQ(run(true), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(m_database->currentHistoryList(), current);
    EXPECT_TRUE(exists("History 1", 2));
    EXPECT_FALSE(exists("History 3", 2));
}

TEST_F(CreateHistorylistJobTest, TheNextNumberFollowsTheListsInUse)
{
    // Each list gets a track, so neither is pruned and the numbers 1 and 2 are both taken.
    for (const char* title : {"History 1", "History 2"}) {
        auto list = addList(title, 2);
        auto track = std::make_shared<librarian::Track>();
        track->m_path.setValue(media(std::string("usb1/Music/") + title + ".mp3"));
        ASSERT_EQ(track->store(false, *m_database->connection()), 0);
        ASSERT_EQ(list->appendTrack(m_database->universalTrackId(track->m_id.value()), 0), 0);
    }
    EXPECT_EQ(run(true), ThreadWeaver::JobInterface::Status_Success);
    ASSERT_NE(m_result, nullptr);
    EXPECT_EQ(m_result->m_title.value(), "History 3");
}

TEST_F(CreateHistorylistJobTest, WithoutLibraryOrDeviceTheJobFails)
{
    // An empty weak pointer stands for a drive that has gone before the job runs.
    std::weak_ptr<librarian::Device> gone;
    {
        auto* job = new CreateHistorylistJob(m_librarian, gone, true);
        ThreadWeaver::JobPointer pointer(job);
        pointer->execute(pointer, nullptr);
        EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Failed);
    }
    // The other half of the precondition: the device is there but the library is gone.
    auto* job = new CreateHistorylistJob(std::weak_ptr<librarian::Librarian>(), m_device, true);
    ThreadWeaver::JobPointer pointer(job);
    pointer->execute(pointer, nullptr);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_EQ(m_database->currentHistoryList(), nullptr);
}
