// The browser's request cycle: requests are checked, shown at once, filled by one background
// job at a time, and complete results are reused from the cache.
#include "library/tests/CollectionTestSupport.h"
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"

#include "library/analysis/AnalysisController.h"
#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/TrackCollectionCache.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/MetaDataUpdateJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "library/models/LibrarianCollectionModel.h"
#include "Librarian/sqlite/Statement.h"
#include "core/statetree/StateValue.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/veyMimeData.h"

#include <QSignalSpy>

#include <mutex>

#include <algorithm>
#include <thread>
#include <tuple>

using qm25test::waitUntil;

namespace {

// A controller over a real library of three tracks, with its own job queue and state map. Requests
// run in the background, so a test starts one and waits for its effect; suspending the queue holds
// a job back where the state before it runs matters.
class CollectionControllerTest : public testsupport::LibraryTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        database = m_librarian->databaseOfType(media("internal") + "/Halcyon Library", 1);
        // A fatal failure in SetUp() skips the test body, so no test goes on to use a null
        // database.
        ASSERT_TRUE(database);
        collectiontest::storeTitles(database, {"Deep Blue", "Blue Monday", "Red"});
        // 0 is the title, so the counts expected below follow from the three titles: "blue" finds
        // two and "blue mon" one.
        m_librarian->setSearchCategories({0});
        jobs = vey::makeRefcounted<JobController>(map);
        controller = vey::makeRefcounted<LibrarianCollectionController>(
            nullptr, "Collection", map, QString(), nullptr, m_librarian, nullptr, jobs.get());
    }
    void TearDown() override
    {
        // The controller was built with a plain pointer to the job controller, so it is released
        // first. The jobs are cancelled before the base class takes down the library they read
        // from.
        controller.reset();
        jobs->cancelAllJobs();
        jobs.reset();
        LibraryTest::TearDown();
    }

    // Carries no search text. The controller adds its own, from setSearchText() or the Search
    // property, when the request starts.
    CollectionJob::Settings wholeDatabase() const
    {
        CollectionJob::Settings settings;
        settings.collectionType = 1;
        settings.databaseType = 1;
        return settings;
    }
    // Requests and waits for the shown collection to complete.
    std::shared_ptr<librarian::TrackCollection> show(const QString& search)
    {
        controller->setSearchText(search);
        controller->startNewCollectionJob(wholeDatabase());
        // Taken right after the start because the controller puts the new collection in place at
        // once. The wait then follows this very collection and not one that might replace it.
        const auto shown = controller->displayedCollection();
        // A complete collection is not enough: the beacon goes when the controller has dealt with
        // the end of the job, and a new request before that would find a job still current. If no
        // collection is shown, the condition stays false and the wait fails.
        EXPECT_TRUE(waitUntil([&] {
            return shown && shown->isComplete() && !controller->currentJobBeacon();
        })) << search.toStdString();
        return shown;
    }

    long long count(const std::string& sql)
    {
        return testsupport::scalar<long long>(*database->connection(), sql, {});
    }

    std::shared_ptr<librarian::Database> database;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<JobController> jobs;
    vey::refptr<LibrarianCollectionController> controller;
};

} // namespace

TEST_F(CollectionControllerTest, InvalidRequestIsRefused)
{
    qm25test::MessageCapture messages;
    CollectionJob::Settings settings = wholeDatabase();
    // A list id without a collection type does not say what to read, so the request is refused
    // before anything is shown or queued.
    settings.collectionType = 0;
    settings.listId = 4;
    controller->startNewCollectionJob(settings);
    EXPECT_TRUE(messages.contains("Invalid CollectionJob::Settings object"));
    EXPECT_FALSE(controller->displayedCollection());
    EXPECT_FALSE(controller->currentJobBeacon());
}

TEST_F(CollectionControllerTest, RequestShowsAtOnceAndNewerOneSupersedes)
{
    // With the queue held, the first job can neither fill its collection nor finish, so the empty
    // list can be checked and the second request meets a job that is still waiting.
    jobs->jobQueue()->suspend();
    controller->startNewCollectionJob(wholeDatabase());
    const auto first = controller->displayedCollection();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->count(), 0u) << "shown empty before the job runs";
    EXPECT_EQ(controller->model()->trackCollection(), first);
    ASSERT_TRUE(controller->currentJobBeacon());
    const auto text = [this](const char* path) {
        vey::refptr<Translator> translator = translatorOf(map->findProperty(path).get());
        return translator ? translator->string() : QString();
    };
    // The map is new for each test, so the first job gets number 1.
    EXPECT_EQ(text("/Jobs/Job_1/Name"), "Updating Track List");
    EXPECT_EQ(text("/Jobs/Job_1/Icon"), "Refresh");

    // The spy has to be set up before the second request, which replaces the current beacon.
    QSignalSpy firstDone(controller->currentJobBeacon().data(), &JobEndBeacon::done);
    controller->setSearchText("blue");
    controller->startNewCollectionJob(wholeDatabase());
    EXPECT_EQ(firstDone.count(), 1) << "the waiting job left the queue";
    jobs->jobQueue()->resume();
    const auto second = controller->displayedCollection();
    ASSERT_TRUE(waitUntil([&] { return second->isComplete() && !controller->currentJobBeacon(); }));
    EXPECT_EQ(second->count(), 2u);
    EXPECT_EQ(controller->model()->rowCount(), 2);
    // The first collection was shown but not filled. Had it been cached, a later request for the
    // whole library would get an empty list.
    EXPECT_EQ(controller->collectionCache().count(), 1) << "only the job that ran is cached";
}

TEST_F(CollectionControllerTest, CacheServesRepeatsAndRefinesSearches)
{
    const auto all = show("");
    EXPECT_EQ(all->count(), 3u);
    const auto again = show("");
    EXPECT_EQ(again, all) << "a repeated request shows the cached result";

    const auto blue = show("blue");
    EXPECT_EQ(blue->count(), 2u);
    EXPECT_EQ(controller->lastRequest().sourceCollection, all) << "the search ran within the cached list";
    // Both "" and "blue" are cached and could serve as the source; the longer text wins because it
    // leaves fewer rows to search.
    const auto mon = show("blue mon");
    EXPECT_EQ(mon->count(), 1u);
    EXPECT_EQ(controller->lastRequest().sourceCollection, blue);

    controller->clearTrackCollectionCache();
    EXPECT_TRUE(controller->collectionCache().isEmpty());
    // The last request holds a pointer to its source as well, so clearing has to drop that too, or
    // stale rows would live on through it.
    EXPECT_FALSE(controller->lastRequest().sourceCollection);
    // The old collection is still held here, so its address cannot be used again and comparing the
    // pointers is enough.
    EXPECT_NE(show(""), all) << "after a clear the list is read again";
}

