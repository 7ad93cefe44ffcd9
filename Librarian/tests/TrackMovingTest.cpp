// Moving tracks into a drive's library, storing new records and adding tracks to lists
// by path, on real temporary databases.
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Device.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

#include <mutex>

using namespace librarian;

namespace {

// Keeps each move as a pair of moved id and resulting id, in order of arrival. The tests read
// events right after the call under test, so they count on the handlers having run by the time it
// returns.
class MovedRecorder : public vey::Notifier::Observer
{
public:
    // Unsubscribing here, and not in the base class, matters: the mutex and the vector are
    // destroyed before the base destructor runs, and a late notification would use them.
    ~MovedRecorder() override { unsubscribeAll(); }
    void onMoved(const TrackNotification::MovedToLibrarian& moved)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(moved.movedId, moved.resultId);
    }
    std::mutex mutex;
    std::vector<std::pair<long long, long long>> events;
};

// Counts the track-count events that name a list by its path.
class ListEvents : public vey::Notifier::Observer
{
public:
    // The tests use this as a local object while the notifier lives on with the library, so the
    // subscription has to end with the object.
    ~ListEvents() override { unsubscribeAll(); }
    void onCount(const ListNotification::TrackCountChanged& changed)
    {
        if (!changed.byId)
            ++byPath;
    }
    int byPath = 0;
};

// Works with two databases for files on the same drive: m_files, the file-system database of the
// internal library, and m_drive, the library on usb1. A move takes a track from the first to the
// second.
class TrackMovingTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("usb1/Music")));
        // The fixed databases come with the default device, so it has to be added before
        // fixedDatabase is asked for one.
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        m_files = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use both
        // databases without checking them again.
        ASSERT_NE(m_files, nullptr);
        m_drive = m_librarian->databaseOfType(media("usb1/Music/x.mp3"), EDatabaseType::Library);
        ASSERT_NE(m_drive, nullptr);
        // Subscribed last, so that nothing posted during the setup is recorded.
        m_librarian->notifier()->subscribe<TrackNotification::MovedToLibrarian>(&m_moved,
                                                                                &MovedRecorder::onMoved);
    }

    // A track stored in the database; the cached object of its universal id.
    std::shared_ptr<Track> stored(const std::shared_ptr<Database>& database, const std::string& path,
                                  const std::string& title = "T")
    {
        // The local track only serves to write the row. After the store its id() is the universal
        // id under which the database hands out its own object.
        Track track;
        track.m_path.setValue(path);
        track.m_title.setValue(title);
        EXPECT_EQ(track.store(false, *database->connection()), 0);
        return database->track(track.id());
    }

    // Runs a query that gives one number. It serves for COUNT(*) and also for reading a single
    // column, such as idTrackInExternalDatabase.
    long long count(const std::shared_ptr<Database>& database, const std::string& sql,
                    const std::vector<ValueVariant>& values = {})
    {
        return testsupport::scalar<long long>(*database->connection(), sql, values);
    }

    std::shared_ptr<Database> m_files;
    std::shared_ptr<Database> m_drive;
    MovedRecorder m_moved;
};

} // namespace

