// The lists controllers of the library node: selecting in a tree (shown path, the collection
// request made), the tracks of a selected playlist, renumbering, stored sortings and the
// rebuilds that list changes of the library cause. Real temporary drives, fake hot-plugger.
#include "library/tests/CollectionTestSupport.h"
#include "library/tests/DriveEjectionFixture.h"
#include "library/tests/SilentWav.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/RavudedosDatabaseModel.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateValue.h"
#include "core/util/veyMimeData.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/ListsController.h"
#include "library/jobs/CollectionJob.h"
#include "library/jobs/PackListJob.h"
#include "library/models/LibrarianCollectionModel.h"
#include "library/models/ListsModel.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>

using namespace drivetest;
using namespace DeviceModelRoles;

namespace {

// Tests here write lists and tracks straight into the database of the drive at usb1 and then act
// through the controllers, as the screens would. The trees and the track list are filled by jobs,
// so a test has to wait for them with rebuilt(), waitUntil() or showsCompleteCollection() before
// it reads rows.
class ListsControllerTest : public DriveEjectionTest
{
protected:
    void SetUp() override
    {
        DriveEjectionTest::SetUp();
        // The device is looked up just after this call, so the controller has to take notice of
        // the drive first.
        controller->handleDeviceChange();
        drive = m_librarian->deviceForPath(usb1.toStdString());
        // Fatal, because the next line dereferences the pointer; TearDown still runs and copes
        // with both members being empty.
        ASSERT_TRUE(drive);
        database = drive->database(1);
        ASSERT_TRUE(database);
    }
    void TearDown() override
    {
        // The fixture gives up its own references before the base class takes the library apart,
        // the database ahead of the drive it came from.
        database.reset();
        drive.reset();
        DriveEjectionTest::TearDown();
    }

    // Makes the list the path names, with the titles given from the top down. Tests add a folder
    // before the lists inside it and pass isFolder for it: {"Sets"} as a folder, then {"Sets",
    // "Friday"}.
    std::shared_ptr<librarian::List> addList(int type, std::vector<std::string> path, bool isFolder = false)
    {
        auto list = librarian::List::createForDatabase(type, database);
        EXPECT_EQ(librarian::ListPath::resolve(*database, type, path, isFolder, -1, *list), 0);
        return list;
    }
    // Tracks of the titles in the drive's library, in that order in the list.
    void fill(const std::shared_ptr<librarian::List>& list, std::initializer_list<const char*> titles)
    {
        // The tracks have to be stored before the loop below can look them up, each under its
        // title with ".mp3" added.
        collectiontest::storeTitles(database, titles);
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (const char* title : titles)
            tracks.push_back(database->trackByPath(std::string(title) + ".mp3"));
        // A fatal failure leaves just this helper, and the calling test goes on, so later count
        // checks may then fail as a consequence.
        ASSERT_EQ(list->addTracks(tracks, -1, false, false), 0);
    }
    // Refreshes the tree and tells whether an update arrived in time. The spy is set up before the
    // refresh so that a signal sent at once is counted too. Needed after lists were written to the
    // database and before indexes are taken from the tree.
    static bool rebuilt(ListsController& lists)
    {
        QSignalSpy updated(lists.listModel(), &AbstractDatabaseModel::modelStructureUpdated);
        lists.refreshModel();
        return waitUntil([&updated] { return updated.count() > 0; });
    }
    // The index of the list path below the drive in the controller's tree.
    QModelIndex indexOf(ListsController& lists, QStringList titles) const
    {
        // No titles give the drive's own row. A path the tree does not hold gives an invalid
        // index, which tests use to check that a list is gone or has not appeared yet.
        return lists.listModel()->indexForPath(QStringList{usb1} + titles);
    }
    // The titles of the drive's playlist at the path, in its order; none while it does not exist.
    QStringList playlistTitles(const std::vector<std::string>& path)
    {
        // Returned empty when the path is not found, so the helper can be polled while a job is
        // still making the playlist. An empty result alone does not tell a list that does not
        // exist from one without tracks.
        QStringList titles;
        auto found = librarian::List::createForDatabase(librarian::EListType::Playlist, database);
        if (librarian::List::findByPath(*database->connection(), librarian::EListType::Playlist, path,
                                        *found) != 0)
            return titles;
        librarian::DatabaseInterruptor interruptor;
        for (const auto& track : PackListJob::tracksOfList(*m_librarian, database, found, false, interruptor))
            titles << QString::fromStdString(track->m_title.value());
        return titles;
    }
    // Sets the role straight in the device model, which lets a test turn the same temporary drive
    // into a removable one or a built-in one.
    void setEjectable(bool ejectable)
    {
        devices().deviceModel().setData(devices().indexOfDevicePath(usb1), ejectable, IsEjectable);
    }
    // Asked from the controller at each call and not kept, since the restart test destroys the
    // controller and makes a new one.
    LibrarianCollectionController& collection() const { return *controller->collectionController(); }
    // Both conditions matter. After a new request the old collection can still be on display and
    // complete, so without the check for a running job a wait could end on the previous list.
    bool showsCompleteCollection() const
    {
        const auto shown = collection().displayedCollection();
        return shown && shown->isComplete() && !collection().currentJobBeacon();
    }

    std::shared_ptr<librarian::Device> drive;
    std::shared_ptr<librarian::Database> database;
};

} // namespace

// Crates show the drive in front of the path even when it is built in ("USB1"). Playlists do so
// just for a removable drive: "Sets/Friday" becomes "USB1/Sets/Friday". The drive row of the
// playlists on a built-in drive gives an empty path and an empty title.
TEST_F(ListsControllerTest, TheSelectedPathStartsWithTheDriveForCratesAndRemovableDrives)
{
    addList(librarian::EListType::Playlist, {"Sets"}, true);
    addList(librarian::EListType::Playlist, {"Sets", "Friday"});
    ListsController& crates = *controller->cratesController();
    ListsController& playlists = *controller->playlistsController();
    // The lists were written directly to the database, so both trees are read again before indexes
    // are looked up.
    ASSERT_TRUE(rebuilt(crates) && rebuilt(playlists));
    struct Case
    {
        ListsController* lists;
        QStringList titles;
        bool ejectable;
        const char* path;
        const char* title;
    };
    for (const Case& c :
         std::vector<Case>{{&crates, {}, false, "USB1", "USB1"},
                           {&playlists, {"Sets", "Friday"}, false, "Sets/Friday", "Friday"},
                           {&playlists, {"Sets", "Friday"}, true, "USB1/Sets/Friday", "Friday"},
                           {&playlists, {}, false, "", ""}}) {
        // Has to precede the selection, because the path announced by the signal depends on it.
        setEjectable(c.ejectable);
        const QModelIndex index = indexOf(*c.lists, c.titles);
        ASSERT_TRUE(index.isValid()) << c.path;
        // Made anew in each pass and after the drive was changed, so signals caused by that change
        // or by an earlier case are not counted.
        QSignalSpy about(c.lists, &AbstractListsController::aboutToSelect);
        QSignalSpy changed(c.lists, &AbstractListsController::selectedPathChanged);
        // With these further arguments the call moves the selection without requesting tracks,
        // which the last check of the test relies on.
        c.lists->select(QVariant::fromValue(index), 0, true, true);
        EXPECT_EQ(about.count(), 1);
        // Fatal, since the next line reads the first recorded signal.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toString(), QString::fromLatin1(c.path));
        EXPECT_EQ(c.lists->selectedPath(), QString::fromLatin1(c.path));
        EXPECT_EQ(c.lists->selectedTitle(), QString::fromLatin1(c.title));
        // The library node follows the selection of both trees.
        EXPECT_TRUE(controller->selectedListPath().endsWith("/" + QString::fromLatin1(c.path)));
    }
    // Only selecting the index: no collection request was made.
    EXPECT_FALSE(collection().currentJobBeacon());
}

