// The streaming browser as its screen drives it: the active service's browse tree, the tree of
// what a search found and the track list, filled page by page from the service's answers.
#include "streaming/tests/BareProvider.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "library/controllers/StreamingProvidersController.h"
#include "library/models/StreamingCollectionModel.h"
#include "library/models/StreamingFilterModel.h"
#include "library/models/StreamingPlaylistsModel.h"
#include "translators/MappingTranslators.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A service that answers with what the test hands it, and keeps every request.
class BrowsingProvider : public BareProvider
{
public:
    // The name has to match the one SetUp activates, the one track() writes into its records and
    // the one in the loading-status signal that is expected to pass.
    BrowsingProvider(QObject* parent, StateMap* map)
        : BareProvider(QStringLiteral("Fake Service"), parent, map)
    {
    }

    std::vector<Streaming::Category> getRootCategories() override { return roots; }
    std::vector<std::pair<std::int32_t, std::string>> getSearchCategories() override
    {
        // All gets no row of its own in the tree of finds: these four categories give three rows
        // there, Artist at row 0 to Playlist at row 2.
        return {{0, "All"}, {1, "Artist"}, {2, "Album"}, {3, "Playlist"}};
    }
    void performAction(const Streaming::APIAction& action) override
    {
        // Nothing is answered here. The test reads the recorded request first and then emits the
        // service's answer itself, so it decides when, and whether, a page arrives.
        actions.push_back(action);
        // Opening a find is an ActionSearch too, but with the find's id in itemId. Leaving those
        // out keeps the typed search as the current one while its finds are opened.
        if (action.kind == Streaming::ActionSearch && action.itemId.isEmpty())
            setCurrentSearchAction(action);
    }
    // Both ways of asking for a track write to the same list, so a list of exactly one entry also
    // shows that a row was not asked for twice.
    void getTrackById(const QString& id, int deck, bool) override { asked.push_back({id, deck}); }
    // A row of the list is fetched from its record, not looked up again by id.
    void requestTrackDownload(const Streaming::Track& track, int, int deck, bool) override
    {
        asked.push_back({QString::fromStdString(track.id), deck});
    }

    // Has to be filled before the provider is made active, because the browse tree shows these
    // rows as soon as SetUp is done.
    std::vector<Streaming::Category> roots;
    std::vector<Streaming::APIAction> actions;
    std::vector<std::pair<QString, int>> asked;
};

// The content kind decides whether the row is a folder: playlists and categories open further in
// the tree, tracks and album tracks do not. An empty parent makes a root category.
Streaming::Category category(const char* id, const char* name, int content, const char* parent = "")
{
    Streaming::Category made;
    made.id = id;
    made.name = name;
    made.contentType = content;
    made.parentId = parent;
    return made;
}

// The id is set first because the title and the address are built from it: track(4) has id "4",
// title "Track 4" and an address ending in "/Track/4".
Streaming::Track track(int number, const char* title = nullptr)
{
    Streaming::Track made;
    made.id = std::to_string(number);
    made.title = title ? title : "Track " + made.id;
    made.serviceName = "Fake Service";
    made.uri = "streaming://Fake%20Service/Track/" + made.id;
    made.streamable = true;
    return made;
}

// Wraps rows as the service's answer to a request. The action is a copy, so the caller's request
// keeps its own offset and can be answered again.
template <typename T>
Streaming::Paging<T> page(std::vector<T> items, const Streaming::APIAction& asked, unsigned offset = 0)
{
    Streaming::Paging<T> answer;
    answer.items = std::move(items);
    answer.action = asked;
    // Offset 0 makes the answer a first page, which is compared with or replaces what is there;
    // the tests pass 100 for a page that continues a list.
    answer.action.offset = offset;
    // More than any test here delivers (103 rows at most), so no list counts as complete and a
    // next page can still be asked for.
    answer.action.total = 500;
    return answer;
}

class StreamingBrowsingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(2, 0, 4), true);
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        // The controller gets its services from this function rather than building real ones. The
        // fixture keeps only a plain pointer to the service, which is created with the parent
        // handed in, and never deletes it.
        providers = vey::makeRefcounted<StreamingProvidersController>(
            client.get(), map, nullptr, [this](StateMap* stateMap, QObject* parent) {
                service = new BrowsingProvider(parent, stateMap);
                service->roots = {category("Charts", "Charts", Streaming::ContentPlaylists),
                                  category("Genres", "Genres", Streaming::ContentCategories),
                                  category("Downloads", "My Downloads", Streaming::ContentTracks),
                                  category("Albums", "Albums", Streaming::ContentAlbumTracks)};
                return std::vector<StreamingProvider*>{service};
            });
        // The four root rows are there right after this call, with no deliver() in between.
        providers->setActiveProvider(QStringLiteral("Fake Service"));
    }

    // The answers cross from the service's thread.
    static void deliver() { QCoreApplication::processEvents(); }
    StreamingPlaylistsModel& tree() { return *providers->playlistsController()->playlistsModel(); }
    StreamingCollectionModel& tracks()
    {
        return *providers->streamingCollectionController()->streamingModel();
    }
    StreamingFilterModel& found() { return *providers->filterController()->filterModel(); }
    // Looks the index up anew at each call, since a plain QModelIndex must not be kept across the
    // inserts and removals these tests cause.
    QModelIndex treeRow(int row, const QModelIndex& parent = {}) { return tree().index(row, 0, parent); }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client;
    BrowsingProvider* service = nullptr;
    // Declared last and so released first, before the client node and the map it was built on.
    vey::refptr<StreamingProvidersController> providers;
};

