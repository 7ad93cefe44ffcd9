// The prepare list of the current drive: the rows being loaded onto decks, which leave the list
// once their deck reports the load complete, and the selection added through the library node.
#include "library/tests/CollectionTestSupport.h"
#include "library/tests/DriveEjectionFixture.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/PreparelistController.h"
#include "library/models/LibrarianCollectionModel.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

#include <QSignalSpy>

using namespace drivetest;

namespace {

// Runs each test on the database of the usb1 drive. Decks are played by report(), which raises
// their track triggers, and the outcome is read back through pending() for the rows being loaded
// and shownTitles() for the list itself.
class PreparelistControllerTest : public DriveEjectionTest
{
protected:
    void SetUp() override
    {
        DriveEjectionTest::SetUp();
        database = m_librarian->deviceForPath(usb1.toStdString())->database(1);
        ASSERT_TRUE(database);
    }
    void TearDown() override
    {
        // Released first, so that this fixture holds no reference to the database while the base
        // class tears down.
        database.reset();
        DriveEjectionTest::TearDown();
    }

    PreparelistController& prepare() const { return *controller->preparelistController(); }
    // The prepare list of the drive with the titles, shown.
    void showPrepareList(std::initializer_list<const char*> titles)
    {
        const auto list = m_librarian->createPrepareList(m_librarian->deviceForPath(usb1.toStdString()));
        ASSERT_TRUE(list);
        // The titles have to be stored before the lookup below, which finds each track by its
        // path, the title plus ".mp3".
        collectiontest::storeTitles(database, titles);
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (const char* title : titles)
            tracks.push_back(database->trackByPath(std::string(title) + ".mp3"));
        ASSERT_EQ(list->addTracks(tracks, -1, false, false), 0);
        prepare().setPrepareListDevicePath(usb1);
        // The rows arrive through a job. The row count is part of the condition so that a complete
        // but still empty list does not end the wait; titles must therefore name at least one
        // track.
        ASSERT_TRUE(waitUntil([this] { return shownComplete() && prepare().model()->rowCount() > 0; }));
    }
    // False while no collection is displayed, while rows are still missing or while a job is under
    // way.
    bool shownComplete() const
    {
        const auto shown = prepare().displayedCollection();
        return shown && shown->isComplete() && !prepare().currentJobBeacon();
    }
    // Cuts each title out of its path: for a path ending in "/t0.mp3" the part after the last
    // slash is "t0.mp3", and the part before the first dot is "t0". Titles used here must not
    // contain a dot.
    QStringList shownTitles() const
    {
        QStringList titles;
        for (int row = 0; row < prepare().model()->rowCount(); ++row)
            titles << prepare().trackPathAt(row).section('/', -1).section('.', 0, 0);
        return titles;
    }
    // Decks count from 1: report(2, "SongLoadingComplete") sets
    // /Engine/Deck2/Track/SongLoadingComplete to on.
    void report(int deck, const char* what)
    {
        setOn(QStringLiteral("/Engine/Deck%1/Track/%2").arg(deck).arg(QLatin1String(what)).toUtf8(), true);
    }
    // Holds one row per deck, with deck 1 at index 0; -1 means that the deck has no row pending.
    std::vector<int> pending() const { return prepare().indexesForLoadingDecks(); }

    std::shared_ptr<librarian::Database> database;
};

} // namespace

// All cases share one list of six tracks, rows 0 to 5, and differ in what happens to two pending
// rows.
TEST_F(PreparelistControllerTest, PendingRowsFollowTheRowsRemoved)
{
    struct Case
    {
        const char* name;
        std::vector<int> before; // deck 1, deck 2
        std::function<void()> act;
        std::vector<int> after;
    };
    // When row r is removed, a pending row with a higher index drops by one, one equal to r
    // becomes -1 and a lower one stays: {5, 2} without row 2 gives {4, -1}. A failed load removes
    // no row and only clears its own deck, so {3, 1} gives {-1, 1}. The row is the first argument
    // of setIndexForLoadingDeck() and the deck the second, so (7, 3) names deck 3.
    const std::vector<Case> cases{
        {"deck 2 loaded row 2: deck 1's row 5 moves up",
         {5, 2},
         [this] { report(2, "SongLoadingComplete"); },
         {4, -1}},
        {"a row below is not touched", {1, 3}, [this] { report(2, "SongLoadingComplete"); }, {1, -1}},
        {"both decks loading one row", {2, 2}, [this] { report(1, "SongLoadingComplete"); }, {-1, -1}},
        {"a failed load keeps the row", {3, 1}, [this] { report(1, "SongLoadingFailed"); }, {-1, 1}},
        {"removed by hand", {0, 4}, [this] { prepare().removeTrackAt(0); }, {-1, 3}},
        {"a deck the player lacks", {1, 2}, [this] { prepare().setIndexForLoadingDeck(7, 3); }, {1, 2}},
        {"a row past the list's end removes nothing", {1, 2}, [this] { prepare().removeTrackAt(9); }, {1, 2}},
    };
    // A fatal assertion in a helper returns from the helper alone; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(showPrepareList({"t0", "t1", "t2", "t3", "t4", "t5"}));
    for (const Case& c : cases) {
        // Both decks are set anew, so nothing left pending by the previous case carries over.
        prepare().setIndexForLoadingDeck(c.before[0], 1);
        prepare().setIndexForLoadingDeck(c.before[1], 2);
        c.act();
        EXPECT_EQ(pending(), c.after) << c.name;
        // Every report is lowered again.
        EXPECT_FALSE(on("/Engine/Deck1/Track/SongLoadingComplete")) << c.name;
        EXPECT_FALSE(on("/Engine/Deck2/Track/SongLoadingFailed")) << c.name;
    }
}