// The request is recorded during select itself, so it can be read without waiting. A playlist is
// asked for by its id, a crate by its path and its device.
TEST_F(ListsControllerTest, ASelectionAsksTheCollectionForItsList)
{
    addList(librarian::EListType::Playlist, {"Warm up"});
    addList(librarian::EListType::Crate, {"House"});
    ListsController& crates = *controller->cratesController();
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(crates) && rebuilt(playlists));
    const QModelIndex warmUp = indexOf(playlists, {"Warm up"});
    // The id comes from the row itself, so the request is checked against what the tree shows and
    // not against the list made above.
    const qint64 id = warmUp.data(ListsModel::UniqueIdRole).toLongLong();

    playlists.select(QVariant::fromValue(warmUp));
    EXPECT_EQ(collection().lastRequest().listId, id);
    EXPECT_EQ(collection().lastRequest().collectionType, 16);
    // A playlist selected without a sorting of its own is asked for in list order. In the tests of
    // the list jobs the same column 24 with 1 in place of 0 gives the reverse of that order.
    EXPECT_EQ(collection().lastRequest().sorting, (librarian::TrackCollection::SortOrder{{24, 0}}));

    crates.select(QVariant::fromValue(indexOf(crates, {"House"})));
    EXPECT_EQ(collection().lastRequest().collectionType, 4);
    EXPECT_EQ(collection().lastRequest().listPath, QStringList{"House"});
    // The request does not keep the device alive, so its pointer has to be locked before it can be
    // compared.
    EXPECT_EQ(collection().lastRequest().device.lock(), drive);
    // The top of a drive's crates is all of its tracks; the top of the tree every drive's.
    crates.select(QVariant::fromValue(indexOf(crates, {})));
    EXPECT_EQ(collection().lastRequest().collectionType, 6);
    // The top of the tree is not the drive row: it takes no index and gives collection type 5,
    // where the drive row gave 6.
    crates.selectRoot();
    EXPECT_EQ(collection().lastRequest().collectionType, 5);

    // The drive row of the playlists is no list: the track list is blanked, nothing is read.
    ASSERT_TRUE(waitUntil([&] { return !collection().currentJobBeacon(); }));
    // The wait before this call lets the job of the crates request end. A job found on the next
    // line could therefore have been started just by this selection.
    playlists.select(QVariant::fromValue(indexOf(playlists, {})));
    EXPECT_FALSE(collection().currentJobBeacon());
    ASSERT_TRUE(collection().displayedCollection());
    // A blanked list is still a collection object, marked by this flag and without rows, and not a
    // null pointer.
    EXPECT_EQ(collection().displayedCollection()->flags() & 0x10, 0x10);
    EXPECT_EQ(collection().model()->rowCount(), 0);
    // Not an index at all: only the announcement.
    QSignalSpy about(&playlists, &AbstractListsController::aboutToSelect);
    playlists.select(QVariant(42));
    EXPECT_EQ(about.count(), 1);
}

// The list is stored as "second", "first", against the alphabet, so "second.mp3" in row 0 shows
// that the rows follow the list and not their titles.
TEST_F(ListsControllerTest, ASelectedPlaylistShowsItsTracksOnceEvenWhenSelectedTwice)
{
    const auto list = addList(librarian::EListType::Playlist, {"Set"});
    fill(list, {"second", "first"});
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(playlists));
    const QModelIndex set = indexOf(playlists, {"Set"});
    // The tree knows the number of tracks already, before the list has been selected and its
    // tracks read.
    EXPECT_EQ(set.data(ListsModel::TrackCountRole).toInt(), 2);

    playlists.select(QVariant::fromValue(set));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    ASSERT_EQ(collection().model()->rowCount(), 2);
    EXPECT_EQ(collection().trackPathAt(0).section('/', -1), QStringLiteral("second.mp3"));
    // Kept to compare the object itself later on: reading the list again would give equal rows,
    // but in a new collection.
    const auto shown = collection().displayedCollection();
    playlists.select(QVariant::fromValue(set));
    EXPECT_FALSE(collection().currentJobBeacon()) << "the list shown is not read again";
    EXPECT_EQ(collection().displayedCollection(), shown);
}

// The list is stored as b, a, c and shown sorted by title as a, b, c. Renumbering has to store
// that order and then show the list by its play order.
TEST_F(ListsControllerTest, RenumberingWritesTheShownOrderAndShowsIt)
{
    const auto list = addList(librarian::EListType::Playlist, {"Set"});
    fill(list, {"b", "a", "c"});
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(playlists));
    playlists.select(QVariant::fromValue(indexOf(playlists, {"Set"})));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    // Changes just the view; the stored list stays b, a, c until renumberByOrder. The wait after
    // it matters, because the order on display is the one that gets written.
    collection().sortColumn("song", Qt::AscendingOrder, false);
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    ASSERT_EQ(collection().trackPathAt(0).section('/', -1), QStringLiteral("a.mp3"));

    QSignalSpy renumbering(&collection(), &LibrarianCollectionController::isRenumberingTrackOrderChanged);
    // Holds the job back so that the two checks below surely see the renumbering under way.
    // Without it a quick job could be done before they run. The queue has to be resumed, or the
    // wait further down could not succeed.
    jobs->jobQueue()->suspend();
    playlists.renumberByOrder();
    EXPECT_TRUE(collection().isRenumberingTrackOrder());
    EXPECT_TRUE(playlists.isRenumbering(list->universalId()));
    jobs->jobQueue()->resume();
    ASSERT_TRUE(waitUntil([&] { return !collection().isRenumberingTrackOrder(); }));
    // One signal for the start and one for the end.
    EXPECT_EQ(renumbering.count(), 2);
    EXPECT_FALSE(playlists.isRenumbering(list->universalId()));
    // Shown in its new play order, which is the order it was shown in.
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    // The rows alone would prove little, as a, b, c is also what the title sort showed. The first
    // role of the request tells that the view has moved to the play order.
    const auto roles = LibrarianCollectionModel::rolesOfSortOrder(collection().lastRequest().sorting, true);
    ASSERT_FALSE(roles.isEmpty());
    EXPECT_EQ(QString::fromUtf8(AbstractCollectionModel::collectionRoleNames().value(roles.first().first)),
              QStringLiteral("playOrder"));
    EXPECT_EQ(collection().trackPathAt(0).section('/', -1), QStringLiteral("a.mp3"));
    EXPECT_EQ(collection().trackPathAt(2).section('/', -1), QStringLiteral("c.mp3"));

    // A crate shown: nothing to renumber.
    controller->cratesController()->selectRoot();
    // The flag is read right after the call: with crates on display no job is to be started, so
    // there is nothing to wait for.
    playlists.renumberByOrder();
    EXPECT_FALSE(collection().isRenumberingTrackOrder());
}

// A sort by a header holds for the next list of its kind, the same crates opened again and
// after a restart; a playlist's sort stays its own.
TEST_F(ListsControllerTest, AHeaderSortHoldsForTheListsOfItsKindAndAcrossARestart)
{
    // Stored as b, a, c, which is neither the rising nor the falling order of the titles, so a
    // sorted view cannot be mistaken for the list order.
    const auto playlist = addList(librarian::EListType::Playlist, {"Set"});
    fill(playlist, {"b", "a", "c"});
    ListsController* crates = controller->cratesController();
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(*crates) && rebuilt(playlists));
    using Sorting = std::vector<std::pair<int, int>>;
    // Makes sure the sorting looked for later is not there from the start. A pair holds the column
    // and the order: 0 is the title's column, 1 is descending.
    ASSERT_NE(crates->columnSortings(), (Sorting{{0, 1}}));
    // A copy taken before the sorting, to compare with after the playlist has been sorted by a
    // header.
    const Sorting playlistsOwn = playlists.columnSortings();
    // Goes through collection() at each call, so it also works on the controller made after the
    // restart.
    const auto titlesShown = [&] {
        QStringList titles;
        for (int row = 0; row < collection().model()->rowCount(); ++row)
            titles << collection().trackPathAt(row).section('/', -1);
        return titles;
    };
    const QStringList descending{"c.mp3", "b.mp3", "a.mp3"};

    crates->select(QVariant::fromValue(indexOf(*crates, {})));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    // Sorting by the header while crates are shown is what stores the pair {0, 1} for the crates,
    // checked below.
    collection().sortColumn("song", Qt::DescendingOrder, false);
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    ASSERT_EQ(titlesShown(), descending);
    EXPECT_EQ(crates->columnSortings(), (Sorting{{0, 1}}));

    // A playlist sorted by a header keeps the crates' order, and its own next time.
    playlists.select(QVariant::fromValue(indexOf(playlists, {"Set"})));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    // The playlist is shown by artist from here on, yet neither stored sorting may change: the
    // crates keep {0, 1} and the playlists keep what was copied at the start.
    collection().sortColumn("artist", Qt::AscendingOrder, false);
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    EXPECT_EQ(crates->columnSortings(), (Sorting{{0, 1}}));
    EXPECT_EQ(playlists.columnSortings(), playlistsOwn);

    // The browser opened again selects the crates' top: the rows come in the DJ's order.
    crates->select(QVariant::fromValue(indexOf(*crates, {})));
    // No sorting is passed to select, so the request has to take the stored one.
    EXPECT_EQ(collection().lastRequest().sorting, (librarian::TrackCollection::SortOrder{{0, 1}}));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    EXPECT_EQ(titlesShown(), descending);

    // A restart: the controllers are made anew and read what the old ones kept.
    controller->detach(true);
    // Ends the life of what was handed out before: the crates pointer is fetched again below, and
    // the playlists reference is not used after this point.
    controller.reset();
    // Gets the same map, library and job queue as the rest of the test uses; the controllers
    // themselves are new.
    controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, jobs.get(),
                                             QStringLiteral("Halcyon Library"), 1, {}, {});
    // The new controller knows no drives yet, so it gets the plugger and a device change before
    // its trees are asked for.
    controller->attachHotPlugger(plugger);
    controller->handleDeviceChange();
    crates = controller->cratesController();
    // Checked before the tree is rebuilt or a row selected, so the value can come just from what
    // was stored.
    EXPECT_EQ(crates->columnSortings(), (Sorting{{0, 1}}));
    ASSERT_TRUE(rebuilt(*crates));
    crates->select(QVariant::fromValue(indexOf(*crates, {})));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    EXPECT_EQ(titlesShown(), descending);
}