TEST_F(StreamingBrowsingTest, TheBrowseTreeOpensCategoriesAndListsAsTheServiceAnswers)
{
    ASSERT_EQ(tree().rowCount(), 4);
    struct RowCase
    {
        int row;
        const char* name;
        bool folder;
    };
    for (const RowCase& c : {RowCase{0, "Charts", true},
                             {1, "Genres", true},
                             {2, "My Downloads", false},
                             {3, "Albums", false}}) {
        EXPECT_EQ(treeRow(c.row).data(AbstractDatabaseModel::DisplayRole).toString(), QLatin1String(c.name));
        EXPECT_EQ(treeRow(c.row).data(AbstractDatabaseModel::ForceFolderRole).toBool(), c.folder) << c.name;
        // The role reads 1 on a row not opened yet, 0 once its first page has landed, and later
        // the 2 that the service reports.
        EXPECT_EQ(treeRow(c.row).data(AbstractDatabaseModel::FetchStatusRole).toInt(), 1);
    }

    // Opening a category asks for its content by id and kind.
    providers->playlistsController()->select(QVariant::fromValue(treeRow(0)));
    // Exactly one request: making the service active in SetUp sent none.
    ASSERT_EQ(service->actions.size(), 1u);
    // A copy, not a reference: later requests are appended to the same vector, which may move its
    // elements.
    const Streaming::APIAction asked = service->actions.back();
    EXPECT_EQ(asked.kind, Streaming::ActionBrowse);
    EXPECT_EQ(asked.containerKind, Streaming::ContentPlaylists);
    EXPECT_EQ(asked.itemId, QStringLiteral("Charts"));
    EXPECT_EQ(providers->playlistsController()->selectedPath(), QStringLiteral("Charts"));

    std::vector<Streaming::Playlist> lists(100);
    for (int i = 0; i < 100; ++i) {
        lists[std::size_t(i)].id = "p" + std::to_string(i);
        lists[std::size_t(i)].title = "Chart " + std::to_string(i);
        // Comes back as the parentId of the request when one of these playlists is opened.
        lists[std::size_t(i)].parentId = "Charts";
    }
    emit service->gotPlaylistContainerContent(QStringLiteral("Charts"), page(lists, asked));
    deliver();
    ASSERT_EQ(tree().rowCount(treeRow(0)), 100);
    EXPECT_EQ(treeRow(0).data(AbstractDatabaseModel::FetchStatusRole).toInt(), 0);

    // The same first page again changes nothing; one other title rebuilds the list.
    QSignalSpy removed(&tree(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&tree(), &QAbstractItemModel::rowsInserted);
    // Queued until deliver() runs the event loop; a check placed before that would still see the
    // old rows.
    emit service->gotPlaylistContainerContent(QStringLiteral("Charts"), page(lists, asked));
    deliver();
    EXPECT_EQ(removed.count() + inserted.count(), 0);
    // page() took its own copy of the rows, so this changes only the answer sent next. One
    // differing title among 100 is enough to count as a new list.
    lists[5].title = "Renamed";
    emit service->gotPlaylistContainerContent(QStringLiteral("Charts"), page(lists, asked));
    deliver();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(treeRow(5, treeRow(0)).data(AbstractDatabaseModel::DisplayRole).toString(),
              QStringLiteral("Renamed"));

    // Scrolling to the end asks for the next page; it lands after the first.
    providers->fetchMore(tree().lastLazyLoadAction(treeRow(0)), 100, treeRow(0));
    ASSERT_EQ(service->actions.size(), 2u);
    const Streaming::APIAction next = service->actions.back();
    // The next page starts at the number of rows already held, 100, both as the service's offset
    // and as the position in the list.
    EXPECT_EQ(next.offset, 100u);
    EXPECT_EQ(next.firstPosition, 100);
    // The markers have to differ from page to page, otherwise a late cancellation of the first
    // page would end the loading of the second.
    EXPECT_NE(next.marker(), asked.marker());
    EXPECT_TRUE(tree().isLazyLoading(treeRow(0)));
    // A cancellation is matched by the marker of the list's last request.
    emit service->actionCancelled(Streaming::APIAction(asked.first()));
    deliver();
    EXPECT_TRUE(tree().isLazyLoading(treeRow(0)));
    emit service->actionCancelled(tree().lastLazyLoadAction(treeRow(0)));
    deliver();
    EXPECT_FALSE(tree().isLazyLoading(treeRow(0)));
    // The first three playlists under new ids, p0b to p2b, so that they are new rows and not
    // repeats: 100 + 3 gives 103.
    std::vector<Streaming::Playlist> more(lists.begin(), lists.begin() + 3);
    for (auto& each : more)
        each.id += "b";
    // The request was cancelled just above, yet its answer is still taken in when it arrives.
    emit service->gotPlaylistContainerContent(QStringLiteral("Charts"), page(more, next, 100));
    deliver();
    EXPECT_EQ(tree().rowCount(treeRow(0)), 103);

    // A playlist row opens its tracks, handing back what the service gave it.
    providers->playlistsController()->select(QVariant::fromValue(treeRow(2, treeRow(0))));
    const Streaming::APIAction open = service->actions.back();
    EXPECT_EQ(open.containerKind, Streaming::ContentPlaylistTracks);
    EXPECT_EQ(open.itemId, QStringLiteral("p2"));
    EXPECT_EQ(open.parentId, QStringLiteral("Charts"));
    // The path joins the ids from the root down with slashes, not the titles.
    EXPECT_EQ(providers->playlistsController()->selectedPath(), QStringLiteral("Charts/p2"));

    // Sub-categories replace what the category held; the ones removed are not found again.
    emit service->gotCategories(asked, {category("Weekly", "Weekly", Streaming::ContentPlaylists, "Charts")});
    deliver();
    // The 103 playlists are gone; only the one sub-category is left.
    ASSERT_EQ(tree().rowCount(treeRow(0)), 1);
    ASSERT_NE(tree().itemForId("Weekly"), nullptr);
    // Removing rows must also clear them from the lookup by id, or itemForId would hand out an
    // item that is no longer in the tree.
    tree().removeAllChildren(tree().itemForId("Charts"));
    EXPECT_EQ(tree().itemForId("Weekly"), nullptr);

    // A category's loading state shows on its row, for the service on show only.
    QSignalSpy status(providers.get(), &StreamingProvidersController::categoryLoadingStatus);
    // Names a category that does exist, so only the service's name can keep this status out; the
    // count of 1 below shows that it was not passed on.
    emit service->categoryLoadingStatus(QStringLiteral("Another Service"), QStringLiteral("Genres"), 2);
    emit service->categoryLoadingStatus(QStringLiteral("Fake Service"), QStringLiteral("Genres"), 2);
    deliver();
    EXPECT_EQ(treeRow(1).data(AbstractDatabaseModel::FetchStatusRole).toInt(), 2);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status[0][1].toString(), QStringLiteral("Genres"));
}