TEST_F(CollectionControllerTest, ALibraryChangeEmptiesTheCacheOfEveryList)
{
    show("");
    ASSERT_FALSE(controller->collectionCache().isEmpty());
    // A second list (the prepare list, the zone player's) on the same library.
    auto second = vey::makeRefcounted<LibrarianCollectionController>(
        nullptr, "Second", map, QString(), nullptr, m_librarian, nullptr, jobs.get());
    // Both controllers listen to the same library. The second registered later and must not have
    // taken the place of the first.
    m_librarian->notifyCollectionChanged();
    EXPECT_TRUE(controller->collectionCache().isEmpty()) << "not only the list made last";

    // Fills the cache again, as the notification above emptied it and the last check would
    // otherwise prove nothing.
    show("");
    second.reset();
    m_librarian->notifyCollectionChanged();
    EXPECT_TRUE(controller->collectionCache().isEmpty()) << "a list that went takes only its own callback";
}

TEST_F(CollectionControllerTest, EmptyCollectionFromAnotherThread)
{
    std::thread worker([this] { controller->setEmptyCollection(0x10); });
    // Waits before join(), so this thread is not stuck in join() while the collection is handed
    // over.
    ASSERT_TRUE(waitUntil([this] { return controller->displayedCollection() != nullptr; }));
    worker.join();
    // Compares the one bit asked for, so other flags on the collection do not matter.
    EXPECT_EQ(controller->displayedCollection()->flags() & 0x10, 0x10);
    EXPECT_TRUE(controller->displayedCollection()->isComplete());
    EXPECT_EQ(controller->model()->rowCount(), 0);
}

namespace {

// Makes a complete collection straight from ids, with no job and no need for the tracks to exist.
// That lets tests use ids such as -1 or 11, and give a sort order that describes the ids as they
// are listed.
std::shared_ptr<librarian::TrackCollection>
idsCollection(const std::shared_ptr<librarian::Librarian>& library, std::vector<long long> ids,
              librarian::TrackCollection::SortOrder order = {})
{
    auto collection = librarian::TrackCollection::create(library, 1, false);
    collection->setSortOrder(std::move(order));
    collection->setTrackIds(std::move(ids));
    return collection;
}

std::vector<int> selectedRows(QItemSelectionModel& selection)
{
    std::vector<int> rows;
    for (const QModelIndex& index : selection.selectedRows())
        rows.push_back(index.row());
    // The selection model promises no order for its rows, so they are sorted before a comparison.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

TEST_F(CollectionControllerTest, CurrentIndexIsClampedToTheRows)
{
    // Ten rows allow 0 to 9: -5 becomes 0, 50 and 1000 become 9, and 4 stays.
    controller->setTrackCollection(idsCollection(m_librarian, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (const auto& [asked, expected] :
         std::vector<std::pair<int, int>>{{-5, 0}, {50, 9}, {4, 4}, {1000, 9}}) {
        controller->restoreCurrentIndex(asked);
        EXPECT_EQ(controller->currentItemIndex(), expected) << asked;
        EXPECT_EQ(controller->selectionModel()->currentIndex().row(), expected) << asked;
        // Restoring the index also replaces the selection, so the row of the previous round is no
        // longer selected.
        EXPECT_EQ(selectedRows(*controller->selectionModel()), std::vector<int>{expected});
    }
    controller->setTrackCollection(idsCollection(m_librarian, {}));
    controller->setCurrentIndex(3);
    // With no rows the controller's index is 0 while the selection model has no current index, so
    // 0 alone does not prove that there is a row.
    EXPECT_EQ(controller->currentItemIndex(), 0);
    EXPECT_FALSE(controller->selectionModel()->currentIndex().isValid());
}

TEST_F(CollectionControllerTest, SelectedIdsSkipRowsWithoutTracks)
{
    controller->setTrackCollection(idsCollection(m_librarian, {11, -1, 13, 14}));
    QItemSelection selection;
    // The lower rows are selected first, yet the ids are expected from top to bottom: 11, 13, 14.
    // Row 1 holds -1, which is left out and reported.
    selection.select(controller->model()->index(2, 0), controller->model()->index(3, 0));
    selection.select(controller->model()->index(0, 0), controller->model()->index(1, 0));
    controller->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    qm25test::MessageCapture messages;
    EXPECT_EQ(controller->selectedTrackIds(), (QVector<qint64>{11, 13, 14}));
    EXPECT_TRUE(messages.contains("Found 1 invalid track id in this selection."));
}

TEST_F(CollectionControllerTest, SelectionFollowsTracksIntoTheNextCollection)
{
    QSignalSpy changed(controller.get(), &LibrarianCollectionController::trackCollectionChanged);
    controller->setTrackCollection(idsCollection(m_librarian, {1, 2, 3, 4, 5}, {{0, 0}}));
    controller->setCurrentIndex(1);
    // Rows 1 and 2 hold tracks 2 and 3, and track 2 is also the current one. Select adds to the
    // selection and leaves the current index alone.
    QItemSelection rows;
    rows.select(controller->model()->index(1, 0), controller->model()->index(2, 0));
    controller->selectionModel()->select(rows, QItemSelectionModel::Select);

    // A re-sort keeps the same tracks selected and the same track current.
    changed.clear();
    // In the reversed list track 2 is in row 3 and track 3 in row 2. Keeping row numbers instead
    // of tracks would leave rows 1 and 2 selected.
    controller->setTrackCollection(idsCollection(m_librarian, {5, 4, 3, 2, 1}, {{0, 1}}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toBool(), false);
    EXPECT_EQ(changed.at(0).at(1).toBool(), true) << "the selection was carried over";
    EXPECT_EQ(controller->selectionModel()->currentIndex().row(), 3);
    EXPECT_EQ(selectedRows(*controller->selectionModel()), (std::vector<int>{2, 3}));

    // The current track removed: the next track below it that is left becomes current.
    changed.clear();
    // Tracks 3 and 2 are gone. Track 2 was current, and the one below it, track 1, is now in row
    // 2.
    controller->setTrackCollection(idsCollection(m_librarian, {5, 4, 1}, {{0, 1}}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(controller->selectionModel()->currentIndex().row(), 2) << "track 1 follows the removed 2";
}

TEST_F(CollectionControllerTest, PlayersCheckTheShownFilesOneCheckAtATime)
{
    // Without one of the players' names no check starts.
    controller->setTrackCollection(idsCollection(m_librarian, {1, 2}));
    controller->startFileExistsJobForCurrentCollection();
    EXPECT_FALSE(controller->fileCheckBeacon());

    map->createProperty(QByteArray("/Configuration/Name"), StateValue::makeString("QS41"), true);
    librarian::Track gone;
    gone.m_path.setValue("Gone.mp3");
    gone.m_title.setValue("Gone");
    // Stored as true for a file that does not exist, so a later false can come from the check
    // alone.
    gone.m_metaDataFlag16.setValue(true);
    ASSERT_EQ(gone.store(false, *database->connection()), 0);
    const auto available = [&] {
        // Dropping the cached track makes the next call load it again, so the poll sees what the
        // check has stored.
        database->trackCache().erase(gone.id());
        // Read from a copy, taken under the track's lock: the check's job may be merging its
        // result into the cached track meanwhile.
        return database->track(gone.id())->boundCopy()->m_metaDataFlag16.value();
    };
    // A shown list that completes has its missing files marked.
    show("gone");
    EXPECT_TRUE(waitUntil([&] { return !available(); }));
    // Lets the check of the "gone" list end before the queue is held, so that the beacons below
    // belong to the new checks.
    EXPECT_TRUE(waitUntil([&] { return !controller->fileCheckBeacon(); }));

    jobs->jobQueue()->suspend();
    const auto shown = idsCollection(m_librarian, {1, 2});
    controller->setTrackCollection(shown);
    controller->startFileExistsJobForCurrentCollection();
    const QSharedPointer<JobEndBeacon> first = controller->fileCheckBeacon();
    ASSERT_TRUE(first);
    // Another object with the same ids in the same order. The controller compares what is in the
    // lists and not their pointers, so the waiting check and its beacon stay.
    controller->setTrackCollection(idsCollection(m_librarian, {1, 2}));
    controller->startFileExistsJobForCurrentCollection();
    EXPECT_EQ(controller->fileCheckBeacon(), first) << "the same collection again keeps its check";

    QSignalSpy firstDone(first.data(), &JobEndBeacon::done);
    // The same two tracks the other way round count as another list: the waiting check is stopped
    // and a new one with its own beacon takes its place.
    controller->setTrackCollection(idsCollection(m_librarian, {2, 1}, {{0, 1}}));
    controller->startFileExistsJobForCurrentCollection();
    EXPECT_TRUE(waitUntil([&] { return firstDone.count() == 1; })) << "another order stops the waiting check";
    ASSERT_TRUE(controller->fileCheckBeacon());
    EXPECT_NE(controller->fileCheckBeacon(), first);

    QSignalSpy secondDone(controller->fileCheckBeacon().data(), &JobEndBeacon::done);
    // An empty list still stops the check of the list before it, but starts none of its own.
    controller->setTrackCollection(idsCollection(m_librarian, {}));
    controller->startFileExistsJobForCurrentCollection();
    EXPECT_TRUE(waitUntil([&] { return secondDone.count() == 1; }));
    EXPECT_FALSE(controller->fileCheckBeacon()) << "an empty list is not checked";
    jobs->jobQueue()->resume();
}

TEST_F(CollectionControllerTest, LibraryChangesAreCoalescedIntoOneReload)
{
    // With true as the second value, a report reloads the list by itself. The next test passes
    // (true, false), and there the reload is put off.
    controller->setViewVisibility(false, true);
    const auto before = show("");
    // Created after the first load has ended, so it counts the jobs of the reload and not that
    // one.
    QSignalSpy jobsDone(jobs.get(), &JobController::jobDone);

    // The timer runs on this thread: every report of the worker lands within its 25 ms.
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i)
            controller->onTrackCollectionInvalidated(before);
    });
    // This thread handles no events while it waits here, so the ten reports are all in before the
    // reload can begin.
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return controller->displayedCollection() != before; }));
    EXPECT_TRUE(controller->collectionCache().isEmpty()) << "the stale result went";
    const auto reloaded = controller->displayedCollection();
    ASSERT_TRUE(waitUntil([&] { return reloaded->isComplete() && !controller->currentJobBeacon(); }));
    // Delivers events that are still waiting, so a second reload that was already announced would
    // show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(jobsDone.count(), 1) << "ten reports, one reload";
    EXPECT_EQ(reloaded->count(), 3u);
}

TEST_F(CollectionControllerTest, HiddenListOnPlayerReloadsWhenShown)
{
    controller->setViewVisibility(true, false);
    const auto before = show("");
    QSignalSpy jobsDone(jobs.get(), &JobController::jobDone);
    std::thread worker([&] { controller->onTrackCollectionInvalidated(before); });
    worker.join();
    // The report has arrived and is remembered, but it neither replaces the shown list nor starts
    // a job.
    ASSERT_TRUE(waitUntil([this] { return controller->isRefreshPending(); }));
    EXPECT_EQ(controller->displayedCollection(), before);
    EXPECT_FALSE(controller->currentJobBeacon());

    controller->setViewVisibility(true, true);
    // The change to visible uses up the pending mark and puts a new collection in place at once.
    // The job that fills it ends later, hence the wait below.
    EXPECT_FALSE(controller->isRefreshPending());
    EXPECT_NE(controller->displayedCollection(), before);
    ASSERT_TRUE(waitUntil([&] { return jobsDone.count() == 1; }));
}

namespace {

// The list moves the controller hands to the serial pool.
struct MoveRecorder
{
    struct Move
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
        unsigned destination;
    };
    // The returned function keeps a pointer to this recorder, so the recorder has to outlive its
    // use by the controller. The test that installs it sets an empty mover again before it ends.
    LibrarianCollectionController::ListMover mover()
    {
        return
            [this](const std::shared_ptr<librarian::List>&,
                   const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges, unsigned destination) {
                // The move arrives on a background thread while the test polls count(), so both
                // take the lock.
                std::lock_guard<std::mutex> lock(mutex);
                moves.push_back({ranges, destination});
                // 0 is what the list and track calls in these tests return on success.
                return 0;
            };
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return moves.size();
    }
    std::mutex mutex;
    std::vector<Move> moves;
};

} // namespace