// Nothing is refreshed by hand after the lists change; the trees have to follow the library by
// themselves.
TEST_F(ListsControllerTest, ListChangesOfTheLibraryRebuildTheMatchingTree)
{
    ListsController& playlists = *controller->playlistsController();
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(rebuilt(playlists) && rebuilt(crates));
    QSignalSpy playlistsRebuilt(playlists.listModel(), &AbstractDatabaseModel::modelStructureUpdated);
    // Set up after both trees were rebuilt, so the updates asked for above are not counted.
    QSignalSpy cratesRebuilt(crates.listModel(), &AbstractDatabaseModel::modelStructureUpdated);
    const auto list = addList(librarian::EListType::Playlist, {"New"});
    ASSERT_TRUE(waitUntil([&] { return indexOf(playlists, {"New"}).isValid(); }));
    // Checked once the playlist has shown up in its own tree, so the change has been through the
    // library by then.
    EXPECT_EQ(cratesRebuilt.count(), 0) << "a playlist changes nothing in the crates";
    // Tracks added change the count shown.
    fill(list, {"x"});
    ASSERT_TRUE(
        waitUntil([&] { return indexOf(playlists, {"New"}).data(ListsModel::TrackCountRole).toInt() == 1; }));
}

// The settings hold a list of [role, order] pairs, while the controller works with (column, order)
// pairs. Reading drops single bad pairs but gives up the whole list when an element is no pair.
// From [300, 0] and [258, 1] just {artist, 1} remains.
TEST_F(ListsControllerTest, StoredColumnSortingsAreReadWithTheirChecks)
{
    struct Case
    {
        const char* name;
        QVariant stored;
        std::vector<std::pair<int, int>> columns;
    };
    // The columns are asked from the model and not written as numbers, so the expectations follow
    // its mapping of roles to columns.
    const int artist = LibrarianCollectionModel::sortColumnOfRole(258);
    const int album = LibrarianCollectionModel::sortColumnOfRole(259);
    const int number = LibrarianCollectionModel::sortColumnOfRole(266);
    const std::vector<Case> cases{
        {"missing: the desktop's default", QVariant(), {{artist, 0}, {album, 0}, {number, 0}}},
        {"a role out of range is dropped",
         QVariantList{QVariantList{300, 0}, QVariantList{258, 1}},
         {{artist, 1}}},
        {"an order other than 0 or 1 is dropped", QVariantList{QVariantList{258, 2}}, {}},
        {"the title sorts by its column 0; a role without a column is dropped",
         QVariantList{QVariantList{257, 1}, QVariantList{272, 0}},
         {{0, 1}}},
        {"an element that is no pair voids all", QVariantList{QVariantList{258, 0}, QVariant("x")}, {}},
        {"not a list", QVariant(7), {}},
    };
    for (const Case& c : cases) {
        // The key is "ColumnSorting" followed by the name given to the controller below, here
        // "TestLists".
        QSettings settings;
        // An invalid value means that there is no setting. The key is then removed, since storing
        // an empty value would be another case.
        if (c.stored.isValid())
            settings.setValue("ColumnSortingTestLists", c.stored);
        else
            settings.remove("ColumnSortingTestLists");
        // The controller is made after the setting is written and anew for each case, because the
        // stored sorting is read when it is made.
        ListsController lists(controller.get(), map, m_librarian, 1, 0, 4, controller.get(), nullptr,
                              jobs.get(), "TestLists", "Collection");
        EXPECT_EQ(lists.columnSortings(), c.columns) << c.name;
        // Detached before it is destroyed at the end of the pass, the same order the restart test
        // uses for the library controller.
        lists.detach(true);
    }
}

// Uses one crate folder, House, with the crate Deep inside it, and asks about both without
// selecting either.
TEST_F(ListsControllerTest, QueriesOfTheTree)
{
    addList(librarian::EListType::Crate, {"House"}, true);
    addList(librarian::EListType::Crate, {"House", "Deep"});
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(rebuilt(crates));
    const QModelIndex device = indexOf(crates, {});
    const QModelIndex house = indexOf(crates, {"House"});
    EXPECT_TRUE(crates.isIndexDeviceRootList(QVariant::fromValue(device)));
    EXPECT_FALSE(crates.isIndexDeviceRootList(QVariant::fromValue(house)));
    EXPECT_FALSE(crates.isIndexDeviceRootList(QVariant()));
    // The path starts with the drive and is joined with the tree's own separator, not with a
    // slash. House was made as a folder, Deep was not.
    EXPECT_TRUE(crates.isFolder(QStringList{usb1, "House"}.join(ListsController::pathSeparator())));
    EXPECT_FALSE(crates.isFolder(QStringList{usb1, "House", "Deep"}.join(ListsController::pathSeparator())));
    EXPECT_EQ(crates.getListPath(indexOf(crates, {"House", "Deep"})),
              QStringList({usb1, "House", "Deep"}).join(ListsController::pathSeparator()));
    // The root's title and U+FFFF go in front of the path. Renaming refuses titles that contain
    // this character.
    EXPECT_EQ(crates.prependMergedViewRoot("A"), QStringLiteral("®©Collection©®") + QChar(0xFFFF) + "A");
    EXPECT_EQ(crates.getSourceDevice(QVariant::fromValue(house)), usb1);
    EXPECT_TRUE(crates.containsListWithTitle(QVariant::fromValue(device), "House"));
    // Deep is on the drive but lies inside House; the question covers the lists right below the
    // index.
    EXPECT_FALSE(crates.containsListWithTitle(QVariant::fromValue(device), "Deep"));
    setEjectable(true);
    // Asked with the row of a list, not of a drive: the answer is that of the drive the list lies
    // on.
    EXPECT_TRUE(crates.isEjectable(house));
    setEjectable(false);
    EXPECT_FALSE(crates.isEjectable(house));
    EXPECT_FALSE(crates.isEjectable(QModelIndex()));
    EXPECT_EQ(crates.who(), QStringLiteral("CratesController"));
    EXPECT_EQ(crates.getListSubType(), int(ListsModel::Crate));
    // Each row holds the list type, the database type and the expected collection type. A database
    // type other than 1 adds a bit to the value for type 1: a list of type 1 goes from 16 (0x10)
    // to 0x30 with database type 4. An unknown list type such as 9 gives 0.
    for (const auto& [listType, database, expected] :
         std::vector<std::tuple<int, unsigned, int>>{{1, 1, 16},
                                                     {2, 1, 64},
                                                     {3, 1, 16},
                                                     {4, 1, 4},
                                                     {5, 1, 4096},
                                                     {1, 4, 0x30},
                                                     {4, 8, 0x84},
                                                     {1, 16, 0x110},
                                                     {1, 64, 0x810},
                                                     {9, 1, 0}})
        EXPECT_EQ(ListsController::collectionTypeOf(listType, database), expected)
            << listType << " " << database;
}

