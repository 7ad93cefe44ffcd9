/*
 * Runs the library tasks against a fake library whose answers each test sets beforehand, then
 * checks the task's result, the calls the fake recorded and the messages logged. The libraryTasks
 * functions called here take the library as a weak pointer, so a test can drop the library and see
 * how they answer. Tracks are tied to databases by id in a map of the fake, while the fixture
 * holds the strong references. Answers stay set and recorded calls pile up until a test changes or
 * clears them, so later counts include earlier steps.
 */
#include "core/tests/TestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/thread/HandOver.h"
#include "core/util/SerialThreadPool.h"
#include "library/tasks/LibraryTasks.h"
#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using namespace librarian;

namespace {

// Answers from tables the test fills and records what the tasks asked for.
class FakeLibrarian : public Librarian
{
public:
    FakeLibrarian() : Librarian(nullptr, std::make_shared<veyFileFactory>(false), 1) {}

    // Only the exact text of deviceRoot finds the device. Another root, such as /media/none, gets
    // null, which is how a test plays a drive that is not there.
    std::shared_ptr<Device> databaseForRootPath(const std::string& root) override
    {
        return root == deviceRoot ? device : nullptr;
    }
    std::shared_ptr<PerformanceData> findPerformanceData(long long) override { return performanceData; }
    // Each call uses up the next scripted result, and an empty script means success. A retry after
    // a failure shows as a second entry in historyAdds.
    int addTrackToCurrentHistorylistOfTracksDevice(const Track&, int first, int) override
    {
        historyAdds.push_back(first);
        return historyResults.empty() ? 0 : takeFront(historyResults);
    }
    // The name is recorded even when createListResult makes the call fail, so createdLists counts
    // attempts, not lists made.
    int createListInCurrentDevice(const std::string& name) override
    {
        createdLists.push_back(name);
        return createListResult;
    }
    // The list id is recorded before the result is chosen, so the failing list is in listAdds as
    // well. A wrong flag fails the test from inside the fake.
    int addTracksByUniversalIdsToList(long long listId, const std::vector<long long>&, int flag) override
    {
        listAdds.push_back(listId);
        EXPECT_EQ(flag, 1);
        return listId == failingListId ? 5 : 0;
    }
    // One entry is recorded per database reached, with the database's type beside the entries,
    // also when entriesResult is a failure.
    int addEntriesToList(const std::shared_ptr<Database>& database, int, const std::string&,
                         const std::vector<std::string>& entries) override
    {
        entryAdds.push_back({database->type(), entries});
        return entriesResult;
    }
    int cleanUpConnection(DatabaseConnectionInterface&) override
    {
        ++cleanUps;
        return cleanUpResult;
    }
    // Null means an unbound track: either its id was never entered, or its database has gone and
    // lock() finds nothing.
    std::shared_ptr<Database> databaseOfTrack(const Track& track) override
    {
        auto found = trackDatabases.find(track.m_id.value());
        return found == trackDatabases.end() ? nullptr : found->second.lock();
    }
    int saveTrack(Track&, const std::shared_ptr<Database>&) override { return saveResult; }
    int saveTrackValue(Track&, const std::shared_ptr<Database>&, int column) override
    {
        savedColumns.push_back(column);
        return saveValueResult;
    }
    void markPerformanceDataValuesChanged(Track&) override { trackMarked = true; }
    int savePerformanceData(PerformanceData&, const std::shared_ptr<Database>&) override
    {
        return performanceDataResult;
    }

    // The vector must not be empty, since front() on an empty one is undefined; the caller checks
    // that first. With {60, 0} the call returns 60 and leaves {0}.
    static int takeFront(std::vector<int>& v)
    {
        const int r = v.front();
        v.erase(v.begin());
        return r;
    }