TEST_F(CollectionControllerTest, PlaylistMovesAreMirroredAndDropsInsertOrMove)
{
    // Seven more titles beside the three from SetUp() make ten tracks, so positions run from 0 to
    // 9.
    collectiontest::storeTitles(database, {"4", "5", "6", "7", "8", "9", "10"});
    auto playlist = librarian::List::createForDatabase(1, database);
    playlist->m_title.setValue("Set");
    ASSERT_EQ(playlist->insert(), 0);
    const std::vector<long long> tracks = show("")->ids();
    ASSERT_EQ(tracks.size(), 10u);
    ASSERT_EQ(playlist->addTracksByUniversalIds(tracks, -1), 0);
    // Column 24 is the position within the list, with order 0 ascending and 1 descending.
    // setList() ties the rows to the stored playlist, without which the controller would have no
    // list to change.
    const auto showPlaylist = [&](int order) {
        auto shown = playlist->trackCollection(librarian::DatabaseInterruptor());
        ASSERT_TRUE(shown);
        shown->setSortOrder({{24, order}});
        shown->setList(playlist);
        controller->setTrackCollection(shown);
    };
    MoveRecorder recorder;
    controller->setListMover(recorder.mover());

    // Shown in reverse: rows 2 and 3 dragged to the top are rows 7 and 6 of the list, moved
    // below its last row.
    showPlaylist(1);
    QItemSelection rows;
    rows.select(controller->model()->index(2, 0), controller->model()->index(3, 0));
    controller->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    veyMimeData inside;
    inside.setData("semicolon-separated-list/Tessel/Browser", QStringList{"1"});
    // "Collection" is this controller's own name, so the drop is a move within the list. What
    // moves is taken from the selection and not from the id "1" in the data.
    inside.setData("Tessel/Source", "Collection");
    controller->addTracksFromMimeData(&inside, 0);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() == 1; }));
    // In reverse, row r of ten is position 9 - r, so rows 2 and 3 are 7 and 6. Above the first row
    // shown is below the last position, which gives destination 10.
    EXPECT_EQ(recorder.moves[0].ranges, (std::vector<std::pair<std::int32_t, std::int32_t>>{{7, 6}}));
    EXPECT_EQ(recorder.moves[0].destination, 10u);

    // Ascending, rows and positions are the same, so the destination 5 is passed on as it is.
    showPlaylist(0);
    controller->moveTracksByIndex(5, {"1", "x"});
    ASSERT_TRUE(waitUntil([&] { return recorder.count() == 2; }));
    EXPECT_EQ(recorder.moves[1].ranges, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {0, 0}}));
    EXPECT_EQ(recorder.moves[1].destination, 5u);

    // Dropped nowhere or carrying nothing the list takes: nothing happens.
    controller->moveTracksByIndex(11, {"1"});
    veyMimeData plainText;
    plainText.setData("text/plain", "hello");
    controller->addTracksFromMimeData(&plainText, 0);

    // Tracks dragged from another list are inserted by id; ids that are no numbers are skipped.
    veyMimeData fromPrepareList;
    fromPrepareList.setData("semicolon-separated-list/Tessel/Browser",
                            QStringList{QString::number(tracks[4]), "x"});
    fromPrepareList.setData("Tessel/Source", "Preparelist");
    QSignalSpy inserting(controller.get(), &LibrarianCollectionController::isInsertingChanged);
    controller->addTracksFromMimeData(&fromPrepareList, 0);
    EXPECT_TRUE(controller->isInserting());
    ASSERT_TRUE(waitUntil([&] { return !controller->isInserting(); }));
    // One signal when the insertion starts and one when it ends. The flag is set before
    // addTracksFromMimeData() returns, which the check above relies on.
    EXPECT_EQ(inserting.count(), 2);
    // The dropped track is in the playlist already and is added once more, so a playlist may hold
    // a track twice.
    EXPECT_EQ(playlist->countTracks(), 11);
    EXPECT_EQ(recorder.count(), 2u) << "no further move";

    // The real move renumbers the list: its first entry goes to the end.
    controller->setListMover({});
    showPlaylist(0);
    const long long first = controller->displayedCollection()->entryAt(0).trackId;
    // The list has eleven entries after the insertion, so 11 is now a valid destination: the end.
    controller->moveTracksByIndex(11, {"0"});
    ASSERT_TRUE(waitUntil([&] {
        // Reads the list anew on each poll, because the move runs in the background and the
        // collection shown earlier keeps its old order.
        auto now = playlist->trackCollection({{24, 0}}, librarian::DatabaseInterruptor());
        return now && now->count() == 11u && now->entryAt(10).trackId == first;
    }));
}