// The playlist grows by one with each drop that is accepted, from 1 ("old") to 4, so a file taken
// twice or not at all shows up in the next count. The crate then takes two files of its own.
TEST_F(ListsControllerTest, DroppedFilesGoIntoTheSelectedList)
{
    const auto set = addList(librarian::EListType::Playlist, {"Set"});
    fill(set, {"old"});
    addList(librarian::EListType::Crate, {"House"});
    ListsController& playlists = *controller->playlistsController();
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(rebuilt(playlists) && rebuilt(crates));
    // Decides which files count as tracks. It has to be set before the first drop, and it is why
    // three.txt in the dropped folder adds nothing.
    map->findProperty(QByteArray("/Client/SupportedFileTypes"))
        ->set(StateValue::fromQStringList({".wav"}), true);
    QDir().mkpath(usb1 + "/Drop");
    qm25test::writeSilentWav(usb1 + "/Drop/one.wav");
    qm25test::writeSilentWav(usb1 + "/Drop/two.wav");
    // Reads the entries from the database and not from the tree, so the count does not wait for a
    // rebuild. An entry names its list by id and type together, hence the join over both.
    const auto countIn = [this](int type, const char* title) {
        return testsupport::scalar<long long>(
            *database->connection(),
            "SELECT COUNT(*) FROM ListTrackList e JOIN List l ON l.id = e.listId AND l.type = e.listType "
            "WHERE l.type = ? AND l.title = ?",
            {type, std::string(title)});
    };

    // Nothing selected yet.
    qm25test::MessageCapture messages;
    // The selection is what names the target, so without one the files go nowhere. The count of 2
    // after the next drop confirms that this one added no entry.
    playlists.addTracksFromUrlListToCurrentlySelectedList({QUrl::fromLocalFile(usb1 + "/Drop/one.wav")}, 0);
    EXPECT_TRUE(messages.contains("No list currently selected"));

    // A playlist on a drive that stays in the player takes the files in place.
    setEjectable(false);
    playlists.select(QVariant::fromValue(indexOf(playlists, {"Set"})));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    // This drop goes through the collection controller, the next one through the playlists
    // controller; both lead to the selected list.
    collection().addTracksFromFileSystem({QUrl::fromLocalFile(usb1 + "/Drop/one.wav")}, 0);
    ASSERT_TRUE(waitUntil([&] { return countIn(librarian::EListType::Playlist, "Set") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !collection().isInserting(); }));
    // A removable drive's playlist takes its own drive's files in place, and files of another
    // drive once they are packed onto it.
    setEjectable(true);
    // The wait for isInserting before this point matters: the row can be counted before the
    // controller is done with the earlier drop.
    playlists.addTracksFromUrlListToCurrentlySelectedList({QUrl::fromLocalFile(usb1 + "/Drop/two.wav")}, 0);
    ASSERT_TRUE(waitUntil([&] { return countIn(librarian::EListType::Playlist, "Set") == 3; }));
    ASSERT_TRUE(waitUntil([&] { return !collection().isInserting(); }));
    const QString elsewhere = QString::fromStdString(media("elsewhere/"));
    QDir().mkpath(elsewhere);
    qm25test::writeSilentWav(elsewhere + "three.wav");
    // Lies beside the track in the folder that is dropped, so the count may go from 3 to 4 but not
    // to 5.
    QFile(elsewhere + "three.txt").open(QIODevice::WriteOnly);
    // The folder itself is dropped, not the file, so its content has to be looked through for
    // tracks.
    collection().addTracksFromFileSystem({QUrl::fromLocalFile(elsewhere)}, 0);
    ASSERT_TRUE(waitUntil([&] { return countIn(librarian::EListType::Playlist, "Set") == 4; }));
    // The packed copy is filed under "Unknown Artist" and "Unknown Album" in the Music folder of
    // the drive's library.
    const auto packed = database->trackByPath(
        QString::fromStdString(database->path() + "/Music/Unknown Artist/Unknown Album/three.wav")
            .toStdString());
    ASSERT_NE(packed, nullptr);
    // The row in the library is not enough: the file has to be on the drive as well.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(packed->absolutePath())));
    EXPECT_EQ(packed->m_title.value(), "three.wav") << "read from the packed file";

    // A crate takes them by its path.
    crates.select(QVariant::fromValue(indexOf(crates, {"House"})));
    // The crate is still empty when it is given 5 here, and the file is expected to go in all the
    // same.
    crates.addTracksFromUrlListToCurrentlySelectedList({QUrl::fromLocalFile(usb1 + "/Drop/two.wav")}, 5);
    ASSERT_TRUE(waitUntil([&] { return countIn(librarian::EListType::Crate, "House") == 1; }));
    // A file of another drive is packed onto the crate's; the copy made for the playlist is
    // found and taken, not made twice.
    crates.addTracksFromUrlListToCurrentlySelectedList({QUrl::fromLocalFile(elsewhere + "three.wav")}, 5);
    ASSERT_TRUE(waitUntil([&] { return countIn(librarian::EListType::Crate, "House") == 2; }));
    EXPECT_EQ(testsupport::scalar<long long>(*database->connection(),
                                             "SELECT COUNT(*) FROM Track WHERE filename = 'three.wav'", {}),
              1);
}

// A new list takes the name asked for or the list type's own, made free with " 2", " 3", ...
// at its level; once it is made it shows in the tree and is the selected list. A playlist
// tapped first gets its sibling, a folder its child.
TEST_F(ListsControllerTest, NewListsTakeAFreeNameAndAreSelected)
{
    // The lists made beforehand are what the cases run into: House is a name already taken, Warm
    // up is a playlist to be tapped, and Sets is a folder to be tapped.
    addList(librarian::EListType::Crate, {"House"});
    addList(librarian::EListType::Playlist, {"Warm up"});
    addList(librarian::EListType::Playlist, {"Sets"}, true);
    ListsController& crates = *controller->cratesController();
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(crates) && rebuilt(playlists));
    struct Case
    {
        ListsController* lists;
        // Titles of the tapped row below the drive; none means the drive's own row.
        QStringList at;
        QVariant name;
        // Path the new list has to get. Its last title is also the one expected to be selected.
        QStringList made;
    };
    // The cases build on one another, so their order counts. " House " loses its blanks and meets
    // the existing crate, giving "House 2". A name of blanks falls back to "Crate", and with
    // "Crate" and "Crate 2" made by the first two cases it becomes "Crate 3". "Peak" lands beside
    // Warm up, while the unnamed playlists land inside Sets.
    for (const Case& c : std::vector<Case>{
             {&crates, {}, QVariant(), {"Crate"}},
             {&crates, {}, QString(), {"Crate 2"}},
             {&crates, {}, QStringLiteral("Techno"), {"Techno"}},
             {&crates, {}, QStringLiteral(" House "), {"House 2"}},
             {&crates, {}, QStringLiteral("   "), {"Crate 3"}},
             {&playlists, {"Warm up"}, QStringLiteral("Peak"), {"Peak"}},
             {&playlists, {"Sets"}, QVariant(), {"Sets", "Playlist"}},
             {&playlists, {"Sets"}, QVariant(), {"Sets", "Playlist 2"}},
             {&playlists, {"Sets"}, QVariant(), {"Sets", "Playlist 3"}},
         }) {
        const QString made = c.made.join('/');
        const QModelIndex at =
            c.at.isEmpty() ? c.lists->listModel()->indexOfDevicePath(usb1) : indexOf(*c.lists, c.at);
        ASSERT_TRUE(at.isValid()) << made.toStdString();
        c.lists->createListWithName(QVariant::fromValue(at), false, false, c.name);
        // Waited for in two steps, as the list can be in the tree before it has become the
        // selected one.
        EXPECT_TRUE(waitUntil([&] { return indexOf(*c.lists, c.made).isValid(); })) << made.toStdString();
        EXPECT_TRUE(waitUntil([&] { return c.lists->selectedTitle() == c.made.last(); }))
            << made.toStdString() << " is not selected: " << c.lists->selectedTitle().toStdString();
    }
    // Without a drive's list to go in, nothing is made.
    const int before = crates.listModel()->rowCount(crates.listModel()->indexOfDevicePath(usb1));
    crates.createListWithName(QVariant(), false, false, QStringLiteral("Lost"));
    // The tree is read again before the rows are counted, so a list that had been made after all
    // would be seen.
    EXPECT_TRUE(rebuilt(crates));
    EXPECT_EQ(crates.listModel()->rowCount(crates.listModel()->indexOfDevicePath(usb1)), before);
}