    std::string deviceRoot;
    std::shared_ptr<Device> device;
    std::shared_ptr<PerformanceData> performanceData;
    std::vector<int> historyResults;
    std::vector<int> historyAdds;
    std::vector<std::string> createdLists;
    int createListResult = 0;
    // The tests use positive list ids, so -1 lets every list succeed until a test names one that
    // fails.
    long long failingListId = -1;
    std::vector<long long> listAdds;
    int entriesResult = 0;
    std::vector<std::pair<unsigned, std::vector<std::string>>> entryAdds;
    int cleanUpResult = 0;
    // Counted on the pool thread, read by the test after the task's result.
    std::atomic<int> cleanUps{0};
    std::map<long long, std::weak_ptr<Database>> trackDatabases;
    int saveResult = 0;
    int saveValueResult = 0;
    std::vector<int> savedColumns;
    bool trackMarked = false;
    int performanceDataResult = 0;
};

// Counts the notices, so a test can tell a list that was made from one that was only tried.
struct Listener : HistoryListListener
{
    void historyListCreated() override { ++created; }
    int created = 0;
};

class LibraryTasks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        library = std::make_shared<FakeLibrarian>();
    }
    // Tracks and databases go before the library they were made with. The variable is cleared
    // last, so it is set for as long as the fixture holds the library.
    void TearDown() override
    {
        tracks.clear();
        databases.clear();
        library.reset();
        qunsetenv("QM25_SYSROOT");
    }
    std::shared_ptr<Database> database(const QString& drive, unsigned type)
    {
        const QString folder =
            dir.filePath(QStringLiteral("media/") + drive + QStringLiteral("/Halcyon Library"));
        QDir().mkpath(folder);
        auto db = Database::create(nullptr, folder.toStdString(), library, true, type);
        // Keeps a strong reference until TearDown. In track(database(...)) the caller's pointer is
        // a temporary, and the map entry is weak, so the track could otherwise lose its database
        // before the task runs.
        databases.push_back(db);
        return db;
    }
    // Ids count up from 1 within a test, so no two tracks share a map entry. Passing null adds no
    // entry, which leaves the track unbound.
    std::shared_ptr<Track> track(const std::shared_ptr<Database>& db)
    {
        auto t = std::make_shared<Track>();
        t->m_id.setValue(++lastId);
        t->m_path.setValue("/media/usb1/Music/a.mp3");
        if (db)
            library->trackDatabases[lastId] = db;
        tracks.push_back(t);
        return t;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeLibrarian> library;
    std::vector<std::shared_ptr<Database>> databases;
    std::vector<std::shared_ptr<Track>> tracks;
    long long lastId = 0;
    std::weak_ptr<Librarian> weak() const { return library; }
};

TEST_F(LibraryTasks, TrackValueOfAnUnboundTrackIsNoFailure)
{
    // An unbound track comes back unchanged: no column reaches the library and nothing is logged.
    auto unbound = track(nullptr);
    qm25test::MessageCapture log;
    EXPECT_EQ(libraryTasks::saveTrackValue(weak(), unbound, 3), unbound);
    EXPECT_TRUE(library->savedColumns.empty());
    EXPECT_EQ(log.count(QStringLiteral("Failed to save track:")), 0);

    auto bound = track(database(QStringLiteral("usb1"), 1));
    // The library is asked this time, since column 3 is in savedColumns below, but its
    // TrackNotFound answer still gives the track back without a warning.
    library->saveValueResult = error::TrackNotFound;
    EXPECT_EQ(libraryTasks::saveTrackValue(weak(), bound, 3), bound) << "38 counts as unbound";
    // Any other error, here 4, gives null and one warning with the path and the code.
    library->saveValueResult = error::StepFailed;
    EXPECT_EQ(libraryTasks::saveTrackValue(weak(), bound, 4), nullptr);
    EXPECT_EQ(log.count(QStringLiteral("Failed to save track: \"/media/usb1/Music/a.mp3\" , error code: 4")),
              1);
    EXPECT_EQ(library->savedColumns, (std::vector<int>{3, 4}));
}

TEST_F(LibraryTasks, SaveTrackWritesTheChangedTrackOrAnswersNull)
{
    auto db = database(QStringLiteral("usb1"), 1);
    auto connection = db->connection();
    // These tracks are not made by track(), so the fake's map does not know them. They belong to
    // the database because they are stored in it.
    auto first = std::make_shared<Track>();
    first->m_path.setValue("Music/a.mp3");
    auto second = std::make_shared<Track>();
    second->m_path.setValue("Music/b.mp3");
    ASSERT_EQ(first->store(false, *connection), 0);
    ASSERT_EQ(second->store(false, *connection), 0);
    // Given back before the saves, so the test holds no connection of its own while saveTrack
    // runs.
    connection.reset();

    qm25test::MessageCapture log;
    // Setting a value marks the track as modified. The cleared mark after the save shows that
    // nothing is left to write.
    first->m_bpm.setValue(128);
    EXPECT_EQ(saveTrack(first, true), first);
    EXPECT_FALSE(first->hasModifiedValue());
    // Taking the other track's path fails the save: no track, one warning.
    second->m_path.setValue("Music/a.mp3");
    // The fake's saveResult is still 0, so this failure comes from the database itself, where the
    // first track already has the path.
    EXPECT_EQ(saveTrack(second, true), nullptr);
    EXPECT_EQ(log.count(QStringLiteral("Failed to save track:")), 1);
    // A track whose database is gone comes back as it is.
    auto unbound = track(nullptr);
    unbound->m_bpm.setValue(1);
    EXPECT_EQ(saveTrack(unbound, true), unbound);
}