TEST_F(CollectionControllerTest, PlaylistRemovalTakesTheEntriesOfTheRows)
{
    auto playlist = librarian::List::createForDatabase(1, database);
    playlist->m_title.setValue("Set");
    ASSERT_EQ(playlist->insert(), 0);
    const std::vector<long long> tracks = show("")->ids();
    ASSERT_EQ(playlist->addTracksByUniversalIds(tracks, -1), 0);
    auto shown = playlist->trackCollection({{24, 0}}, librarian::DatabaseInterruptor());
    shown->setList(playlist);
    controller->setTrackCollection(shown);

    QSignalSpy removed(controller.get(), &LibrarianCollectionController::tracksRemoved);
    // A row past the end names no entry and removes nothing.
    controller->removeTrackAt(99);
    // The signal says that the removal has ended and not that something went, so it comes here too
    // and the count of three has to be checked as well.
    ASSERT_TRUE(waitUntil([&] { return removed.count() == 1; }));
    EXPECT_EQ(playlist->countTracks(), 3);

    QItemSelection rows;
    // The first and last of three rows, with a gap between them. Treating the selection as one
    // range would take the middle row too.
    rows.select(controller->model()->index(0, 0), controller->model()->index(0, 0));
    rows.select(controller->model()->index(2, 0), controller->model()->index(2, 0));
    controller->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    controller->removeTracks();
    ASSERT_TRUE(waitUntil([&] { return removed.count() == 2; }));
    // Read from the library again. The collection shown before still has its three entries, so its
    // row 1 says which track should be left.
    auto left = playlist->trackCollection({{24, 0}}, librarian::DatabaseInterruptor());
    ASSERT_TRUE(left);
    ASSERT_EQ(left->count(), 1u);
    EXPECT_EQ(left->entryAt(0).trackId, shown->entryAt(1).trackId);
}

TEST_F(CollectionControllerTest, CrateRemovalReachesCratesBelowAndNoOthers)
{
    // Every crate gets the three tracks, so a crate holds either 3 entries or, once emptied, 0.
    // The ids follow the table: A is 1, B is 2, AB is 3 and A_ is 4.
    const std::vector<long long> tracks = show("")->ids();
    const auto connection = database->connection();
    // Crates "A", "A/B", "AB" and "A_" (a LIKE wildcard in its name), each holding every track.
    const std::vector<std::pair<const char*, const char*>> crates = {
        {"A", "A;"}, {"B", "A;B;"}, {"AB", "AB;"}, {"A_", "A_;"}};
    for (std::size_t i = 0; i < crates.size(); ++i) {
        ASSERT_EQ(connection->executeWithValues(
                      "INSERT INTO List (id, type, title, path) VALUES (?, 4, ?, ?)",
                      {int(i + 1), std::string(crates[i].first), std::string(crates[i].second)}),
                  0);
        // The collection gives library-wide ids, while the table stores the ids local to this
        // database, so they have to be converted.
        for (std::size_t t = 0; t < tracks.size(); ++t)
            ASSERT_EQ(
                connection->executeWithValues("INSERT INTO ListTrackList (listId, listType, trackId, "
                                              "trackNumber) VALUES (?, 4, ?, ?)",
                                              {int(i + 1), database->localTrackId(tracks[t]), int(t + 1)}),
                0);
    }
    const auto entriesOf = [&](int listId) {
        return count("SELECT COUNT(*) FROM ListTrackList WHERE listId = " + std::to_string(listId));
    };
    QSignalSpy removed(controller.get(), &LibrarianCollectionController::tracksRemoved);
    // Shows the crate as the browser would, selects all its rows and removes them. It compares
    // with the signal count from before the call, so it can be used more than once with the same
    // spy.
    const auto removeAllFrom = [&](int listId) {
        auto crate = librarian::List::createForDatabase(4, database);
        ASSERT_EQ(librarian::List::loadByIdAndType(listId, 4, *connection, *crate), 0);
        auto shown = crate->trackCollection(librarian::DatabaseInterruptor());
        ASSERT_TRUE(shown);
        // 0x4 marks a crate. Removing from a crate also reaches the crates below it, so the
        // collection has to be known as one.
        ASSERT_EQ(shown->flags() & 0x4, 0x4);
        shown->setList(crate);
        controller->setTrackCollection(shown);
        QItemSelection rows;
        rows.select(controller->model()->index(0, 0), controller->model()->index(int(shown->count()) - 1, 0));
        controller->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
        const int before = removed.count();
        controller->removeTracks();
        ASSERT_TRUE(waitUntil([&] { return removed.count() == before + 1; }));
    };

    // As a LIKE pattern "A_;" would match "AB;" as well, because "_" takes any one character.
    removeAllFrom(4);
    EXPECT_EQ(entriesOf(4), 0);
    EXPECT_EQ(entriesOf(3), 3) << "\"A_\" is no pattern that takes \"AB\"";
    EXPECT_EQ(entriesOf(1), 3);

    // Every level of a path ends in ";", so "A;" begins "A;B;" but not "AB;". Comparing without
    // the separator would empty AB too.
    removeAllFrom(1);
    EXPECT_EQ(entriesOf(1), 0);
    EXPECT_EQ(entriesOf(2), 0) << "the crate below A";
    EXPECT_EQ(entriesOf(3), 3) << "AB is beside A, not below it";
}