// A rename goes through only with a title that can be stored and is free at the list's level;
// a refused one makes the views show the stored title again. A rename that went through shows
// the renamed list, selected, with the lists below it following.
TEST_F(ListsControllerTest, RenamingChecksTheTitleAndSelectsTheRenamedList)
{
    // House holds Deep, so a rename has a list below it to carry along, and Techno is the sibling
    // whose title is taken.
    addList(librarian::EListType::Crate, {"House"}, true);
    addList(librarian::EListType::Crate, {"House", "Deep"});
    addList(librarian::EListType::Crate, {"Techno"});
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(rebuilt(crates));
    const QVariant house = QVariant::fromValue(indexOf(crates, {"House"}));
    // Refused in turn: an empty title; one with ";", which ends each title in a stored path; one
    // with U+FFFF; the title the list has already; and the title of a sibling.
    for (const QString& refused : {QString(), QStringLiteral("A;B"), QStringLiteral("A") + QChar(0xFFFF),
                                   QStringLiteral("House"), QStringLiteral("Techno")}) {
        EXPECT_FALSE(crates.isRenamingValid(house, refused)) << refused.toStdString();
        QSignalSpy repainted(crates.listModel(), &QAbstractItemModel::dataChanged);
        crates.renameList(house, refused);
        // Exactly one repaint of the display role: the title typed into the view gives way to the
        // stored one.
        ASSERT_EQ(repainted.count(), 1) << refused.toStdString();
        EXPECT_EQ(repainted.at(0).at(2).value<QVector<int>>(),
                  QVector<int>{AbstractDatabaseModel::DisplayRole});
    }
    EXPECT_FALSE(crates.isRenamingValid(QVariant(), QStringLiteral("Free")));
    // Differs from the list's own title in case alone and is still allowed, so titles are compared
    // with regard to case.
    EXPECT_TRUE(crates.isRenamingValid(house, QStringLiteral("house")));

    crates.renameList(house, QStringLiteral("Disco"));
    // Waits for the inner list under its new path, which shows that the lists below were renamed
    // along with their parent.
    ASSERT_TRUE(waitUntil([&] { return indexOf(crates, {"Disco", "Deep"}).isValid(); }));
    EXPECT_FALSE(indexOf(crates, {"House"}).isValid());
    EXPECT_TRUE(waitUntil([&] { return crates.selectedTitle() == QStringLiteral("Disco"); }))
        << crates.selectedTitle().toStdString();
}

// "Sets 2" starts with the same letters as "Sets", so a removal that matched the bare start of a
// title would take it too.
TEST_F(ListsControllerTest, RemovingAListTakesTheListsBelowItAndNothingElse)
{
    addList(librarian::EListType::Playlist, {"Sets"}, true);
    addList(librarian::EListType::Playlist, {"Sets", "Friday"});
    addList(librarian::EListType::Playlist, {"Sets 2"});
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(playlists));
    // The drive's own row is no list.
    playlists.removeList(QVariant::fromValue(indexOf(playlists, {})));
    // Neither this call nor the one before may remove a list; the steps below need all three still
    // in place.
    playlists.removeList(QVariant());
    // The screen keeps the list by its path while it asks; the path names no row once it is gone.
    const QString held = playlists.getListPath(indexOf(playlists, {"Sets", "Friday"}));
    // A path taken from an index leads back to the same index as long as the row is there.
    EXPECT_EQ(playlists.indexOfListPath(held), indexOf(playlists, {"Sets", "Friday"}));
    playlists.removeList(QVariant::fromValue(indexOf(playlists, {"Sets"})));
    ASSERT_TRUE(waitUntil([&] { return !indexOf(playlists, {"Sets"}).isValid(); }));
    EXPECT_FALSE(playlists.indexOfListPath(held).isValid());
    // The path held by the screen now gives an invalid index, so this second removal is one of no
    // list and has to leave "Sets 2" alone.
    playlists.removeList(QVariant::fromValue(playlists.indexOfListPath(held)));
    EXPECT_FALSE(indexOf(playlists, {"Sets", "Friday"}).isValid());
    EXPECT_TRUE(indexOf(playlists, {"Sets 2"}).isValid());
}

// A name of blanks is "(No Name)"; other blanks are kept. The new list is selected and its
// renaming asked for.
TEST_F(ListsControllerTest, AListMadeInTheCurrentPathIsSelectedAndOfferedForRenaming)
{
    addList(librarian::EListType::Crate, {"House"});
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(rebuilt(crates));
    // createListInCurrentPath is given no index, so the test first sets the current drive and
    // selects a crate to say where the new one goes.
    map->findProperty(QByteArray("/Client/Librarian/DevicesController/CurrentDevice"))
        ->set(StateValue::makeString(usb1), true);
    // House is a crate and not a folder, so the new crates are expected beside it at the top of
    // the drive and not inside it.
    crates.select(QVariant::fromValue(indexOf(crates, {"House"})), 0, true, true);
    // Three blanks become "(No Name)", while " Dub " stays as typed. createListWithName differs
    // here: it cuts the blanks off " House ".
    for (const auto& [name, made] :
         std::vector<std::pair<QString, QString>>{{"   ", "(No Name)"}, {" Dub ", " Dub "}}) {
        // New for each name, so the count of 1 belongs to the crate made in this pass.
        QSignalSpy rename(crates.listModel(), &AbstractDatabaseModel::renameRequested);
        crates.createListInCurrentPath(name, false);
        ASSERT_TRUE(waitUntil([&] { return rename.count() == 1; })) << made.toStdString();
        // The request has to name the row of the new crate, or the views would open the wrong
        // title for editing.
        EXPECT_EQ(rename.at(0).at(0).toModelIndex(), indexOf(crates, {made}));
        EXPECT_TRUE(waitUntil([&] { return crates.selectedTitle() == made; })) << made.toStdString();
    }
}

// Both folders hold a crate called B, which sets up the clash of names for the moves.
TEST_F(ListsControllerTest, ChecksOfMovesAndLevels)
{
    addList(librarian::EListType::Crate, {"A"}, true);
    addList(librarian::EListType::Crate, {"A", "B"});
    addList(librarian::EListType::Crate, {"C"}, true);
    addList(librarian::EListType::Crate, {"C", "B"});
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(rebuilt(crates));
    const auto path = [this](QStringList titles) {
        return (QStringList{usb1} + titles).join(ListsController::pathSeparator());
    };
    struct Case
    {
        QString source;
        QString destination;
        bool valid;
    };
    // A may go into C, which has no A. It may not go into its own child or onto itself. The B
    // inside A may not go into C, which holds a B already, while the B inside C may go to the top,
    // where just A and C are. An empty source is refused.
    for (const Case& c : std::vector<Case>{{path({"A"}), path({"C"}), true},
                                           {path({"A"}), path({"A", "B"}), false},
                                           {path({"A"}), path({"A"}), false},
                                           {path({"A", "B"}), path({"C"}), false},
                                           {path({"C", "B"}), path({}), true},
                                           {QString(), path({"C"}), false}})
        EXPECT_EQ(crates.isMovementOfListValid(c.source, c.destination), c.valid)
            << c.source.toStdString() << " -> " << c.destination.toStdString();
    // The number is a step among the lists of the same parent: from A, 1 leads to C and -1 leads
    // past the first list, which gives an empty path. B has no sibling inside A, so it gets an
    // empty path too.
    EXPECT_EQ(crates.siblingListPath(path({"A"}), 1), path({"C"}));
    EXPECT_EQ(crates.siblingListPath(path({"C"}), -1), path({"A"}));
    EXPECT_EQ(crates.siblingListPath(path({"A"}), -1), QString());
    EXPECT_EQ(crates.siblingListPath(path({"A", "B"}), 1), QString());
    EXPECT_EQ(crates.siblingListPath(QString(), 1), QString());
    const QChar separator = ListsController::pathSeparator();
    // Two bare titles have no parent in their path and do not count as one level; "A" and "B" both
    // below "X" do.
    EXPECT_FALSE(crates.areOnSameLevel("A", "B"));
    EXPECT_TRUE(crates.areOnSameLevel(QString("X") + separator + "A", QString("X") + separator + "B"));
    EXPECT_TRUE(crates.hasChildWithName(path({"A"}), "B"));
    // An empty name matches no child, and C is a sibling of A and not its child.
    EXPECT_FALSE(crates.hasChildWithName(path({"A"}), ""));
    EXPECT_FALSE(crates.hasChildWithName(path({"A"}), "C"));
    // Only the lists right under the shown root count.
    const QModelIndex root = crates.rootModelIndex();
    ASSERT_TRUE(root.isValid());
    const QModelIndex a = crates.listModel()->index(0, 0, root);
    // Fatal, because the last check takes the first child of A. Without one it would ask about an
    // invalid index and pass for the wrong reason.
    ASSERT_TRUE(a.isValid() && crates.listModel()->rowCount(a) > 0);
    EXPECT_TRUE(crates.containsList(a.data(ListsModel::UniqueIdRole).toLongLong()));
    EXPECT_FALSE(
        crates.containsList(crates.listModel()->index(0, 0, a).data(ListsModel::UniqueIdRole).toLongLong()));
}