TEST_F(LibraryTasks, EveryTaskAnswersFailureOnceTheLibraryIsGone)
{
    auto t = track(nullptr);
    const std::weak_ptr<Librarian> gone = library;
    library.reset();
    // Guards the checks below: if anything else still owned the library, they would test a living
    // one.
    ASSERT_TRUE(gone.expired());
    auto listener = std::make_shared<Listener>();
    // Each task fails in the form of its own result: false, a null track, or a ListInformation
    // whose success is false.
    EXPECT_FALSE(libraryTasks::addToCurrentHistoryList(gone, t, 1, 2));
    EXPECT_FALSE(libraryTasks::addToHistoryListCreating(gone, t, 1, 2, listener));
    EXPECT_EQ(libraryTasks::savePerformanceData(gone, t), nullptr);
    EXPECT_EQ(libraryTasks::saveTrackValue(gone, t, 1), nullptr);
    EXPECT_FALSE(
        libraryTasks::addTracksToListOfDrive(gone, 1, {QStringLiteral("a")}, "/media/usb1", "L", 1).success);
    EXPECT_FALSE(libraryTasks::addTracksToListOnEveryDrive(gone, 1, {QStringLiteral("a")}, "L", 1).success);
    EXPECT_FALSE(libraryTasks::addTracksByUniversalIds(gone, {1}, {2}));
    EXPECT_FALSE(libraryTasks::cleanUpDatabases(gone));
    EXPECT_EQ(listener->created, 0);
}