// Covers a full move: the track row, its performance data and its copy mark go to the drive, and
// the rows that stood for the track elsewhere are pointed at the new one.
TEST_F(TrackMovingTest, ATrackOfTheFileDatabaseIsCopiedAndItsReferencesFollow)
{
    const std::string path = media("usb1/Music/a.mp3");
    const std::shared_ptr<Track> source = stored(m_files, path, "Song");
    ASSERT_NE(source, nullptr);
    PerformanceData data;
    // Performance data has its own connection and is tied to the track by the row id alone. The
    // copy gets a new row id, so the data has to be written again under that id.
    data.m_id.setValue(source->m_id.value());
    data.m_isAnalyzed.setValue(true);
    ASSERT_EQ(data.insert(*m_files->performanceDataConnection()), 0);
    // The file-system row was itself copied from elsewhere: the copy keeps that mark.
    CopiedTrack mark;
    mark.m_trackId.setValue(source->m_id.value());
    mark.m_uuidOfSourceDatabase.setValue("elsewhere");
    mark.m_idOfTrackInSourceDatabase.setValue(7);
    ASSERT_EQ(mark.insert(*m_files->connection()), 0);
    // A third database refers to the file-system row.
    const auto third = m_librarian->databaseOfType(media("usb2/x.mp3"), EDatabaseType::Library);
    ASSERT_NE(third, nullptr);
    // Gives the third database a row that points at the source's row in m_files. referenceRow is
    // the row id in the third database, not a universal id.
    long long referenceRow = -1;
    ASSERT_EQ(m_librarian->createTrackReference(third, *source, referenceRow), 0);

    // Taken before the move, because the notification is compared with the id the track had then.
    const long long sourceId = source->id();
    Track result;
    ASSERT_EQ(m_librarian->moveTrackToLibrarian(source, result), 0);

    EXPECT_EQ(result.database(), m_drive);
    EXPECT_EQ(result.m_title.value(), "Song");
    EXPECT_EQ(result.absolutePath(), path);
    // The condition isExternalTrack = 0 makes sure that the drive holds the track itself and not a
    // reference to it.
    EXPECT_EQ(count(m_drive, "SELECT COUNT(*) FROM Track WHERE isExternalTrack = 0"), 1);
    const long long newRow = result.m_id.value();
    EXPECT_EQ(testsupport::scalar<long long>(*m_drive->performanceDataConnection(),
                                             "SELECT isAnalyzed FROM PerformanceData WHERE id = ?", {newRow}),
              1);
    EXPECT_EQ(count(m_drive, "SELECT COUNT(*) FROM CopiedTrack WHERE trackId = ?", {newRow}), 1);

    const std::string driveUuid = m_drive->connection()->uuid();
    // Both older rows keep their own ids and now name the drive's uuid and the new row: the source
    // row in m_files has become a reference, and the row in the third database no longer points at
    // m_files.
    for (const auto& [database, row] :
         {std::pair{m_files, source->m_id.value()}, std::pair{third, referenceRow}}) {
        EXPECT_EQ(count(database,
                        "SELECT COUNT(*) FROM Track WHERE id = ? AND isExternalTrack = 1 AND "
                        "uuidOfExternalDatabase = ? AND idTrackInExternalDatabase = ?",
                        {row, driveUuid, newRow}),
                  1)
            << database->path();
    }
    // Two rows were redirected, but the move is told once, with the old and the new universal id.
    ASSERT_EQ(m_moved.events.size(), 1u);
    EXPECT_EQ(m_moved.events.front(), std::make_pair(sourceId, result.id()));

    // The reference now leads to the copy; a list of ids names the origin.
    const auto ids =
        loadTracksByIds(*m_librarian, {sourceId, 123456, third->addTrackIdMapping(referenceRow)});
    // The source id and the third database's reference both end at the copy, while 123456 belongs
    // to no track and is passed through. Order and length of the list stay, and equal results are
    // not merged.
    EXPECT_EQ(ids, (std::vector<long long>{result.id(), 123456, result.id()}));
    EXPECT_TRUE(loadTracksByIds(*m_librarian, {}).empty());
}