// The export writes the list's tracks in the list's own order, whatever the sorting shown.
TEST_F(ListsControllerTest, AnExportedPlaylistHoldsItsTracksInItsOrder)
{
    // Filled as b, a, so an export sorted by title would give the two lines the other way round.
    const auto set = addList(librarian::EListType::Playlist, {"Set"});
    fill(set, {"b", "a"});
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(playlists));
    const QString file = usb1 + "/Set.m3u8";
    playlists.exportList(file, QVariant::fromValue(indexOf(playlists, {"Set"})));
    // The file is opened anew in each poll, and its mere existence is not enough: both entries
    // have to be in it.
    ASSERT_TRUE(waitUntil([&] {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) && read.readAll().count("#EXTINF") == 2;
    }));
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = read.readAll().split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QByteArray("#EXTM3U"));
    EXPECT_TRUE(lines[2].endsWith("b.mp3")) << lines[2].toStdString();
    EXPECT_TRUE(lines[4].endsWith("a.mp3")) << lines[4].toStdString();

    // A crate is read by its path on its drive.
    const auto house = addList(librarian::EListType::Crate, {"House"});
    fill(house, {"c"});
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(rebuilt(crates));
    const QString csv = usb1 + "/House.csv";
    crates.exportList(csv, QVariant::fromValue(indexOf(crates, {"House"})));
    // A single track makes three pieces when split at the newlines: the heading, the row of the
    // track, and what follows the last newline.
    ASSERT_TRUE(waitUntil([&] {
        QFile written(csv);
        return written.open(QIODevice::ReadOnly) && written.readAll().split('\n').size() == 3;
    }));
    QFile crateFile(csv);
    ASSERT_TRUE(crateFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(crateFile.readAll().split('\n').at(1).startsWith("1,\"c\","));
}

// Inside a drive a list moves with the lists below it: into a list after its last child, or
// before a sibling; the tree shows it there, selected, and the library's links follow.
TEST_F(ListsControllerTest, AListMovedInsideADriveTakesTheListsBelowItAlong)
{
    // Starts as A with B inside, C with D inside, and E, in this order at the top of the drive.
    addList(librarian::EListType::Crate, {"A"}, true);
    addList(librarian::EListType::Crate, {"A", "B"});
    addList(librarian::EListType::Crate, {"C"}, true);
    const auto d = addList(librarian::EListType::Crate, {"C", "D"});
    addList(librarian::EListType::Crate, {"E"});
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(rebuilt(crates));
    const auto path = [this](QStringList titles) {
        return (QStringList{usb1} + titles).join(ListsController::pathSeparator());
    };
    // Lists the titles in the order of the rows, so the comparisons below check places as well as
    // content. No titles mean the top of the drive.
    const auto titlesUnder = [&](QStringList titles) {
        const QModelIndex parent = indexOf(crates, titles);
        QStringList shown;
        for (int row = 0; row < crates.listModel()->rowCount(parent); ++row)
            shown << crates.listModel()
                         ->index(row, 0, parent)
                         .data(AbstractDatabaseModel::DisplayRole)
                         .toString();
        return shown;
    };

    // The last argument chooses the place: 1 puts the list into the destination, 0 puts it before
    // the destination, as E before A below. Another value, such as 7, is refused.
    EXPECT_TRUE(crates.moveList(path({"C"}), path({"A"}), 1));
    // Waits for D and not for C, so the list below the moved one has to have arrived too.
    ASSERT_TRUE(waitUntil([&] { return indexOf(crates, {"A", "C", "D"}).isValid(); }));
    EXPECT_EQ(titlesUnder({"A"}), (QStringList{"B", "C"}));
    EXPECT_EQ(titlesUnder({}), (QStringList{"A", "E"}));
    EXPECT_TRUE(waitUntil([&] { return crates.selectedTitle() == QStringLiteral("C"); }));
    // The hierarchy table is checked beside the tree: it holds a row for each list that lies above
    // D, which makes two after the move.
    const auto ancestorsOfD = testsupport::scalar<long long>(
        *database->connection(),
        "SELECT COUNT(*) FROM ListHierarchy WHERE listIdChild = ? AND listTypeChild = ?",
        {d->m_id.value(), int(librarian::EListType::Crate)});
    EXPECT_EQ(ancestorsOfD, 2) << "D lies below C and A";

    EXPECT_TRUE(crates.moveList(path({"E"}), path({"A"}), 0));
    ASSERT_TRUE(waitUntil([&] {
        return titlesUnder({}) == QStringList({"E", "A"});
    })) << titlesUnder({}).join(", ").toStdString();

    // Into its own child, or onto itself: nothing moves.
    EXPECT_TRUE(crates.moveList(path({"A"}), path({"A", "C"}), 1));
    // These two are turned down by the return value, whereas the move into its own child just
    // above returns true although nothing moves. The tree, and not the return value, tells whether
    // a list was moved.
    EXPECT_FALSE(crates.moveList(path({"A"}), path({"A"}), 1));
    EXPECT_FALSE(crates.moveList(path({"E"}), path({"A"}), 7));
    // Read again from the database, so that a change made there would show in the comparisons
    // below.
    ASSERT_TRUE(rebuilt(crates));
    EXPECT_EQ(titlesUnder({}), (QStringList{"E", "A"}));
    EXPECT_EQ(titlesUnder({"A"}), (QStringList{"B", "C"}));
}

// The ravudedo tree is the drive's own tree of nodes: what its worker makes, renames, moves
// and removes is what the tree shows afterwards, and a node's tracks are what a tap shows.
TEST_F(ListsControllerTest, RavudedoEditsShowInTheirTree)
{
    ListsController& tree = *controller->ravudedoController();
    ASSERT_TRUE(rebuilt(tree));
    // Makes a node under the given one, or at the top for an empty path, and waits until it shows
    // at the expected path. It gives false when the node does not appear there.
    const auto create = [&](QStringList under, const QVariant& name, const QStringList& made) {
        const QModelIndex at =
            under.isEmpty() ? tree.listModel()->indexOfDevicePath(usb1) : indexOf(tree, under);
        tree.createListWithName(QVariant::fromValue(at), false, false, name);
        return waitUntil([&] { return indexOf(tree, made).isValid(); });
    };
    ASSERT_TRUE(create({}, QVariant(), {"Ravudedo"}));
    // An empty name is treated like none at all: both take "Ravudedo", and the second gets the
    // free form of it.
    ASSERT_TRUE(create({}, QString(), {"Ravudedo 2"}));
    ASSERT_TRUE(create({"Ravudedo"}, QStringLiteral("Warm"), {"Ravudedo", "Warm"}));
    EXPECT_TRUE(waitUntil([&] { return tree.selectedTitle() == QStringLiteral("Warm"); }));

    // A node's own tracks are what a tap on it shows.
    collectiontest::storeTitles(database, {"first", "second"});
    // The id inside this database, not the library-wide one, because the call that follows works
    // on the tables of this one database.
    const long long warm = indexOf(tree, {"Ravudedo", "Warm"}).data(ListsModel::DatabaseIdRole).toLongLong();
    // Two tracks are in the library and one goes into the node, so the count of 1 below tells the
    // node's tracks from those of the whole drive.
    ASSERT_EQ(librarian::RavudedosDatabaseModel::addTracks(
                  database->connection(), warm,
                  {{database->trackByPath("first.mp3")->m_id.value(), std::string()}}, {0, std::string()}),
              0);
    tree.select(QVariant::fromValue(indexOf(tree, {"Ravudedo", "Warm"})));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    EXPECT_EQ(collection().displayedCollection()->count(), 1);

    // The drive's own row is no node: nothing is renamed, moved or removed.
    tree.removeList(QVariant::fromValue(indexOf(tree, {})));
    // "Lost" names no node. The call still returns true, so again the result says nothing about
    // whether something moved.
    EXPECT_TRUE(tree.moveList(QStringList{usb1, "Lost"}.join(ListsController::pathSeparator()),
                              QStringLiteral("/"), 1));

    tree.renameList(QVariant::fromValue(indexOf(tree, {"Ravudedo 2"})), QStringLiteral("Peak"));
    ASSERT_TRUE(waitUntil([&] { return indexOf(tree, {"Peak"}).isValid(); }));
    EXPECT_FALSE(indexOf(tree, {"Ravudedo 2"}).isValid());
    // A title its level holds already is refused.
    EXPECT_FALSE(
        tree.isRenamingValid(QVariant::fromValue(indexOf(tree, {"Peak"})), QStringLiteral("Ravudedo")));

    // Taken while the row exists: after the move the node has another path, and the next move asks
    // for it anew.
    const QString peak = tree.getListPath(indexOf(tree, {"Peak"}));
    ASSERT_TRUE(tree.moveList(peak, tree.getListPath(indexOf(tree, {"Ravudedo"})), 1));
    ASSERT_TRUE(waitUntil([&] { return indexOf(tree, {"Ravudedo", "Peak"}).isValid(); }));
    // Ravudedo already holds Warm, and Peak goes in before it. The crates differ: there a list
    // moved into another comes after its last child.
    EXPECT_EQ(indexOf(tree, {"Ravudedo", "Peak"}).row(), 0) << "moved in first";
    // "/" as the destination means the top of the tree.
    ASSERT_TRUE(tree.moveList(tree.getListPath(indexOf(tree, {"Ravudedo", "Peak"})), QStringLiteral("/"), 1));
    ASSERT_TRUE(waitUntil([&] { return indexOf(tree, {"Peak"}).isValid(); }));

    tree.removeList(QVariant::fromValue(indexOf(tree, {"Ravudedo"})));
    ASSERT_TRUE(waitUntil([&] { return !indexOf(tree, {"Ravudedo"}).isValid(); }));
    EXPECT_TRUE(indexOf(tree, {"Peak"}).isValid());
    // Ravudedo, Warm and Peak were in the table. Removing Ravudedo takes Warm with it, so one row
    // is left.
    EXPECT_EQ(testsupport::scalar<long long>(*database->connection(), "SELECT COUNT(*) FROM Ravudedos", {}),
              1);
}