TEST_F(PreparelistControllerTest, ALoadedTrackLeavesTheList)
{
    ASSERT_NO_FATAL_FAILURE(showPrepareList({"a", "b", "c"}));
    EXPECT_EQ(shownTitles(), (QStringList{"a", "b", "c"}));
    // From another thread, as the deck's loader reports.
    std::thread([this] { prepare().setIndexForLoadingDeck(1, 2); }).join();
    // Polled, since the row set from the other thread need not be visible here as soon as that
    // thread has ended. Index 1 is deck 2.
    ASSERT_TRUE(waitUntil([this] { return pending()[1] == 1; }));
    report(2, "SongLoadingComplete");
    // Each try starts the job again and waits for it to finish, so a reload that still shows "b"
    // is followed by another one.
    ASSERT_TRUE(waitUntil([this] {
        prepare().restartLastCollectionJob();
        return waitUntil([this] { return shownComplete(); }) && shownTitles() == QStringList{"a", "c"};
    }));
    // A second report with no row pending only lowers the trigger.
    report(2, "SongLoadingComplete");
    EXPECT_FALSE(on("/Engine/Deck2/Track/SongLoadingComplete"));
    EXPECT_EQ(prepare().model()->rowCount(), 2);

    // A successful clear forgets every pending row; a failed one keeps them.
    prepare().setIndexForLoadingDeck(0, 1);
    // Has to exist before the failing call, whose message it is to catch.
    qm25test::MessageCapture messages;
    prepare().onClearDisplayedPlaylistFinished(false);
    EXPECT_TRUE(messages.contains("Failure while clearing playlist"));
    EXPECT_EQ(pending()[0], 0);
    prepare().onClearDisplayedPlaylistFinished(true);
    EXPECT_EQ(pending(), (std::vector<int>{-1, -1}));
}

// Follows a track from the selection in the collection view to the prepare list, with the trigger
// on the library node as the only link between the two.
TEST_F(PreparelistControllerTest, TheSelectionIsAddedThroughTheLibraryNode)
{
    ASSERT_NO_FATAL_FAILURE(showPrepareList({"queued"}));
    // Stored in the database after the list was filled, so "picked" can reach the prepare list
    // only by being added.
    collectiontest::storeTitles(database, {"picked"});
    auto& collection = *controller->collectionController();
    CollectionJob::Settings all;
    all.collectionType = 1;
    all.databaseType = 1;
    collection.startNewCollectionJob(all);
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = collection.displayedCollection();
        return shown && shown->isComplete() && !collection.currentJobBeacon();
    }));
    // Stays -1 when no row matches, and the assertion after the loop then stops the test before a
    // row is selected.
    int picked = -1;
    for (int row = 0; row < collection.model()->rowCount(); ++row)
        if (collection.trackPathAt(row).endsWith("picked.mp3"))
            picked = row;
    ASSERT_GE(picked, 0);
    collection.selectionModel()->select(collection.model()->index(picked, 0),
                                        QItemSelectionModel::ClearAndSelect);

    // Connected before the trigger is raised. The count is read without waiting, so the signal has
    // to come before setOn() returns.
    QSignalSpy added(&prepare(), &PreparelistController::trackAddedToPrepareList);
    setOn("/Client/Librarian/AddToPrepareArea", true);
    EXPECT_FALSE(on("/Client/Librarian/AddToPrepareArea"));
    EXPECT_EQ(added.count(), 1);
    ASSERT_TRUE(waitUntil([this] {
        prepare().restartLastCollectionJob();
        return waitUntil([this] { return shownComplete(); }) &&
               shownTitles() == QStringList{"queued", "picked"};
    }));

    // No drive: an empty prepare list is shown.
    prepare().setPrepareListDevicePath(QString());
    // Nothing waits here either: the empty list has to be displayed by the time this call returns.
    prepare().showPrepareList();
    ASSERT_TRUE(prepare().displayedCollection());
    EXPECT_EQ(prepare().model()->rowCount(), 0);
    EXPECT_EQ(prepare().displayedCollection()->flags() & 16, 16);
}