TEST_F(TrackMovingTest, CasesThatMakeNoCopy)
{
    // The drive already holds the path: the file-system track becomes a reference to it.
    const std::string path = media("usb1/Music/b.mp3");
    // Both databases get a row for the same file, with different titles to tell them apart.
    const std::shared_ptr<Track> existing = stored(m_drive, path, "On drive");
    const std::shared_ptr<Track> duplicate = stored(m_files, path, "In files");
    Track result;
    ASSERT_EQ(m_librarian->moveTrackToLibrarian(duplicate, result), 0);
    EXPECT_EQ(result.id(), existing->id());
    // The drive still has one row, so nothing was copied; the row in m_files names the existing
    // one as its origin instead.
    EXPECT_EQ(count(m_drive, "SELECT COUNT(*) FROM Track"), 1);
    EXPECT_EQ(
        count(m_files, "SELECT idTrackInExternalDatabase FROM Track WHERE id = ?", {duplicate->m_id.value()}),
        existing->m_id.value());
    ASSERT_EQ(m_moved.events.size(), 1u);
    EXPECT_EQ(m_moved.events.back(), std::make_pair(duplicate->id(), existing->id()));

    // A track of a drive's library stays; the notification names no moved track.
    Track same;
    ASSERT_EQ(m_librarian->moveTrackToLibrarian(existing, same), 0);
    EXPECT_EQ(same.id(), existing->id());
    ASSERT_EQ(m_moved.events.size(), 2u);
    EXPECT_EQ(m_moved.events.back(), std::make_pair(-1LL, existing->id()));

    // A reference whose origin is in a drive's library answers the origin, silently.
    const std::shared_ptr<Track> reference = m_files->track(duplicate->id());
    // The first move of this test turned the row into a reference, and the object handed out for
    // it has to show that. The rest of the case depends on it.
    ASSERT_TRUE(reference->m_isExternalTrack.value());
    Track origin;
    ASSERT_EQ(m_librarian->moveTrackToLibrarian(reference, origin), 0);
    EXPECT_EQ(origin.id(), existing->id());
    EXPECT_EQ(origin.m_title.value(), "On drive");
    EXPECT_EQ(m_moved.events.size(), 2u);

    Track untouched;
    // A null source is answered with an error and posts nothing, so the number of events stays at
    // 2.
    EXPECT_EQ(m_librarian->moveTrackToLibrarian(nullptr, untouched), error::TrackNotFound);
    EXPECT_EQ(m_moved.events.size(), 2u);
}

TEST_F(TrackMovingTest, NewRecordsAreStoredPerDatabaseAndBound)
{
    std::vector<Librarian::TrackRecord> records;
    // usb1 comes twice with usb2 in between, so the records have to be assigned by their paths and
    // not by their position. The growing size gives the names n0, n1 and n2.
    for (const std::string drive : {"usb1", "usb2", "usb1"}) {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(media(drive + "/Music/n" + std::to_string(records.size()) + ".mp3"));
        auto data = std::make_shared<PerformanceData>();
        data->m_isRendered.setValue(true);
        records.emplace_back(track, data);
    }
    ASSERT_EQ(m_librarian->copyTracksToDatabase(records, EDatabaseType::Library, DatabaseInterruptor()), 0);
    const auto usb2 = m_librarian->databaseOfType(media("usb2/x"), EDatabaseType::Library);
    // The track objects passed in are bound themselves, so the caller can go on using its own
    // pointers.
    EXPECT_EQ(records[0].first->database(), m_drive);
    EXPECT_EQ(records[1].first->database(), usb2);
    // Records 0 and 2 belong to usb1, which makes two rows there, and record 1 goes to usb2.
    EXPECT_EQ(count(m_drive, "SELECT COUNT(*) FROM Track"), 2);
    EXPECT_EQ(testsupport::scalar<long long>(*usb2->performanceDataConnection(),
                                             "SELECT isRendered FROM PerformanceData WHERE id = ?",
                                             {records[1].first->m_id.value()}),
              1);
    // The id an object got from the store has to be the one a lookup by its path gives.
    for (const auto& record : records)
        EXPECT_EQ(m_librarian->trackByPathOnDevices(record.first->absolutePath())->id(), record.first->id());

    // An interrupted store leaves the records unbound.
    DatabaseInterruptor stopped;
    // Interrupted before the call starts, so the outcome does not depend on timing.
    stopped.interrupt();
    auto late = std::make_shared<Track>();
    late->m_path.setValue(media("usb1/Music/late.mp3"));
    std::vector<Librarian::TrackRecord> more{{late, std::make_shared<PerformanceData>()}};
    EXPECT_EQ(m_librarian->copyTracksToDatabase(more, EDatabaseType::Library, stopped), error::Interrupted);
    // A track that belongs to no stored row has the id -1.
    EXPECT_EQ(late->id(), -1);
}