// A folder tree dropped on the ravudedo tree becomes nodes named after its folders (a folder
// symlinked inside it is not walked into, so a loop ends); the dropped files that are tracks
// get one node of their own. The files are then read into the library and each goes into its
// folder's node, and so into the nodes above it.
TEST_F(ListsControllerTest, FoldersDroppedOnTheRavudedoTreeBecomeNodesHoldingTheirFiles)
{
    ListsController& tree = *controller->ravudedoController();
    ASSERT_TRUE(rebuilt(tree));
    // Set before the drop, because it decides that the .wav files are tracks and notes.txt is not.
    map->findProperty(QByteArray("/Client/SupportedFileTypes"))
        ->set(StateValue::fromQStringList({".wav"}), true);
    const QString a = usb1 + "/Sets/A";
    // The folders lie one inside the other with one track each: one.wav in A, two.wav in A/B and
    // three.wav in A/B/C.
    ASSERT_TRUE(QDir().mkpath(a + "/B/C"));
    qm25test::writeSilentWav(a + "/one.wav");
    qm25test::writeSilentWav(a + "/B/two.wav");
    qm25test::writeSilentWav(a + "/B/C/three.wav");
    // The link leads back to the folder that holds A. Following it would lead through
    // A/B/loop/A/B/loop and so on without end.
    ASSERT_TRUE(QFile::link(usb1 + "/Sets", a + "/B/loop"));
    qm25test::writeSilentWav(usb1 + "/loose.wav");
    QFile notes(usb1 + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    // One drag with three kinds of content: a folder, a file that is no track, and a track lying
    // outside the folder.
    veyMimeData drag;
    drag.setData(
        QStringLiteral("text/uri-list"),
        QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(usb1 + "/notes.txt"),
                                        QUrl::fromLocalFile(usb1 + "/loose.wav")}));
    tree.addTracksFromMimeData(QVariant::fromValue(tree.listModel()->indexOfDevicePath(usb1)), &drag);
    ASSERT_TRUE(waitUntil([&] { return indexOf(tree, {"A", "B", "C"}).isValid(); }));
    // The node for the loose track has no folder to be named after, so it gets the default name.
    EXPECT_TRUE(indexOf(tree, {"Ravudedo"}).isValid());
    EXPECT_TRUE(waitUntil([&] { return tree.selectedTitle() == QStringLiteral("A"); }));
    EXPECT_FALSE(indexOf(tree, {"A", "B", "loop"}).isValid());
    // A, B, C and the node for the loose track. The folder Sets was not dropped itself and gets no
    // node.
    EXPECT_EQ(testsupport::scalar<long long>(*database->connection(), "SELECT COUNT(*) FROM Ravudedos", {}),
              4);

    // Looks the node up in the tree at each call, so it stays right while the tree is rebuilt
    // during the wait. A node not found gives id 0.
    const auto held = [&](const QStringList& node) {
        const long long id = indexOf(tree, node).data(ListsModel::DatabaseIdRole).toLongLong();
        return testsupport::scalar<long long>(*database->connection(),
                                              "SELECT COUNT(*) FROM RavudedoEntities WHERE listId = ?", {id});
    };
    ASSERT_TRUE(waitUntil([&] {
        return held({"A", "B", "C"}) == 1 && held({"Ravudedo"}) == 1;
    })) << "C holds "
        << held({"A", "B", "C"}) << ", the loose files' node " << held({"Ravudedo"});
    // B counts its own two.wav and the three.wav of C; A adds one.wav to these and comes to 3.
    EXPECT_EQ(held({"A", "B"}), 2);
    EXPECT_EQ(held({"A"}), 3);
    // The tree is read again when the files are in: a tap on a node shows its tracks.
    tree.select(QVariant::fromValue(indexOf(tree, {"A", "B"})));
    ASSERT_TRUE(waitUntil([&] { return showsCompleteCollection(); }));
    EXPECT_EQ(collection().displayedCollection()->count(), 2);
}

// Tracks dragged onto a list of the tree go into it by their library-wide ids; values that
// are no ids, and payloads of no known format, are left alone.
TEST_F(ListsControllerTest, DraggedTracksGoIntoTheListTheyAreDroppedOn)
{
    addList(librarian::EListType::Crate, {"House"});
    const auto set = addList(librarian::EListType::Playlist, {"Set"});
    ListsController& crates = *controller->cratesController();
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(crates) && rebuilt(playlists));
    collectiontest::storeTitles(database, {"one", "two"});
    // Drags carry library-wide ids, so the id of the row in the drive's database is turned into
    // one first.
    const QString one =
        QString::number(database->universalTrackId(database->trackByPath("one.mp3")->m_id.value()));
    const QString two =
        QString::number(database->universalTrackId(database->trackByPath("two.mp3")->m_id.value()));
    const auto countIn = [this](int type, const char* title) {
        return testsupport::scalar<long long>(
            *database->connection(),
            "SELECT COUNT(*) FROM ListTrackList e JOIN List l ON l.id = e.listId AND l.type = e.listType "
            "WHERE l.type = ? AND l.title = ?",
            {type, std::string(title)});
    };
    // The value under this format may be a list of ids or one text with ";" between them; the
    // cases below use both.
    const QString browser = QStringLiteral("semicolon-separated-list/Tessel/Browser");
    struct Case
    {
        ListsController* lists;
        QStringList at;
        QString format;
        QVariant value;
        int type;
        const char* title;
        long long count;
    };
    // From {one, "x", ""} just one track goes in. The text/plain drag leaves House at 1, although
    // its value is a valid id. "two;one;" adds both tracks to the playlist, and the empty piece
    // after the last ";" is passed over.
    for (const Case& c : std::vector<Case>{
             {&crates,
              {"House"},
              browser,
              QStringList{one, "x", ""},
              librarian::EListType::Crate,
              "House",
              1},
             {&crates,
              {"House"},
              QStringLiteral("text/plain"),
              QStringList{two},
              librarian::EListType::Crate,
              "House",
              1},
             {&playlists,
              {"Set"},
              browser,
              QString(two + ";" + one + ";"),
              librarian::EListType::Playlist,
              "Set",
              2},
         }) {
        veyMimeData drag;
        drag.setData(c.format, c.value);
        c.lists->addTracksFromMimeData(QVariant::fromValue(indexOf(*c.lists, c.at)), &drag);
        EXPECT_TRUE(waitUntil([&] { return countIn(c.type, c.title) == c.count; }))
            << c.title << " holds " << countIn(c.type, c.title) << " after " << c.format.toStdString();
    }
    // The tree counts what its lists hold once the tracks are in.
    EXPECT_TRUE(
        waitUntil([&] { return indexOf(crates, {"House"}).data(ListsModel::TrackCountRole).toInt() == 1; }));
    // Files of another place dropped on a removable drive's crate are packed onto the drive.
    map->findProperty(QByteArray("/Client/SupportedFileTypes"))
        ->set(StateValue::fromQStringList({".wav"}), true);
    // Has to be set before the drop, since the file is to be packed onto the drive and not taken
    // from where it lies.
    setEjectable(true);
    const QString elsewhere = QString::fromStdString(media("elsewhere/"));
    QDir().mkpath(elsewhere);
    qm25test::writeSilentWav(elsewhere + "three.wav");
    {
        // This payload is gone as soon as the block ends, while the files may still be going in.
        // Whatever is needed from it has to be read before addTracksFromMimeData returns.
        veyMimeData files;
        files.setData(QStringLiteral("text/uri-list"),
                      QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(elsewhere + "three.wav")}));
        crates.addTracksFromMimeData(QVariant::fromValue(indexOf(crates, {"House"})), &files);
    }
    EXPECT_TRUE(waitUntil([&] { return countIn(librarian::EListType::Crate, "House") == 2; }));
    // The crate's new entry has to be the copy on the drive, found under the library's own Music
    // folder.
    EXPECT_NE(database->trackByPath(
                  QString::fromStdString(database->path() + "/Music/Unknown Artist/Unknown Album/three.wav")
                      .toStdString()),
              nullptr);
    // On no list nothing happens.
    veyMimeData drag;
    drag.setData(browser, QStringList{two});
    crates.addTracksFromMimeData(QVariant(), &drag);
    // The count is taken after the insertion has ended. The 2 stands for "one" and three.wav, so
    // it also shows that neither the text/plain drag nor this last one added "two".
    ASSERT_TRUE(waitUntil([&] { return !collection().isInserting(); }));
    EXPECT_EQ(countIn(librarian::EListType::Crate, "House"), 2);
    EXPECT_TRUE(set);
}