namespace {

// The kind tests that answer true, by name.
QString kindsOf(const LibrarianCollectionController& c)
{
    QStringList kinds;
    // Several of these can be true at once, so the names are joined in the order of the table.
    // Those with a "+" say what the list allows, and the others say what it is.
    const std::pair<bool, const char*> tests[] = {
        {c.isCurrentCollectionWholeDatabase(), "database"},
        {c.isCurrentCollectionWholeDevice(), "device"},
        {c.isCurrentCollectionCrate(), "crate"},
        {c.isCurrentCollectionFileSystem(), "folder"},
        {c.isCurrentCollectionPlaylist(), "playlist"},
        {c.isCurrentCollectionITunes(), "itunes"},
        {c.isCurrentCollectionHistorylist(), "history"},
        {c.isCurrentCollectionSerato(), "serato"},
        {c.isCurrentCollectionTraktor(), "traktor"},
        {c.isCurrentCollectionRekordBox(), "rekordbox"},
        {c.isCurrentCollectionRavudedo(), "ravudedo"},
        {c.canCurrentCollectionAddTracks(), "+add"},
        {c.canCurrentCollectionShowTrackPreviews(), "+preview"},
        {c.isMetaDataEditable(), "+edit"},
    };
    for (const auto& [answer, name] : tests)
        if (answer)
            kinds << name;
    return kinds.join(' ');
}

// Records the field updates that the model sends out in place of carrying them out. The model gets
// it as a QObject, so the slot has to keep the name and argument types the model calls.
class MetaDataSink : public QObject
{
    Q_OBJECT
public:
    struct Update
    {
        QList<MetaDataUpdateJob::Track> tracks;
        int field;
        QVariant value;
    };
    std::vector<Update> updates;

public slots:
    void updateMetaDataInternal(QList<MetaDataUpdateJob::Track> tracks, int field, QVariant value)
    {
        updates.push_back({tracks, field, value});
    }
};

} // namespace

TEST_F(CollectionControllerTest, KindTestsReadTheShownCollection)
{
    EXPECT_EQ(kindsOf(*controller), "+add") << "no collection: adding allowed, no previews";
    EXPECT_TRUE(controller->isCurrentCollectionEmpty());
    EXPECT_EQ(controller->totalDuration(), "0s");
    EXPECT_EQ(controller->totalFileBytes(), "0.0 MB");

    // The values are bits that can be combined: 0x30 is a playlist (0x10) from iTunes (0x20), and
    // 0x84 is a crate (0x4) from Serato (0x80). These imported kinds lose adding, previews and
    // editing. History alone keeps adding and previews but cannot be edited.
    const std::pair<int, const char*> cases[] = {
        {0x1, "database +add +preview +edit"},
        {0x2, "device +add +preview +edit"},
        {0x10, "playlist +add +preview +edit"},
        {0x30, "playlist itunes"},
        {0x84, "crate serato"},
        {0x40, "history +add +preview"},
        {0x50, "playlist +add +preview +edit"}, // the history flag only counts alone
        {0x1000, "ravudedo +add +preview +edit"},
        {0x1010, "playlist +add +preview +edit"},
        {0x8, "folder"},
        {0x910, "playlist traktor rekordbox"},
    };
    QSignalSpy clearing(controller.get(), &LibrarianCollectionController::isClearingChanged);
    QSignalSpy kindChanged(controller.get(), &AbstractCollectionController::currentCollectionTypeChanged);
    for (const auto& [flags, expected] : cases) {
        clearing.clear();
        controller->setEmptyCollection(flags);
        EXPECT_EQ(kindsOf(*controller), expected) << std::hex << flags;
        ASSERT_EQ(clearing.count(), 2) << "cleared while the empty collection goes in";
        EXPECT_TRUE(clearing.at(0).at(0).toBool());
        EXPECT_FALSE(clearing.at(1).at(0).toBool());
        EXPECT_TRUE(controller->isCurrentCollectionComplete());
        EXPECT_FALSE(controller->isCurrentCollectionReorderable()) << "no stored list behind it";
    }
    // At least one signal for each case. The exact number is left open, since one change may
    // report more than once.
    EXPECT_GE(kindChanged.count(), int(std::size(cases)));
}