TEST_F(TrackMovingTest, TracksAreAddedToTheCrateOfEachDatabase)
{
    const auto usb2 = m_librarian->databaseOfType(media("usb2/x"), EDatabaseType::Library);
    std::vector<std::shared_ptr<List>> crates;
    // Each database gets its own crate with the same title and path. The row holds the path as
    // "Crate;", while addTracksToList is given the list {"Crate"}; both name this crate.
    for (const auto& database : {m_drive, usb2}) {
        auto crate = std::make_shared<List>();
        crate->m_title.setValue("Crate");
        crate->m_path.setValue("Crate;");
        crate->m_type.setValue(EListType::Crate);
        ASSERT_EQ(crate->insert(*database->connection()), 0);
        crates.push_back(crate);
    }
    const auto first = stored(m_drive, media("usb1/Music/1.mp3"));
    const auto second = stored(usb2, media("usb2/Music/2.mp3"));
    EXPECT_EQ(m_librarian->addTracksToList({first, second}, {}, EDatabaseType::Library, -1), 0);
    EXPECT_EQ(count(m_drive, "SELECT COUNT(*) FROM ListTrackList"), 0) << "an empty path adds nothing";

    ListEvents events;
    // Subscribed before the call that adds nothing, so the count of 0 afterwards is a real result.
    m_librarian->notifier()->subscribe<ListNotification::TrackCountChanged>(&events, &ListEvents::onCount);
    // A track without a database is passed over, and nothing added means nothing posted.
    EXPECT_EQ(
        m_librarian->addTracksToList({std::make_shared<Track>()}, {"Crate"}, EDatabaseType::Library, -1), 0);
    EXPECT_EQ(events.byPath, 0);

    ASSERT_EQ(m_librarian->addTracksToList({first, second}, {"Crate"}, EDatabaseType::Library, -1), 0);
    // Each database's crate tells of its count, then the operation of the path.
    EXPECT_EQ(events.byPath, 3);
    // Each crate has one entry although two tracks were passed: a track goes into the crate of its
    // own database.
    EXPECT_EQ(
        count(m_drive, "SELECT COUNT(*) FROM ListTrackList WHERE listId = ?", {crates[0]->m_id.value()}), 1);
    EXPECT_EQ(count(usb2, "SELECT COUNT(*) FROM ListTrackList WHERE listId = ?", {crates[1]->m_id.value()}),
              1);

    // A null pointer is an error, unlike the track without a database, which was passed over with
    // the result 0.
    EXPECT_EQ(m_librarian->addTracksToList({first, nullptr}, {"Crate"}, EDatabaseType::Library, -1),
              error::TrackNotFound);
    // Being a copy of a stored track, it still belongs to a database and is not passed over. Its
    // reference names a uuid that no database here has, so the origin cannot be found and the call
    // reports that.
    auto dangling = std::make_shared<Track>(*first);
    dangling->m_isExternalTrack.setValue(true);
    dangling->m_uuidOfExternalDatabase.setValue("nowhere");
    dangling->m_idTrackInExternalDatabase.setValue(99);
    EXPECT_EQ(m_librarian->addTracksToList({dangling}, {"Crate"}, EDatabaseType::Library, -1),
              error::ExternalTrackNotResolved);
}