TEST_F(LibraryTasks, HistoryListIsCreatedWhenTheDeviceHasNone)
{
    auto t = track(database(QStringLiteral("usb1"), 1));
    auto listener = std::make_shared<Listener>();

    // The first add answers that there is no current list, the task creates one, and the second
    // add takes the 0.
    library->historyResults = {error::NoCurrentHistoryList, 0};
    EXPECT_TRUE(libraryTasks::addToHistoryListCreating(weak(), t, 5, 0, listener));
    ASSERT_EQ(library->createdLists.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // name begins with the prefix.
    EXPECT_EQ(library->createdLists[0].rfind(Librarian::historyListNamePrefix(), 0), 0u);
    EXPECT_EQ(library->historyAdds, (std::vector<int>{5, 5})) << "added again after the list exists";
    EXPECT_EQ(listener->created, 1);

    // Without a listener the missing list is only a failure.
    library->historyResults = {error::NoCurrentHistoryList};
    EXPECT_FALSE(libraryTasks::addToHistoryListCreating(weak(), t, 5, 0, {}));
    EXPECT_EQ(library->createdLists.size(), 1u);

    qm25test::MessageCapture log;
    library->historyResults = {error::NoCurrentHistoryList};
    library->createListResult = error::NoHistoryDatabase;
    // No second add may follow a failed creation. The script is empty by then, so another add
    // would get 0 and the task would answer true.
    EXPECT_FALSE(libraryTasks::addToHistoryListCreating(weak(), t, 5, 0, listener));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to create new history list. Error code: 57")));
    EXPECT_EQ(listener->created, 1);

    library->historyResults = {error::NoCurrentHistoryList};
    // This task makes no list of its own: it logs the error, here 60, and fails.
    EXPECT_FALSE(libraryTasks::addToCurrentHistoryList(weak(), t, 5, 0));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Failed addTrackToCurrentHistorylistOfTracksDevice errorCode: 60")));
}

TEST_F(LibraryTasks, PerformanceDataIsWrittenThenTheTrack)
{
    auto t = track(database(QStringLiteral("usb1"), 1));
    EXPECT_EQ(libraryTasks::savePerformanceData(weak(), t), nullptr) << "no performance data";

    library->performanceData = std::make_shared<PerformanceData>();
    EXPECT_EQ(libraryTasks::savePerformanceData(weak(), t), t);
    EXPECT_TRUE(library->trackMarked);

    qm25test::MessageCapture log;
    // Performance data still saves, so the failure is the track's own and the message speaks of
    // meta data.
    library->saveResult = error::StepFailed;
    EXPECT_EQ(libraryTasks::savePerformanceData(weak(), t), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to save meta data for file:")));
    // Both saves would fail now. The message about performance data shows that it is written
    // first, as the track's message was already logged by the step before.
    library->performanceDataResult = error::BindFailed;
    EXPECT_EQ(libraryTasks::savePerformanceData(weak(), t), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to save performance data for file:")));
}

TEST_F(LibraryTasks, ListEntriesGoToTheDatabasesOfTheMask)
{
    std::error_code ec;
    // The device lies in the temporary folder, while the tasks ask for /media/usb1. The fake's
    // deviceRoot joins the two.
    library->device = library->addDevice(dir.filePath(QStringLiteral("media/usb1")).toStdString(), 0);
    ASSERT_TRUE(library->device);
    ASSERT_TRUE(library->device->addDatabaseLocationRelative("Halcyon Library", true, 1, {}, {}, ec));
    ASSERT_TRUE(library->device->addDatabaseLocationRelative("Other", true, 8, {}, {}, ec));
    library->deviceRoot = "/media/usb1";

    const QStringList entries{QStringLiteral("/media/usb1/a.mp3"), QStringLiteral("/media/usb1/b.mp3")};
    // The last argument is a mask of database types: 1 takes the type-1 database and leaves out
    // type 8.
    ListInformation info = libraryTasks::addTracksToListOfDrive(weak(), 1, entries, "/media/usb1", "Set", 1);
    EXPECT_TRUE(info.success);
    EXPECT_EQ(info.rootPath, QStringLiteral("/media/usb1"));
    EXPECT_EQ(info.entries, entries);
    EXPECT_EQ(info.listName, QStringLiteral("Set"));
    ASSERT_EQ(library->entryAdds.size(), 1u) << "the type-8 database is outside the mask";
    EXPECT_EQ(library->entryAdds[0].second.size(), 2u);

    // An empty list of entries and an unknown drive both fail before any database is reached, as
    // the count of 2 at the end confirms.
    EXPECT_FALSE(libraryTasks::addTracksToListOfDrive(weak(), 1, {}, "/media/usb1", "Set", 1).success);
    EXPECT_FALSE(libraryTasks::addTracksToListOfDrive(weak(), 1, entries, "/media/none", "Set", 1).success);
    library->entriesResult = error::StepFailed;
    // The mask 9 is 1 + 8, so both databases qualify. The first fails and the second is not tried,
    // which adds one call to the earlier one. No single drive is meant, so rootPath stays empty.
    info = libraryTasks::addTracksToListOnEveryDrive(weak(), 1, entries, "Set", 9);
    EXPECT_FALSE(info.success);
    EXPECT_TRUE(info.rootPath.isEmpty());
    EXPECT_EQ(library->entryAdds.size(), 2u) << "the first failure stops";
}

TEST_F(LibraryTasks, UniversalIdsStopAtTheFirstFailingList)
{
    EXPECT_TRUE(libraryTasks::addTracksByUniversalIds(weak(), {1, 2}, {10, 11}));
    // List 10 succeeds, 11 fails and 12 is never asked for. Tracks already added to list 10 are
    // not taken back through the library.
    library->failingListId = 11;
    library->listAdds.clear();
    EXPECT_FALSE(libraryTasks::addTracksByUniversalIds(weak(), {1, 2}, {10, 11, 12}));
    EXPECT_EQ(library->listAdds, (std::vector<long long>{10, 11}));
}

TEST_F(LibraryTasks, CleanUpRunsOnBothConnectionsOfEveryDatabaseOnTheSerialPool)
{
    std::error_code ec;
    auto device = library->addDevice(dir.filePath(QStringLiteral("media/usb1")).toStdString(), 0);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->addDatabaseLocationRelative("Halcyon Library", true, 1, {}, {}, ec));

    QFuture<bool> clean = QtConcurrent::run(
        serialThreadPool(), vey::handedOver([w = weak()] { return libraryTasks::cleanUpDatabases(w); }));
    // result() waits for the pool thread, so the count read next is final. One database with two
    // connections gives 2.
    EXPECT_TRUE(clean.result());
    EXPECT_EQ(library->cleanUps.load(), 2);

    // Busy on the first connection ends the task, so only one more call is counted: 2 + 1 = 3.
    library->cleanUpResult = error::Busy;
    clean = QtConcurrent::run(serialThreadPool(),
                              vey::handedOver([w = weak()] { return libraryTasks::cleanUpDatabases(w); }));
    EXPECT_FALSE(clean.result());
    EXPECT_EQ(library->cleanUps.load(), 3) << "a failed main clean-up skips the performance-data one";
}

} // namespace