TEST_F(CollectionControllerTest, SelectedIdsAsTextAndOneFieldForManyRows)
{
    m_librarian->setKeyNotationCallback([] { return 0; });
    show("");
    const std::vector<long long> ids = controller->displayedCollection()->ids();
    ASSERT_EQ(ids.size(), 3u);
    // Selects single rows, so that a selection with gaps can be made, and replaces the one before.
    const auto select = [&](std::initializer_list<int> rows) {
        QItemSelection selection;
        for (const int row : rows)
            selection.select(controller->model()->index(row, 0), controller->model()->index(row, 0));
        controller->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    };
    select({1});
    EXPECT_EQ(controller->getSelectedTrackIds(), QString::number(ids[1]));
    select({0, 1, 2});
    EXPECT_EQ(controller->getSelectedTrackIds(),
              QStringLiteral("%1;%2;%3").arg(ids[0]).arg(ids[1]).arg(ids[2]));
    // Two rows give two URLs with one line break between them and none at the end.
    select({0, 2});
    EXPECT_TRUE(controller->getSelectedTrackUris().contains("file:///")) << "local-file URLs";
    EXPECT_EQ(controller->getSelectedTrackUris().count('\n'), 1);

    MetaDataSink sink;
    controller->model()->setLibraryController(&sink);
    QSignalSpy confirm(controller.get(), &LibrarianCollectionController::confirmMultiSelectionMetadataChange);
    QSignalSpy repainted(controller->model(), &QAbstractItemModel::dataChanged);
    controller->saveCurrentCollectionSelection();
    select({1}); // the saved rows are what the edit takes
    // This call notes the text and asks for confirmation, with the number of saved rows. Nothing
    // is written until setDataForSelected().
    controller->multiSelectionMetadataChange("H#", "key");
    ASSERT_EQ(confirm.count(), 1);
    EXPECT_EQ(confirm.at(0).at(0).toInt(), 2);
    EXPECT_EQ(confirm.at(0).at(1).toString(), "key");
    controller->setDataForSelected();
    EXPECT_TRUE(sink.updates.empty()) << "a text naming no key changes nothing";
    // Two rows were saved. They are repainted so that the refused text does not stay on display.
    EXPECT_EQ(repainted.count(), 2) << "each saved row shows its stored key again";

    // A track is handed over as a tuple with one id and one path, so each can be picked by its
    // type.
    const auto id = [](const MetaDataUpdateJob::Track& t) { return std::get<qint64>(t); };
    const auto path = [](const MetaDataUpdateJob::Track& t) { return std::get<QString>(t); };
    controller->multiSelectionMetadataChange("Am", "key");
    controller->setDataForSelected();
    controller->multiSelectionMetadataChange("", "key");
    controller->setDataForSelected();
    controller->multiSelectionMetadataChange("Dub", "nonsense");
    controller->setDataForSelected();
    const std::vector<MetaDataSink::Update>& u = sink.updates;
    // Three edits got through, "Am", the empty text and the unknown role, and each sends two
    // updates. The refused "H#" sent none.
    ASSERT_EQ(u.size(), 6u);
    ASSERT_EQ(u[0].tracks.size(), 2);
    EXPECT_EQ(id(u[0].tracks[0]), ids[0]);
    EXPECT_EQ(id(u[0].tracks[1]), ids[2]);
    EXPECT_EQ(u[0].field, 261);
    // A key edit goes out twice: first as a number in field 261, then as the text for the file's
    // tag in field 6. Clearing follows the same pattern with -1 and an empty text.
    EXPECT_EQ(u[0].value, QVariant(1));
    ASSERT_EQ(u[1].tracks.size(), 2);
    EXPECT_TRUE(path(u[1].tracks[1]).endsWith("Red.mp3"));
    EXPECT_EQ(u[1].field, 6) << "the key's tag field";
    EXPECT_EQ(u[1].value, QVariant("Am"));
    EXPECT_EQ(u[2].value, QVariant(-1)) << "an empty text clears the key";
    EXPECT_EQ(u[3].value, QVariant(QString()));
    EXPECT_EQ(u[4].field, 0) << "an unknown role name is role 0";
    EXPECT_EQ(u[5].field, 0);
}

TEST_F(CollectionControllerTest, ListsKeepTheirSearchTextAndKeysFollowTheDisplayMode)
{
    // The property has to exist before the controller is built, so the one from SetUp() is dropped
    // below and a new one made that finds both lists.
    map->createProperty(QByteArray("/Client/Librarian/Collections"),
                        StateValue::fromQStringListWithIndex(0, 0, {"All", "Crate A"}, false), true);
    map->createProperty(QByteArray("/Client/Preferences/Profile/Application/KeyDisplayMode"),
                        StateValue::fromQStringListWithIndex(0, 0, {"a", "b", "c", "d", "e", "f"}, false),
                        true);
    controller.reset();
    controller = vey::makeRefcounted<LibrarianCollectionController>(
        nullptr, "Collection", map, QString(), nullptr, m_librarian, nullptr, jobs.get());
    const auto list = [&](const char* path) {
        return translatorCast<StringListTranslator>(map->findProperty(path));
    };
    const auto search = translatorOf(map->findProperty(controller->propertyPath("Search")).get());
    ASSERT_TRUE(search);
    // Changes the current list first and then sends the request, so the controller can swap in the
    // search text of the new list before it searches.
    const auto showList = [&](int index) {
        list("/Client/Librarian/Collections")->setCurrentIndex(index);
        controller->startNewCollectionJob(wholeDatabase());
    };
    // The row count is part of the condition because the list shown before may still be complete
    // and without a job just after a text is set. The counts 2 and 3 tell the searched list from
    // the whole one.
    const auto settled = [&](std::size_t rows) {
        return waitUntil([&] {
            const auto shown = controller->displayedCollection();
            return shown && shown->isComplete() && !controller->currentJobBeacon() && shown->count() == rows;
        });
    };

    showList(0);
    // Setting the property is enough to start the search; no request is sent by hand.
    search->setStringValue("blue");
    ASSERT_TRUE(settled(2));
    EXPECT_TRUE(controller->isShowingSearchResult());
    showList(1);
    EXPECT_EQ(search->string(), "") << "the other list has no text of its own";
    ASSERT_TRUE(settled(3)) << "and is not searched for the text of the list left";
    EXPECT_FALSE(controller->isShowingSearchResult());
    showList(0);
    EXPECT_EQ(search->string(), "blue");
    ASSERT_TRUE(settled(2));

    // The notation is the index of the entry plus 1: index 0 gives 1, and index 3 further down
    // gives 4.
    EXPECT_EQ(controller->keyDisplayMode(), 1) << "the first entry is notation 1";
    QSignalSpy repainted(controller->model(), &QAbstractItemModel::dataChanged);
    list("/Client/Preferences/Profile/Application/KeyDisplayMode")->setCurrentIndex(3);
    EXPECT_EQ(controller->keyDisplayMode(), 4);
    // One signal covers both "blue" rows and names just the key role, so the other cells need no
    // repaint.
    ASSERT_EQ(repainted.count(), 1);
    EXPECT_EQ(repainted.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(repainted.at(0).at(1).toModelIndex().row(), 1);
    EXPECT_EQ(repainted.at(0).at(2).value<QVector<int>>(), QVector<int>{AbstractCollectionModel::Key});
}

TEST_F(CollectionControllerTest, CompletionIsReportedOnceAlsoForACompleteCollection)
{
    QSignalSpy complete(controller.get(), &LibrarianCollectionController::trackCollectionComplete);
    auto done = idsCollection(m_librarian, {1, 2});
    done->updateUniqueFilterValues(true, librarian::DatabaseInterruptor());
    ASSERT_TRUE(done->isComplete());
    // No job runs for a collection that is already complete, so the controller has to report its
    // completion itself, or whoever waits for the signal would wait for good.
    controller->setTrackCollection(done);
    EXPECT_EQ(complete.count(), 1);
    const auto updating =
        translatorCast<TwoStateTranslator>(map->findProperty(controller->propertyPath("Updating")));
    ASSERT_TRUE(updating);
    EXPECT_FALSE(updating->state());

    // A completion from a worker for a collection no longer shown still reaches QML, but
    // leaves Updating alone.
    auto filling = librarian::TrackCollection::create(m_librarian, 1, false);
    controller->setTrackCollection(filling);
    EXPECT_TRUE(updating->state()) << "an incomplete collection is still filling";
    // The report names a collection that has been replaced. If it cleared Updating, the list that
    // is still filling would look finished.
    std::thread worker([&] { controller->onTrackCollectionComplete(done); });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return complete.count() == 2; }));
    EXPECT_TRUE(updating->state());
}