TEST_F(TrackMovingTest, TheOperationsOfTheLibraryTasks)
{
    const auto track = stored(m_drive, media("usb1/Music/h.mp3"));
    PerformanceData data;
    data.m_id.setValue(track->m_id.value());
    data.m_isAnalyzed.setValue(true);
    ASSERT_EQ(data.insert(*m_drive->performanceDataConnection()), 0);
    const auto found = m_librarian->findPerformanceData(track->id());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->m_isAnalyzed.value());
    EXPECT_EQ(m_librarian->findPerformanceData(987654), nullptr);

    // History: none until one is made in the current device.
    EXPECT_EQ(m_librarian->addTrackToCurrentHistorylistOfTracksDevice(*track, 100, 0),
              error::NoCurrentHistoryList);
    // The current device has to be set first, since the new list is made there and the track's
    // device is asked for its current history.
    m_librarian->setCurrentDevice(m_librarian->deviceOfDatabase(*m_drive));
    ASSERT_EQ(m_librarian->createListInCurrentDevice("Tonight"), 0);
    const auto history = m_drive->currentHistoryList();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(m_librarian->addTrackToCurrentHistorylistOfTracksDevice(*track, 100, 0), 0);
    EXPECT_EQ(count(m_drive, "SELECT COUNT(*) FROM ListTrackList WHERE listId = ?", {history->m_id.value()}),
              1);

    // By universal list id, and by list name with file paths.
    ASSERT_EQ(m_librarian->addTracksByUniversalIdsToList(history->universalId(), {track->id()}, 1), 0);
    // The same track was added a second time and is now listed twice, so entries of this list are
    // not merged by track.
    EXPECT_EQ(count(m_drive, "SELECT COUNT(*) FROM ListTrackList WHERE listId = ?", {history->m_id.value()}),
              2);
    EXPECT_EQ(m_librarian->addTracksByUniversalIdsToList(424242, {track->id()}, 1), error::NotFound);
    // No step above makes a list called Legacy, so the call has to provide it. The path is
    // resolved to the track stored at the start.
    ASSERT_EQ(
        m_librarian->addEntriesToList(m_drive, EListType::Playlist, "Legacy", {media("usb1/Music/h.mp3")}),
        0);
    // An entry names its list by id and type together, so the join needs both.
    EXPECT_EQ(count(m_drive,
                    "SELECT COUNT(*) FROM ListTrackList AS e JOIN List AS l ON l.id = e.listId AND l.type = "
                    "e.listType WHERE l.title = 'Legacy'"),
              1);
}

// Lets the first write to the drive fail and checks that everything that would follow it was left
// alone.
TEST_F(TrackMovingTest, AFailedCopyChangesNothing)
{
    const auto source = stored(m_files, media("usb1/Music/f.mp3"), "Kept");
    long long referenceRow = -1;
    const auto third = m_librarian->databaseOfType(media("usb2/x.mp3"), EDatabaseType::Library);
    // The reference is made before the trigger below exists, so that there is a row the failed
    // move could wrongly redirect.
    ASSERT_EQ(m_librarian->createTrackReference(third, *source, referenceRow), 0);
    // The drive's library refuses every new track row.
    ASSERT_EQ(m_drive->connection()->executeWithValues(
                  "CREATE TRIGGER refuse BEFORE INSERT ON Track BEGIN SELECT RAISE(ABORT, 'full'); END", {}),
              0);

    Track result;
    // The copy has to be stored before anything that points at the source is rewritten. With the
    // insert refused, no event is posted, the source stays a track of its own and the third
    // database still names it.
    EXPECT_NE(m_librarian->moveTrackToLibrarian(source, result), 0);
    EXPECT_TRUE(m_moved.events.empty());
    EXPECT_EQ(count(m_files, "SELECT COUNT(*) FROM Track WHERE id = ? AND isExternalTrack = 0",
                    {source->m_id.value()}),
              1);
    EXPECT_EQ(count(third, "SELECT idTrackInExternalDatabase FROM Track WHERE id = ?", {referenceRow}),
              source->m_id.value());
    EXPECT_EQ(count(m_drive, "SELECT COUNT(*) FROM Track"), 0);
}