TEST_F(StreamingBrowsingTest, TheTrackListPagesThroughWhatWasOpenedAndLoadsARowToADeck)
{
    // Attached before any row arrives. It checks the model's signals against its rows at each
    // change and aborts the run at the first mismatch.
    QAbstractItemModelTester tester(&tracks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    providers->playlistsController()->select(QVariant::fromValue(treeRow(2)));
    const Streaming::APIAction asked = service->actions.back();
    EXPECT_EQ(asked.containerKind, Streaming::ContentTracks);
    std::vector<Streaming::Track> ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back(track(i));
    // In milliseconds: 215499 is 215 whole seconds, 3 * 60 + 35, shown as 3:35.
    ten[0].duration = 215499;
    // An image entry with an empty address has to give the placeholder, just as having nothing to
    // show would.
    ten[1].album.images.push_back({0, "", 0});
    ten[2].album.images.push_back({64, "https://images.test/a b.jpg", 64});
    emit service->gotTracks(page(ten, asked));
    deliver();
    ASSERT_EQ(tracks().rowCount(), 10);
    const auto value = [this](int row, int role) { return tracks().data(tracks().index(row, 0), role); };
    EXPECT_EQ(value(0, AbstractCollectionModel::Length).toString(), QStringLiteral("3:35"));
    EXPECT_EQ(value(1, AbstractCollectionModel::AlbumArt).toString(),
              QStringLiteral("qrc:/AlbumArtPlaceholder.png"));
    // The whole address travels as one percent-encoded id: colon, slashes and the space are
    // escaped, so its slashes are not taken for parts of the image path.
    EXPECT_EQ(value(2, AbstractCollectionModel::AlbumArt).toString(),
              QStringLiteral("image://streaming/https%3A%2F%2Fimages.test%2Fa%20b.jpg"));
    // track() sets neither value; the list shows an empty text for them, not a zero.
    EXPECT_EQ(value(0, AbstractCollectionModel::Key).toString(), QString());
    EXPECT_EQ(value(0, AbstractCollectionModel::Bpm).toString(), QString());
    EXPECT_EQ(value(0, AbstractCollectionModel::IsStreamingTrack).toBool(), true);
    // A streamed track has no file, so this role carries the service's hash of the track id
    // instead of a path.
    EXPECT_EQ(value(0, AbstractCollectionModel::AbsolutePath).toString(), service->getSha1TrackId("1"));
    // The first page makes row 0 current without anyone selecting it.
    EXPECT_EQ(providers->streamingCollectionController()->collectionSelectionModel()->currentIndex().row(),
              0);

    // The same first page changes nothing, not even the last request.
    QSignalSpy reset(&tracks(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&tracks(), &QAbstractItemModel::rowsInserted);
    emit service->gotTracks(page(ten, asked));
    deliver();
    EXPECT_EQ(reset.count() + inserted.count(), 0);

    // Scrolling on: a loading row at 10, the page at 10 to 14, then the loading row goes.
    providers->fetchMore(tracks().lastLazyLoadAction(), 10);
    ASSERT_EQ(tracks().rowCount(), 11);
    // Argument 1 of rowsInserted is the first new row. Taking the entry out leaves the spy empty,
    // so the next takeFirst() reads the insert of the page itself.
    EXPECT_EQ(inserted.takeFirst().at(1).toInt(), 10);
    EXPECT_FALSE(tracks().data(tracks().index(10, 0), AbstractCollectionModel::Song).isValid());
    // The loading row carries this flag and nothing else, which is how a view can tell it from a
    // track.
    EXPECT_EQ(tracks().itemData(tracks().index(10, 0)),
              (QMap<int, QVariant>{{AbstractCollectionModel::SpecialFlags, 1}}));
    // Already loading: no second request.
    const std::size_t sent = service->actions.size();
    providers->fetchMore(tracks().lastLazyLoadAction(), 11);
    EXPECT_EQ(service->actions.size(), sent);
    std::vector<Streaming::Track> five;
    for (int i = 11; i <= 15; ++i)
        five.push_back(track(i));
    QSignalSpy removed(&tracks(), &QAbstractItemModel::rowsRemoved);
    // The answer says offset 100 while the list holds 10 tracks. The rows still land at 10, so
    // their place does not come from the answer's offset.
    emit service->gotTracks(page(five, service->actions.back(), 100));
    deliver();
    EXPECT_EQ(inserted.takeFirst().at(1).toInt(), 10);
    ASSERT_EQ(removed.count(), 1);
    // The page goes in ahead of the loading row and pushes it from 10 to 15, so 15 is the row
    // removed and 10 + 5 tracks remain.
    EXPECT_EQ(removed[0].at(1).toInt(), 15);
    EXPECT_EQ(tracks().rowCount(), 15);

    // Search results do not land while the browse tree is in use.
    emit service->trackSearchResult(page<Streaming::Track>({track(99)}, asked));
    // Needed although nothing should change: without it the answer would still be waiting and the
    // check would prove nothing.
    deliver();
    EXPECT_EQ(tracks().rowCount(), 15);

    // A row goes to a deck through the download: the service is asked by the track's id.
    providers->getAndLoadTrack(3, 1, false);
    ASSERT_EQ(service->asked.size(), 1u);
    // Rows count from 0 and the track ids from 1, so row 3 is the track with id "4".
    EXPECT_EQ(service->asked[0], (std::pair<QString, int>{QStringLiteral("4"), 1}));
    EXPECT_TRUE(providers->streamingCollectionController()->isRowAvailable(3));
    EXPECT_FALSE(providers->streamingCollectionController()->isRowAvailable(15));
}

TEST_F(StreamingBrowsingTest, CancelledRequestsEndTheTrackListsLoadingRowByKind)
{
    struct CancelCase
    {
        int kind;
        int searchCategory;
        // A cancelled search ends the list's loading only if it covers tracks, as All and Tracks
        // do. For a browse request the search category does not matter, which is why the last case
        // carries Albums.
        bool ends;
    };
    for (const CancelCase& c : {CancelCase{Streaming::ActionSearch, Streaming::SearchAll, true},
                                {Streaming::ActionSearch, Streaming::SearchTracks, true},
                                {Streaming::ActionSearch, Streaming::SearchAlbums, false},
                                {Streaming::ActionBrowse, Streaming::SearchAlbums, true}}) {
        tracks().setIsLazyLoading(true);
        Streaming::APIQuery query;
        query.kind = c.kind;
        query.searchCategory = c.searchCategory;
        // Called directly rather than through the service's signal, so no deliver() is needed.
        providers->streamingCollectionController()->onActionCancelled(Streaming::APIAction(query));
        EXPECT_EQ(!tracks().isLazyLoading(), c.ends) << c.kind << " " << c.searchCategory;
        // Clears what the Albums search leaves on, so that each case starts from a list that is
        // not loading.
        tracks().setIsLazyLoading(false);
    }
}

TEST_F(StreamingBrowsingTest, ASearchFillsTheTrackListAndTheTreeOfFinds)
{
    ASSERT_EQ(found().rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(found().index(row, 0).data(AbstractDatabaseModel::DisplayRole).toString(),
                  (QStringList{"Artist", "Album", "Playlist"}.at(row)));
        // Row and category are one apart because category 0, All, has no row.
        EXPECT_EQ(found().index(row, 0).data(StreamingFilterModel::SearchCategoryTypeRole).toInt(), row + 1);
    }
    // The browse tree is switched off first, since search results do not reach the track list
    // while it is in use.
    providers->playlistsController()->setActive(false);
    providers->filterController()->setActive(true);

    // The text typed goes to the service as a search of everything.
    providers->streamingCollectionController()->searchFor(QStringLiteral("deep house"));
    ASSERT_FALSE(service->actions.empty());
    const Streaming::APIAction search = service->actions.back();
    EXPECT_EQ(search.kind, Streaming::ActionSearch);
    EXPECT_EQ(search.searchCategory, Streaming::SearchAll);
    EXPECT_EQ(search.searchText, QStringLiteral("deep house"));

    emit service->trackSearchResult(page<Streaming::Track>({track(1), track(2)}, search));
    Streaming::Album album;
    album.id = "al-9";
    album.title = "Night Drive";
    album.artists.resize(2);
    album.artists[0].name = "Ana";
    album.artists[1].name = "Bo";
    // The category is the slot's, whatever the service wrote in the action.
    emit service->albumSearchResult(page<Streaming::Album>({album}, search), Streaming::SearchAlbums);
    deliver();
    EXPECT_EQ(tracks().rowCount(), 2);
    const QModelIndex albums = found().index(1, 0);
    ASSERT_EQ(found().rowCount(albums), 1);
    // A plain index, good only until the last answer of this test replaces the rows of the
    // category.
    const QModelIndex hit = found().index(0, 0, albums);
    EXPECT_EQ(hit.data(StreamingFilterModel::ExtraDataRole).toString(),
              QStringLiteral(R"({"subtext":"Ana, Bo"})"));
    // The request asked for everything, but the row remembers its own category, so a further page
    // would be a search for albums.
    EXPECT_EQ(found().lastLazyLoadAction(albums).searchCategory, Streaming::SearchAlbums);

    // A cancellation of another request leaves the loading on.
    found().setIsLazyLoading(true, albums);
    emit service->actionCancelled(Streaming::APIAction(search.first()));
    deliver();
    EXPECT_TRUE(found().isLazyLoading(albums));
    // This request says All while the row's last one says Albums; cancelling the search of
    // everything ends the loading of its category rows too.
    emit service->actionCancelled(search);
    deliver();
    EXPECT_FALSE(found().isLazyLoading(albums));

    // A find opens its tracks.
    providers->filterController()->select(QVariant::fromValue(hit));
    const Streaming::APIAction open = service->actions.back();
    EXPECT_EQ(open.kind, Streaming::ActionSearch);
    EXPECT_EQ(open.itemId, QStringLiteral("al-9"));
    EXPECT_EQ(open.searchCategory, Streaming::SearchAlbums);
    // The first part is the category's name and the second the find's id.
    EXPECT_EQ(providers->filterController()->selectedPath(), QStringLiteral("Album/al-9"));

    // Back to the finds after the tree was put away: the search runs again, once.
    const std::size_t sent = service->actions.size();
    providers->filterController()->select(QVariant::fromValue(albums));
    // Going back to the category while the tree stays active sends nothing; its finds are still
    // there.
    EXPECT_EQ(service->actions.size(), sent);
    providers->filterController()->setActive(false);
    providers->filterController()->setActive(true);
    providers->filterController()->select(QVariant::fromValue(albums));
    ASSERT_EQ(service->actions.size(), sent + 1);
    EXPECT_EQ(service->actions.back().searchText, QStringLiteral("deep house"));
    EXPECT_EQ(service->actions.back().offset, 0u);
    providers->filterController()->select(QVariant::fromValue(albums));
    // Only the first selection after the tree comes back repeats the search; this second one adds
    // no request.
    EXPECT_EQ(service->actions.size(), sent + 1);

    // A first page empties the category before its rows.
    emit service->albumSearchResult(page<Streaming::Album>({album, album}, search), Streaming::SearchAlbums);
    deliver();
    // Two rows, not three: the earlier find is gone. The same album twice in one page is kept as
    // two rows.
    EXPECT_EQ(found().rowCount(albums), 2);
}

} // namespace