// The browser's column headers: the arrow follows the sorting the model reports for the rows
// shown; a tap on the column it marks turns the order round, a tap on another column sorts by
// that one ascending. Each tap is followed through to the rows, with a search on and off.
TEST_F(CollectionControllerTest, HeaderTapsSortTheRowsAndTheArrowShowsTheirOrder)
{
    // By tempo the order is Deep Blue (118), Red (122), Blue Monday (126), which differs from the
    // order by title. A row order therefore shows which column was used.
    for (const auto& [title, bpm] : {std::pair{"Deep Blue", 118.0}, {"Blue Monday", 126.0}, {"Red", 122.0}})
        ASSERT_EQ(database->connection()->executeWithValues("UPDATE Track SET bpmAnalyzed = ? WHERE path = ?",
                                                            {bpm, std::string(title) + ".mp3"}),
                  0);
    LibrarianCollectionModel& model = *controller->model();
    struct Arrow
    {
        QString role;
        bool descending = false;
    } arrow;
    QObject::connect(&model, &LibrarianCollectionModel::resetColumnSorting, [&] { arrow = Arrow(); });
    QObject::connect(&model, &AbstractCollectionModel::columnSortingChangedFor,
                     [&](const QString& role, Qt::SortOrder order, int sortIndex) {
                         // A single column is reported with -1 and the first of several with 0.
                         // Later ranks are ignored, so the arrow marks the main column.
                         if (sortIndex <= 0)
                             arrow = {role, order == Qt::DescendingOrder};
                     });
    const auto search = translatorOf(map->findProperty(controller->propertyPath("Search")).get());
    ASSERT_TRUE(search);
    // Also waits for the model to hold the collection, because during a re-sort the model goes on
    // showing the old rows until the new ones are complete.
    const auto settle = [&] {
        return waitUntil([&] {
            const auto shown = controller->displayedCollection();
            return shown && shown->isComplete() && !controller->currentJobBeacon() &&
                   model.trackCollection() == shown;
        });
    };
    const auto songs = [&] {
        QStringList titles;
        for (int row = 0; row < model.rowCount(); ++row)
            titles << model.data(model.index(row, 0), AbstractCollectionModel::Song).toString();
        return titles;
    };

    // The whole library in no order of a column: no arrow, and the first tap sorts ascending.
    controller->startNewCollectionJob(wholeDatabase());
    ASSERT_TRUE(settle());
    // Asks the model to report its sorting again. With no column sorted the arrow stays empty,
    // which makes the first tap in the table an ascending one.
    model.updateColumnSortings();
    EXPECT_EQ(arrow.role, QString());

    const QString kTap = QStringLiteral("tap");
    struct Step
    {
        QString action; // "tap" on a role, or "search" for a text
        QString value;
        QStringList rows;
        QString arrowRole;
        bool descending;
    };
    // Each step starts from the state the one before left, so the order of the entries matters.
    // When step 8 clears the search, the library comes back by tempo descending: 126, 122, 118, so
    // Blue Monday, Red, Deep Blue.
    const std::vector<Step> steps = {
        {kTap, "song", {"Blue Monday", "Deep Blue", "Red"}, "song", false},
        {kTap, "song", {"Red", "Deep Blue", "Blue Monday"}, "song", true},
        {kTap, "song", {"Blue Monday", "Deep Blue", "Red"}, "song", false},
        {"search", "blue", {"Blue Monday", "Deep Blue"}, "song", false},
        {kTap, "song", {"Deep Blue", "Blue Monday"}, "song", true},
        {kTap, "bpm", {"Deep Blue", "Blue Monday"}, "bpm", false},
        {kTap, "bpm", {"Blue Monday", "Deep Blue"}, "bpm", true},
        {"search", "", {"Blue Monday", "Red", "Deep Blue"}, "bpm", true},
        {kTap, "bpm", {"Deep Blue", "Red", "Blue Monday"}, "bpm", false},
        {kTap, "song", {"Blue Monday", "Deep Blue", "Red"}, "song", false},
        {"search", "blue", {"Blue Monday", "Deep Blue"}, "song", false},
        {kTap, "song", {"Deep Blue", "Blue Monday"}, "song", true},
        {kTap, "song", {"Blue Monday", "Deep Blue"}, "song", false},
        {"search", "blue m", {"Blue Monday"}, "song", false},
        {"search", "", {"Blue Monday", "Deep Blue", "Red"}, "song", false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.action == kTap) {
            // Descending is asked for just when the arrow marks this column and points up. A tap
            // on another column, or on one sorted downwards, gives ascending.
            const bool turnsRound = arrow.role == step.value && !arrow.descending;
            controller->sortColumn(step.value, turnsRound ? Qt::DescendingOrder : Qt::AscendingOrder, false);
        } else {
            search->setStringValue(step.value);
        }
        const std::string what = "step " + std::to_string(i + 1) + ": " + step.action.toStdString() + " \"" +
                                 step.value.toStdString() + "\"";
        ASSERT_TRUE(settle()) << what;
        EXPECT_EQ(songs(), step.rows) << what << " shows " << songs().join(", ").toStdString();
        EXPECT_EQ(arrow.role, step.arrowRole) << what;
        EXPECT_EQ(arrow.descending, step.descending) << what;
        // Once a step has settled, the order last asked for and the order of the rows shown have
        // to agree. The next test looks at the time in between, when they differ.
        EXPECT_EQ(controller->getLastSortingRole(), step.arrowRole) << what;
        EXPECT_EQ(controller->getLastSortOrder() == Qt::DescendingOrder, step.descending) << what;
    }
}