// A list of another tree named by a drag ("Tessel/List/Id") becomes a new list of this one on
// the current drive, with the tracks in the list's order; the source stays as it was, and a
// drag naming no list changes nothing.
TEST_F(ListsControllerTest, AListOfAnotherKindDroppedOnTheTreeBecomesAListOfItsOwn)
{
    // The drags below come with no index, so the current drive is what says where the new list is
    // made.
    m_librarian->setCurrentDevice(drive);
    const auto friday = addList(librarian::EListType::Historylist, {"Friday"});
    fill(friday, {"b", "a", "c"});
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(playlists));

    veyMimeData nothing;
    nothing.setData(QStringLiteral("Tessel/List/Id"), QStringLiteral("not a list"));
    playlists.createListFromMimeData(QVariant(), &nothing, 1);
    veyMimeData drag;
    // The id travels as a double, which holds whole numbers exactly up to 2 to the power of 53.
    drag.setData(QStringLiteral("Tessel/List/Id"), double(friday->universalId()));
    playlists.createListFromMimeData(QVariant(), &drag, 1);
    // Waits for three tracks and not just for the playlist, because the list can exist before its
    // tracks are in. The order is compared after that.
    EXPECT_TRUE(waitUntil([&] { return playlistTitles({"Friday"}).size() == 3; }));
    EXPECT_EQ(playlistTitles({"Friday"}), QStringList({"b", "a", "c"}));
    // The new playlist may show below the drive or below the merged root of the tree; either place
    // is accepted.
    EXPECT_TRUE(waitUntil([&] {
        return indexOf(playlists, {"Friday"}).isValid() ||
               playlists.listModel()->indexForPath({"®©Collection©®", "Friday"}).isValid();
    })) << "the tree does not show the new playlist";
    librarian::DatabaseInterruptor interruptor;
    EXPECT_EQ(PackListJob::tracksOfList(*m_librarian, database, friday, false, interruptor).size(), 3u)
        << "the history list keeps its tracks";
}

// A crate carried onto the playlists is taken as the track list shows it: narrowed by the
// search, the tracks the screen does not show stay out of the new playlist. A crate that is
// not the one shown is taken whole.
TEST_F(ListsControllerTest, ACrateTakenInAsAPlaylistHoldsTheTracksItShows)
{
    m_librarian->setCurrentDevice(drive);
    const auto house = addList(librarian::EListType::Crate, {"House"});
    // Two of the three titles contain "Sun", so a narrowed House has two tracks and a whole one
    // has three. Techno has one of each kind: it would shrink to one track if the search were
    // applied to it.
    fill(house, {"Sun a", "Moon b", "Sun c"});
    const auto techno = addList(librarian::EListType::Crate, {"Techno"});
    fill(techno, {"Sun d", "Moon e"});
    ListsController& crates = *controller->cratesController();
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(crates) && rebuilt(playlists));
    // The drag carries nothing but the crate's id. Whether the crate is narrowed has to follow
    // from what the track list shows at that moment.
    const auto carry = [&](const std::shared_ptr<librarian::List>& crate) {
        veyMimeData drag;
        drag.setData(QStringLiteral("Tessel/List/Id"), double(crate->universalId()));
        playlists.createListFromMimeData(QVariant(), &drag, 1);
    };

    crates.select(QVariant::fromValue(indexOf(crates, {"House"})));
    // Waits for the full three tracks first, so the two seen later are surely the effect of the
    // search.
    ASSERT_TRUE(waitUntil(
        [&] { return showsCompleteCollection() && collection().displayedCollection()->count() == 3; }));
    const QByteArray search = collection().propertyPath("Search");
    setText(search, QStringLiteral("Sun"));
    ASSERT_TRUE(waitUntil([&] {
        return showsCompleteCollection() && collection().displayedCollection()->count() == 2;
    })) << "the search does not narrow the crate";
    carry(house);
    EXPECT_TRUE(waitUntil([&] { return playlistTitles({"House"}).size() == 2; }))
        << "the playlist holds [" << playlistTitles({"House"}).join(", ").toStdString() << "]";
    // The tracks left by the search keep the order they have in the crate.
    EXPECT_EQ(playlistTitles({"House"}), QStringList({"Sun a", "Sun c"}));

    // The screen still shows House: Techno goes over with every track.
    carry(techno);
    // Two tracks mean that "Moon e" came along although the search text is still "Sun".
    EXPECT_TRUE(waitUntil([&] { return playlistTitles({"Techno"}).size() == 2; }))
        << "the playlist holds [" << playlistTitles({"Techno"}).join(", ").toStdString() << "]";
    setText(search, QString());
}

// A crate of another program's library on the drive, dragged with its path ("Tessel/List/
// Source" Serato), becomes a playlist of the drive's own library holding its tracks; a path
// that names no crate of that library, or a drag without the path, changes nothing.
TEST_F(ListsControllerTest, AnotherProgramsCrateDraggedByItsPathBecomesAPlaylist)
{
    m_librarian->setCurrentDevice(drive);
    const std::shared_ptr<librarian::Database> serato = drive->database(librarian::EDatabaseType::Serato);
    ASSERT_TRUE(serato) << "the drive holds no library of the other program";
    // Made in the other program's library, so the crate is not part of the database in which the
    // playlist is looked for.
    auto deep = librarian::List::createForDatabase(librarian::EListType::Crate, serato);
    ASSERT_EQ(librarian::ListPath::resolve(*serato, librarian::EListType::Crate, {"Deep"}, false, -1, *deep),
              0);
    collectiontest::storeTitles(serato, {"x", "y"});
    std::vector<std::shared_ptr<librarian::Track>> tracks{serato->trackByPath("x.mp3"),
                                                          serato->trackByPath("y.mp3")};
    ASSERT_EQ(deep->addTracks(tracks, -1, false, false), 0);
    ListsController& playlists = *controller->playlistsController();
    ASSERT_TRUE(rebuilt(playlists));
    // Gives null while there is no such playlist, which serves both the wait for "Deep" and the
    // check that "Nowhere" was not made.
    const auto playlist = [&](const char* title) {
        auto found = librarian::List::createForDatabase(librarian::EListType::Playlist, database);
        return librarian::List::findByPath(*database->connection(), librarian::EListType::Playlist, {title},
                                           *found) == 0
                   ? found
                   : nullptr;
    };
    // Fills in the source, the list type and the database type, and adds the path just when one is
    // given, so an invalid value makes a drag without a path.
    const auto drag = [&](const QVariant& path) {
        veyMimeData payload;
        payload.setData(QStringLiteral("Tessel/List/Source"), int(ListsModel::Serato));
        if (path.isValid())
            payload.setData(QStringLiteral("Tessel/List/Path"), path);
        payload.setData(QStringLiteral("Tessel/List/Type"), int(ListsModel::Crate));
        payload.setData(QStringLiteral("Tessel/List/DatabaseType"), int(librarian::EDatabaseType::Serato));
        playlists.createListFromMimeData(QVariant(), &payload, 1);
    };
    const QString sep(ListsController::pathSeparator());

    // The two drags that must change nothing go first. "Nowhere" is looked for after "Deep" has
    // arrived, and not at once, when no playlist could be expected yet.
    drag(usb1 + sep + "Nowhere");
    drag(QVariant());
    // The path names the drive first and then the crate, joined with the tree's separator.
    drag(usb1 + sep + "Deep");
    librarian::DatabaseInterruptor interruptor;
    ASSERT_TRUE(waitUntil([&] {
        const auto made = playlist("Deep");
        return made &&
               PackListJob::tracksOfList(*m_librarian, database, made, false, interruptor).size() == 2;
    })) << "no playlist \"Deep\" with the crate's two tracks";
    EXPECT_FALSE(playlist("Nowhere"));
    EXPECT_EQ(PackListJob::tracksOfList(*m_librarian, serato, deep, false, interruptor).size(), 2u)
        << "the other program's crate is left as it was";
}