// While a re-sort fills, the rows of the old order stay, and so does the arrow; both change
// when it is complete.
TEST_F(CollectionControllerTest, TheArrowChangesWithTheRowsOfAReSort)
{
    LibrarianCollectionModel& model = *controller->model();
    QSignalSpy arrows(&model, &AbstractCollectionModel::columnSortingChangedFor);
    CollectionJob::Settings settings = wholeDatabase();
    // Each pair is a column and an order: 0 is the title, and order 0 is ascending.
    settings.sorting = {{0, 0}};
    controller->startNewCollectionJob(settings);
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3 && !controller->currentJobBeacon(); }));
    const QString first = model.data(model.index(0, 0), AbstractCollectionModel::Song).toString();
    EXPECT_EQ(first, QStringLiteral("Blue Monday"));
    ASSERT_FALSE(arrows.isEmpty());
    EXPECT_EQ(arrows.last().at(0).toString(), QStringLiteral("song"));
    EXPECT_EQ(arrows.last().at(1).value<Qt::SortOrder>(), Qt::AscendingOrder);
    EXPECT_EQ(arrows.last().at(2).toInt(), -1) << "a single column has no rank";

    // Holds the re-sort back, so the state between the request and its result can be examined for
    // as long as needed.
    jobs->jobQueue()->suspend();
    arrows.clear();
    controller->sortColumn(QStringLiteral("song"), Qt::DescendingOrder, false);
    EXPECT_EQ(controller->getLastSortOrder(), Qt::DescendingOrder) << "the request";
    // Makes the model report while the old rows are still in place. The answer has to be ascending
    // although the controller already says descending.
    model.updateColumnSortings();
    ASSERT_EQ(arrows.count(), 1);
    EXPECT_EQ(arrows.last().at(1).value<Qt::SortOrder>(), Qt::AscendingOrder) << "the rows shown";
    EXPECT_EQ(model.data(model.index(0, 0), AbstractCollectionModel::Song).toString(), first);

    jobs->jobQueue()->resume();
    // Waits for the new first row. "Red" comes last by title, so it can be on top only when the
    // descending order has arrived.
    ASSERT_TRUE(waitUntil([&] {
        return model.data(model.index(0, 0), AbstractCollectionModel::Song).toString() ==
               QStringLiteral("Red");
    }));
    EXPECT_EQ(arrows.last().at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);

    // Several columns are ranked from 0.
    arrows.clear();
    // By artist ascending first, then by title descending among equal artists.
    settings.sorting = {{1, 0}, {0, 1}};
    controller->startNewCollectionJob(settings);
    ASSERT_TRUE(waitUntil([&] { return !controller->currentJobBeacon() && arrows.count() >= 2; }));
    // Adds one more full report, so the last two signals belong together: artist with rank 0, then
    // song with rank 1.
    model.updateColumnSortings();
    ASSERT_GE(arrows.count(), 2);
    const QList<QVariant> artist = arrows.at(arrows.count() - 2);
    EXPECT_EQ(artist.at(0).toString(), QStringLiteral("artist"));
    EXPECT_EQ(artist.at(2).toInt(), 0);
    EXPECT_EQ(arrows.last().at(0).toString(), QStringLiteral("song"));
    EXPECT_EQ(arrows.last().at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
    EXPECT_EQ(arrows.last().at(2).toInt(), 1);
}

#include "CollectionControllerTest.moc"

// A playlist in the browser: shown in its own order, then in the order of a tapped column,
// narrowed by a search and by the filter boxes' values; a list whose name holds wildcards shows
// only its own tracks.
TEST_F(CollectionControllerTest, APlaylistShowsInTheChosenOrderAndIsNarrowedBySearchAndFilter)
{
    auto connection = database->connection();
    // All three lists are of type 1, and each path is the title followed by ";".
    ASSERT_EQ(
        connection->executeWithValues(
            "INSERT INTO List (id, type, title, path) VALUES (1, 1, 'Set', 'Set;'), (2, 1, '5_%', '5_%;'), "
            "(3, 1, '5x0', '5x0;')",
            {}),
        0);
    // Set: Red, Deep Blue, Blue Monday; "5_%" holds Red, "5x0" Deep Blue.
    for (const auto& [listId, title, number] : std::vector<std::tuple<int, const char*, int>>{
             {1, "Red", 1}, {1, "Deep Blue", 2}, {1, "Blue Monday", 3}, {2, "Red", 1}, {3, "Deep Blue", 1}})
        ASSERT_EQ(
            connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) SELECT ?, 1, t.id, ? "
                "FROM Track AS t WHERE t.path LIKE ?",
                {listId, number, std::string("%") + title + ".mp3"}),
            0);
    // Requests name a list by its id in the library and not by the row id in the table, so the row
    // id is mapped first.
    const auto listIdOf = [&](long long local) { return database->addSourceIdMapping(local, 1); };
    LibrarianCollectionModel& model = *controller->model();
    const auto songs = [&] {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row, 0), AbstractCollectionModel::Song).toString();
        return rows;
    };
    // Sends a request for one playlist in its own order (column 24, ascending) and waits twice:
    // for the collection to be filled, then for the model to show as many rows. Sorting is set
    // anew each time, so a column tapped earlier has no effect on the next call.
    const auto showList = [&](long long local, librarian::TrackCollection::FilterValues filters,
                              const QString& search) {
        CollectionJob::Settings settings;
        settings.collectionType = 0x10;
        settings.listKind = 1;
        settings.listId = listIdOf(local);
        settings.databaseType = 1;
        settings.sorting = {{24, 0}};
        settings.filters = std::move(filters);
        controller->setSearchText(search);
        controller->startNewCollectionJob(settings);
        const auto shown = controller->displayedCollection();
        return waitUntil([&] { return shown && shown->isComplete() && !controller->currentJobBeacon(); }) &&
               waitUntil([&] { return model.rowCount() == int(shown->count()); });
    };
    // Asks for the shown collection on every poll, because sortColumn() replaces it.
    const auto settle = [&] {
        return waitUntil([&] {
            const auto shown = controller->displayedCollection();
            return shown && shown->isComplete() && !controller->currentJobBeacon() &&
                   model.rowCount() == int(shown->count());
        });
    };
    ASSERT_TRUE(showList(1, {}, QString()));
    EXPECT_EQ(songs(), (QStringList{"Red", "Deep Blue", "Blue Monday"})) << "the list's own order";
    controller->sortColumn(QStringLiteral("song"), Qt::AscendingOrder, false);
    // Each order has the same three rows, so the row count cannot tell the old list from the
    // re-sorted one. The first title can: it changes from Red to Blue Monday.
    ASSERT_TRUE(waitUntil([&] { return settle() && songs().value(0) == "Blue Monday"; }));
    EXPECT_EQ(songs(), (QStringList{"Blue Monday", "Deep Blue", "Red"}));
    controller->sortColumn(QStringLiteral("song"), Qt::DescendingOrder, false);
    ASSERT_TRUE(waitUntil([&] { return settle() && songs().value(0) == "Red"; }));
    EXPECT_EQ(songs(), (QStringList{"Red", "Deep Blue", "Blue Monday"}));

    // The list's own order is back: Deep Blue stands before Blue Monday, where sorting by title
    // would put it after.
    ASSERT_TRUE(showList(1, {}, QStringLiteral("blue")));
    EXPECT_EQ(songs(), (QStringList{"Deep Blue", "Blue Monday"})) << "the search narrows the list";
    // The filter is keyed by column, here 0 for the title, and holds the values to let through.
    ASSERT_TRUE(showList(1, {{0, {librarian::ValueVariant(std::string("Red"))}}}, QString()));
    EXPECT_EQ(songs(), (QStringList{"Red"})) << "the filter narrows the list";
    // A search without matches still completes, so the wait ends with an empty list and does not
    // run out of time.
    ASSERT_TRUE(showList(1, {}, QStringLiteral("zzz")));
    EXPECT_EQ(songs(), QStringList()) << "nothing matches: an empty list";

    // Taken as a LIKE pattern, "5_%;" would match "5x0;" too, with "_" taking the "x" and "%" the
    // "0", and Deep Blue would appear beside Red.
    ASSERT_TRUE(showList(2, {}, QString()));
    EXPECT_EQ(songs(), (QStringList{"Red"})) << "\"_\" and \"%\" in the name match only themselves";
}
