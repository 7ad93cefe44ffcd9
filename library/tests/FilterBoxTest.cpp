// The browser's filter boxes: distinct values of a column shown through their decorators, and
// the filter box controller's boxes, reset and preference reactions.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/JobTestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/TrackColumn.h"
#include "core/statetree/StateValue.h"
#include "core/util/KeyIndex.h"
#include "library/analysis/AnalysisController.h"
#include "library/controllers/FilterBoxController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/jobs/CollectionJob.h"
#include "library/models/FilterCriteriaModel.h"
#include "translators/StringListTranslator.h"

#include <QItemSelectionModel>
#include <QSignalSpy>

#include <optional>

using namespace librarian;

namespace {

// One track's filter values. An empty bpm leaves the column unset, and the key may be a number
// outside the real ones.
struct Row
{
    const char* genre;
    std::optional<double> bpm;
    int key;
};

// Tests the models on collections built directly, without a browser or a search job. Each
// collection is computed on the spot, so the tests need no waiting.
class FilterBoxTest : public testsupport::LibraryTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        database = m_librarian->databaseOfType(media("internal") + "/Halcyon Library", 1);
        ASSERT_TRUE(database);
        // The callback reads the member each time it is called, so a test changes the notation
        // just by assigning to it.
        m_librarian->setKeyNotationCallback([this] { return notation; });
        // These tests mostly run without a controller, so the columns whose values are gathered
        // are named here.
        m_librarian->setFilterColumns(
            {TrackColumnGenre, TrackColumnArtist, TrackColumnAlbum, TrackColumnBpmAnalyzed, TrackColumnKey});
    }
    void TearDown() override
    {
        // The callback holds a pointer to this fixture and has to be gone before the fixture is.
        m_librarian->setKeyNotationCallback({});
        LibraryTest::TearDown();
    }

    // A complete collection of one track per row.
    std::shared_ptr<TrackCollection> collectionOf(const std::vector<Row>& rows)
    {
        std::vector<long long> ids;
        for (const Row& row : rows) {
            Track track;
            // The counter runs on through the whole test, so tracks from several calls never share
            // a path in the one database.
            track.m_path.setValue("t" + std::to_string(m_stored++) + ".mp3");
            track.m_genre.setValue(row.genre);
            // The column is left unset, not set to zero, so the track counts as having no tempo.
            if (row.bpm)
                track.m_bpmAnalyzed.setValue(*row.bpm);
            track.m_key.setValue(row.key);
            EXPECT_EQ(track.store(false, *database->connection()), 0);
            // A collection takes ids that hold across databases, so the row id from this one is
            // converted first.
            ids.push_back(database->universalTrackId(track.m_id.value()));
        }
        auto collection = TrackCollection::create(m_librarian, 0, true);
        EXPECT_EQ(collection->setTrackIds(ids), 0);
        // The values offered by the boxes are worked out in a step of their own. It has to follow
        // setTrackIds(), which says which tracks they come from.
        EXPECT_EQ(collection->updateUniqueFilterValues(true, DatabaseInterruptor()), 0);
        return collection;
    }
    // The display texts of a model's rows, in row order.
    static QStringList texts(const FilterCriteriaModel& model)
    {
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.data(model.index(row, 0)).toString();
        return shown;
    }
    // The row whose filter value is the given one; -1 for none.
    static int rowOf(const FilterCriteriaModel& model, const ValueVariant& value)
    {
        // Compares the value behind a row, not its text, so it also finds rows that show nothing.
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.criteriaValue(model.index(row, 0)) == value)
                return row;
        }
        return -1;
    }

    std::shared_ptr<Database> database;
    int notation = 0;
    int m_stored = 0;
};

} // namespace

TEST_F(FilterBoxTest, AnEmptyModelShowsOnlyItsAllRow)
{
    // The last argument is the row of the "All" entry, and -1 leaves that entry out.
    FilterCriteriaModel without(TrackColumnGenre, m_librarian, -1);
    EXPECT_EQ(without.rowCount(), 0);
    FilterCriteriaModel with(TrackColumnGenre, m_librarian, 0);
    EXPECT_EQ(texts(with), QStringList{"All"});
    // "All" stands for a null value, which no track's genre has to match.
    EXPECT_EQ(with.criteriaValue(with.index(0, 0)), ValueVariant(NullValue()));
    with.setTrackCollection(collectionOf({}));
    EXPECT_EQ(texts(with), QStringList{"All"});
    // The heading names the column whatever section or direction is asked for.
    EXPECT_EQ(with.headerData(3, Qt::Vertical, Qt::ToolTipRole), QVariant("Genre"));
    EXPECT_EQ(with.roleNames().value(Qt::DisplayRole), QByteArray("display"));
}

TEST_F(FilterBoxTest, DecoratorsShowBpmRoundedAndKeysInTheCurrentNotation)
{
    // The four keys cover a real one (14), no key (-1) and a number just outside on either side
    // (24 and -2).
    const auto collection =
        collectionOf({{"House", 99.0, 14}, {"Techno", 99.5, -1}, {"", 127.5, 24}, {"Deep", 100.0, -2}});
    FilterCriteriaModel bpm(TrackColumnBpmAnalyzed, m_librarian, 0);
    bpm.setDecorator(new DoubleDecorator(QStringLiteral("No BPM")));
    // Halves go up: 99.5 shows as 100 and 127.5 as 128.
    const struct
    {
        double value;
        const char* shown;
    } bpms[] = {{99.0, "99"}, {99.5, "100"}, {127.5, "128"}};
    for (const auto& c : bpms) {
        // One value per collection; the library lists BPM values rounded to its display precision.
        bpm.setTrackCollection(collectionOf({{"", c.value, 0}}));
        // One row is "All" and the other is the single tempo of this collection.
        ASSERT_EQ(bpm.rowCount(), 2) << c.value;
        EXPECT_EQ(bpm.data(bpm.index(1, 0)).toString(), c.shown) << c.value;
        // Rounding affects the text alone. The value used for filtering stays exact, 99.5 and not
        // 100.
        EXPECT_EQ(bpm.criteriaValue(bpm.index(1, 0)), ValueVariant(c.value));
    }
    // Past the values, or a value of another kind: the empty-value text.
    const DoubleDecorator& decorator = static_cast<const DoubleDecorator&>(*bpm.decorator());
    EXPECT_EQ(decorator.display(collection, TrackColumnBpmAnalyzed, 99).toString(), "No BPM");
    EXPECT_EQ(decorator.display(collection, TrackColumnGenre, 0).toString(), "No BPM");
    EXPECT_EQ(decorator.value(collection, TrackColumnGenre, 0), ValueVariant(NullValue()));

    FilterCriteriaModel key(TrackColumnKey, m_librarian, 0);
    key.setDecorator(new KeyDecorator(QStringLiteral("No Key"), m_librarian));
    key.setTrackCollection(collection);
    const int db = rowOf(key, 14);
    // Row 0 is "All" and -1 means not found, so a real key has to be above 0. The row is used for
    // the rest of the test.
    ASSERT_GT(db, 0);
    // The position in this list is the number of the notation, and the last one gives no names.
    const char* const names[] = {"Db", "C#", "Db", "8d", "3B", ""};
    // The loop counts with the fixture's own member, so each step switches the notation for the
    // callback. It ends at 6, which is why the member is set back afterwards.
    for (notation = 0; notation <= 5; ++notation)
        EXPECT_EQ(key.data(key.index(db, 0)).toString(), names[notation]) << "notation " << notation;
    notation = 0;
    ASSERT_GT(rowOf(key, -1), 0);
    EXPECT_EQ(key.data(key.index(rowOf(key, -1), 0)).toString(), "No Key");
    // Outside the key numbers and the notations: no name, never a read past the table.
    for (const int outside : {24, -2}) {
        // Such a key still has a row of its own, so its tracks can be picked even though the row
        // has no text.
        ASSERT_GT(rowOf(key, outside), 0) << outside;
        EXPECT_EQ(key.data(key.index(rowOf(key, outside), 0)).toString(), "") << outside;
    }
    // A step of 7 visits just -1 and 6, the numbers on either side of the valid 0 to 5.
    for (notation = -1; notation <= 6; notation += 7)
        EXPECT_EQ(key.data(key.index(db, 0)).toString(), "") << "notation " << notation;
    notation = 0;

    // The key's sort key: its number, or null for a row outside the values or a non-number.
    const KeyDecorator& keys = static_cast<const KeyDecorator&>(*key.decorator());
    const int count = int(collection->uniqueFilterValueCount(TrackColumnKey));
    // The decorator counts rows in the collection, where there is no "All". Model row db is
    // therefore collection row db - 1.
    EXPECT_EQ(keys.sortKey(collection, TrackColumnKey, db - 1), ValueVariant(14));
    // These are the two nearest rows outside the values: one before the first and one past the
    // last.
    for (const int row : {-1, count})
        EXPECT_EQ(keys.sortKey(collection, TrackColumnKey, row), ValueVariant(NullValue())) << row;
    EXPECT_EQ(keys.sortKey(collection, TrackColumnGenre, 0), ValueVariant(NullValue()));

    // Text values; an empty text stays empty.
    FilterCriteriaModel genre(TrackColumnGenre, m_librarian, -1);
    genre.setDecorator(new StringDecorator(QStringLiteral("No Genre")));
    genre.setTrackCollection(collection);
    EXPECT_TRUE(texts(genre).contains("House"));
    EXPECT_EQ(genre.data(genre.index(rowOf(genre, std::string("Techno")), 0)).toString(), "Techno");
}

// The model changes its rows in place instead of resetting, so views keep their indexes for the
// rows that stay.
TEST_F(FilterBoxTest, AnotherCollectionRemovesOrInsertsTheDifference)
{
    FilterCriteriaModel genre(TrackColumnGenre, m_librarian, 0);
    genre.setTrackCollection(collectionOf({{"a", {}, 0}, {"b", {}, 0}, {"c", {}, 0}, {"d", {}, 0}}));
    ASSERT_EQ(genre.rowCount(), 5);
    QSignalSpy removed(&genre, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&genre, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&genre, &QAbstractItemModel::dataChanged);
    // Four values and "All" make five rows, and two values make three. Rows 3 and 4 go, and rows 0
    // to 2 are reported as changed because they now show other values.
    genre.setTrackCollection(collectionOf({{"e", {}, 0}, {"f", {}, 0}}));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 3);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 4);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);

    // Three values and "All" need four rows, one more than there are. Row 3 is inserted, and only
    // the three rows that were there before are reported as changed.
    genre.setTrackCollection(collectionOf({{"g", {}, 0}, {"h", {}, 0}, {"i", {}, 0}}));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 3);
    EXPECT_EQ(changed.at(1).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(genre.rowCount(), 4);
}

TEST_F(FilterBoxTest, TheControllerBuildsFiveBoxesAndResets)
{
    const vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    // The preferences exist before the controller is built, which is when it first takes its
    // settings from them. Index 2 is what keyDisplayMode() has to return below.
    map->createProperty(QByteArray("/Client/Preferences/Profile/Application/KeyDisplayMode"),
                        StateValue::fromQStringListWithIndex(2, 0, {"a", "b", "c", "d", "e", "f"}, false),
                        true);
    map->createProperty(
        QByteArray("/Client/Preferences/Profile/Application/BpmTolerance"),
        StateValue::fromQStringListWithIndex(3, 3, {"0", "1", "2", "3", "5", "10", "15"}, false), true);
    const vey::refptr<JobController> jobs = vey::makeRefcounted<JobController>(map);
    auto collection = vey::makeRefcounted<LibrarianCollectionController>(
        nullptr, "Collection", map, QString(), nullptr, m_librarian, nullptr, jobs.get());

    // The second pass replaces the player setting and builds the boxes afresh, so both kinds go
    // through the same checks.
    for (const bool player : {false, true}) {
        map->createProperty(QByteArray("/Configuration/Player"),
                            StateValue::makeString(player ? "true" : "false"), true);
        // Observers are held by weak references: the controller lives counted, as in the program.
        const auto held = vey::makeRefcounted<FilterBoxController>(nullptr, map, m_librarian, collection);
        FilterBoxController& box = *held;
        QStringList names;
        for (FilterCriteriaModel* model : box.filterModels()) {
            names << model->headerData(0, Qt::Horizontal).toString();
            // A player's boxes have no "All" row, while a desktop's have it at the top.
            EXPECT_EQ(model->allItemIndex(), player ? -1 : 0);
        }
        EXPECT_EQ(names, QStringList({"Genre", "Artist", "Album", "BPM", "Key"}));
        ASSERT_EQ(box.selectionModels().size(), 5);
        EXPECT_EQ(box.filterModels().at(3)->decorator()->emptyText().toString(), "No BPM");
        EXPECT_EQ(box.keyDisplayMode(), 2);
        EXPECT_EQ(box.selectedCriteria().size(), 5u);
        // Building the boxes also tells the librarian which columns to gather values for, in the
        // order of the boxes.
        EXPECT_EQ(m_librarian->filterColumns(), (std::vector<std::int32_t>{12, 1, 2, 8, 4}));

        // Both signals on every reset, changed or not.
        QSignalSpy current(&box, &FilterBoxController::currentFilterModelIndexChanged);
        QSignalSpy waiting(&box, &FilterBoxController::isWaitingForFilterResultChanged);
        box.resetFilters();
        box.resetFilters();
        EXPECT_EQ(current.count(), 2);
        EXPECT_EQ(waiting.count(), 2);
        // With -1 no box is the current one.
        EXPECT_EQ(box.currentFilterModelIndex(), -1);
        EXPECT_EQ(box.selectedCriteria().size(), 5u) << "the columns stay";

        // A new tolerance applies the BPM selection again.
        QSignalSpy bpmSelection(box.selectionModels().at(3), &QItemSelectionModel::selectionChanged);
        // The index goes from 3 to 4 in the first pass and from 4 to 5 in the second. Writing the
        // same index twice would be no change and would notify nobody.
        translatorCast<StringListTranslator>(
            map->findProperty(QByteArray("/Client/Preferences/Profile/Application/BpmTolerance")))
            ->setCurrentIndex(player ? 5 : 4);
        // The preference reaches the controller a little later, so the signal is waited for.
        EXPECT_TRUE(jobtest::waitUntil([&] { return bpmSelection.count() == 1; }));
    }

    // Without a collection controller there are no boxes.
    const auto none = vey::makeRefcounted<FilterBoxController>(nullptr, map, m_librarian, nullptr);
    EXPECT_TRUE(none->filterModels().isEmpty());
    EXPECT_TRUE(none->selectionModels().isEmpty());
    // The collection controller is released before the jobs it may have started are cancelled.
    collection.reset();
    jobs->cancelAllJobs();
}

namespace {

// A track for the search tests. Its title also becomes its path, so titles have to differ within a
// test.
struct StoredTrack
{
    const char* title;
    const char* genre;
    const char* artist;
    std::optional<double> bpm;
    int key;
};

// The boxes over the whole database of a real library, as the browser has them: picks in a box
// run the collection controller's search, whose background job brings the boxes new values.
class FilterBoxSearchTest : public testsupport::LibraryTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }
    // The parts are built in the order they need each other: preferences, jobs, collection
    // controller and then boxes.
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        database = m_librarian->databaseOfType(media("internal") + "/Halcyon Library", 1);
        ASSERT_TRUE(database);
        map->createProperty(
            QByteArray(kTolerance),
            StateValue::fromQStringListWithIndex(0, 3, {"0", "1", "2", "3", "5", "10", "15"}, false), true);
        map->createProperty(QByteArray(kCompatibility),
                            StateValue::fromQStringListWithIndex(0, 0, {"Match", "Compatible"}, false), true);
        jobs = vey::makeRefcounted<JobController>(map);
        controller = vey::makeRefcounted<LibrarianCollectionController>(
            nullptr, "Collection", map, QString(), nullptr, m_librarian, nullptr, jobs.get());
        boxes = vey::makeRefcounted<FilterBoxController>(nullptr, map, m_librarian, controller);
        // The boxes were given the controller, and now the controller is given the boxes. Picks
        // travel one way and new values the other, so both links are needed.
        controller->setFilterBoxController(boxes);
    }
    void TearDown() override
    {
        // Taken apart in the opposite order. Jobs still running are cancelled before the library
        // they read from is closed.
        boxes.reset();
        controller.reset();
        jobs->cancelAllJobs();
        jobs.reset();
        LibraryTest::TearDown();
    }

    void store(std::initializer_list<StoredTrack> tracks)
    {
        for (const StoredTrack& stored : tracks) {
            Track track;
            track.m_path.setValue(std::string(stored.title) + ".mp3");
            track.m_title.setValue(stored.title);
            track.m_genre.setValue(stored.genre);
            track.m_artist.setValue(stored.artist);
            if (stored.bpm)
                track.m_bpmAnalyzed.setValue(*stored.bpm);
            track.m_key.setValue(stored.key);
            ASSERT_EQ(track.store(false, *database->connection()), 0);
        }
    }
    // The whole database, shown with its values in the boxes.
    void showAll()
    {
        CollectionJob::Settings settings;
        settings.collectionType = 1;
        settings.databaseType = 1;
        controller->startNewCollectionJob(settings);
        waitForResult();
    }
    // A result has arrived when the list shown is complete, no job is running, the boxes hold that
    // same collection and they are not waiting. The last condition matters straight after a pick,
    // when the old list would meet all the others.
    void waitForResult()
    {
        EXPECT_TRUE(jobtest::waitUntil([&] {
            const auto shown = controller->displayedCollection();
            return shown && shown->isComplete() && !controller->currentJobBeacon() &&
                   boxes->filteredCollection() == shown && !boxes->isWaitingForFilterResult();
        }));
    }
    QStringList shownTitles() const
    {
        QStringList titles;
        const auto shown = controller->displayedCollection();
        // Without a collection the loop does not start, and a row without a track is skipped.
        for (std::size_t row = 0; shown && row < shown->count(); ++row)
            if (const auto track = shown->trackAt(row))
                titles << QString::fromStdString(track->m_title.value());
        // Sorted by title, so the tests do not depend on the order the search returns. Expected
        // lists have to be written in that order.
        titles.sort();
        return titles;
    }
    // The position is one of the Box constants below.
    FilterCriteriaModel& box(int position) const { return *boxes->filterModels().at(position); }
    // A touch on the box's row showing the text.
    void pick(int position, const QString& text)
    {
        // Rows are found by what the user would see. A failed assertion leaves only this helper,
        // not the test, and prints what the box offered.
        const int row = texts(box(position)).indexOf(text);
        ASSERT_GE(row, 0) << text.toStdString() << " is not among "
                          << texts(box(position)).join(", ").toStdString();
        boxes->selectFilter(box(position).filteringCriteria(), row);
    }
    // Changes a preference the way the settings page would, by the position of the choice in its
    // list.
    void choose(const char* path, int index)
    {
        translatorCast<StringListTranslator>(map->findProperty(QByteArray(path)))->setCurrentIndex(index);
    }
    static QStringList texts(const FilterCriteriaModel& model)
    {
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.data(model.index(row, 0)).toString();
        return shown;
    }

    static constexpr const char* kTolerance = "/Client/Preferences/Profile/Application/BpmTolerance";
    static constexpr const char* kCompatibility = "/Client/Preferences/Profile/Application/KeyCompatibility";
    std::shared_ptr<Database> database;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<JobController> jobs;
    vey::refptr<LibrarianCollectionController> controller;
    vey::refptr<FilterBoxController> boxes;
};

// Positions of the boxes, not column numbers. Their order has to match the order of
// filterModels().
enum Box
{
    Genre,
    Artist,
    Album,
    Bpm,
    Key
};

} // namespace

TEST_F(FilterBoxSearchTest, APickNarrowsTheListTheBoxesToItsRightFollowAndAllMakesItWhole)
{
    store({{"One", "House", "Ann", 120.0, 0},
           {"Two", "House", "Bob", 122.0, 2},
           {"Three", "Techno", "Cid", 130.0, 4},
           {"Four", "", "Ann", 128.0, 6}});
    showAll();
    // The track without a genre gets a row named by the decorator, placed ahead of the real
    // genres.
    EXPECT_EQ(texts(box(Genre)), QStringList({"All", "No Genre", "House", "Techno"}));
    EXPECT_EQ(texts(box(Artist)), QStringList({"All", "Ann", "Bob", "Cid"}));
    EXPECT_EQ(shownTitles().size(), 4);

    QSignalSpy current(boxes.get(), &FilterBoxController::currentFilterModelIndexChanged);
    pick(Genre, "House");
    // The flag is set before the pick returns, so waitForResult() cannot be satisfied by the list
    // from before.
    EXPECT_TRUE(boxes->isWaitingForFilterResult());
    waitForResult();
    EXPECT_EQ(shownTitles(), QStringList({"One", "Two"}));
    EXPECT_EQ(boxes->currentFilterModelIndex(), int(Genre));
    // The box picked in keeps every genre and its pick; the ones to its right offer what is left.
    EXPECT_EQ(texts(box(Genre)), QStringList({"All", "No Genre", "House", "Techno"}));
    // Row 2 is House, after "All" and "No Genre".
    EXPECT_EQ(boxes->selectionModels().at(Genre)->selectedIndexes().value(0).row(), 2);
    // Cid has only a Techno track, so he is gone once House is picked.
    EXPECT_EQ(texts(box(Artist)), QStringList({"All", "Ann", "Bob"}));
    EXPECT_TRUE(boxes->selectionModels().at(Artist)->isSelected(box(Artist).index(0, 0)));

    pick(Artist, "Bob");
    waitForResult();
    EXPECT_EQ(shownTitles(), QStringList({"Two"}));

    // The same pick again changes nothing: no search.
    current.clear();
    pick(Artist, "Bob");
    EXPECT_EQ(current.count(), 0);
    EXPECT_FALSE(controller->currentJobBeacon());

    // The empty genre is a value of its own.
    pick(Genre, "No Genre");
    waitForResult();
    // Four is by Ann while Bob was still picked in the Artist box. It can show only because a pick
    // in Genre clears the boxes to its right.
    EXPECT_EQ(shownTitles(), QStringList({"Four"}));

    // "All" clears the box and those to its right.
    pick(Genre, "All");
    waitForResult();
    EXPECT_EQ(shownTitles(), QStringList({"Four", "One", "Three", "Two"}));
    EXPECT_EQ(texts(box(Artist)), QStringList({"All", "Ann", "Bob", "Cid"}));
    // The columns themselves stay in the map. No filter is an empty set of values, not a missing
    // entry.
    for (const auto& [column, values] : boxes->selectedCriteria())
        EXPECT_TRUE(values.empty()) << column;

    // The capture has to be in place before the call whose message it is to catch.
    qm25test::MessageCapture messages;
    boxes->selectFilter(TrackColumnGenre, -1);
    EXPECT_TRUE(messages.contains("Invalid indexToSelect!"));
}

// The library keeps tempos to a tenth; a box shows them whole and a pick takes the window
// around the whole number that the tolerance chosen in the preferences gives.
TEST_F(FilterBoxSearchTest, BpmPickTakesTheToleranceWindowAroundTheShownTempo)
{
    // Shown whole, 126.2 becomes 126, 127.5 becomes 128 and 130.4 becomes 130.
    store({{"Slow", "", "", 126.2, 0},
           {"Middle", "", "", 127.5, 0},
           {"Near", "", "", 130.4, 0},
           {"Fast", "", "", 131.0, 0},
           {"Unknown", "", "", std::nullopt, 0}});
    showAll();
    EXPECT_EQ(texts(box(Bpm)), QStringList({"All", "No BPM", "126", "128", "130", "131"}));

    pick(Bpm, "128");
    waitForResult();
    EXPECT_EQ(shownTitles(), QStringList({"Middle"})) << "a tempo of 127.5 is shown as 128";
    // With no tolerance the window holds the whole number shown and the stored tempo that was
    // rounded to it.
    std::set<ValueVariant> window{127.5, 128.0};
    EXPECT_EQ(boxes->selectedCriteria().at(TrackColumnBpmAnalyzed), window);

    // A wider tolerance applies the pick again.
    choose(kTolerance, 2);
    // The change of preference takes effect later. waitForResult() alone could return at once with
    // the old list, so the new number of titles is waited for first.
    EXPECT_TRUE(jobtest::waitUntil([&] { return shownTitles().size() == 3; }));
    waitForResult();
    EXPECT_EQ(shownTitles(), QStringList({"Middle", "Near", "Slow"}));
    // Only the presence of the whole numbers is checked, since the set also holds tempos with
    // fractions.
    for (const double whole : {126.0, 127.0, 128.0, 129.0, 130.0})
        EXPECT_EQ(boxes->selectedCriteria().at(TrackColumnBpmAnalyzed).count(whole), 1u) << whole;

    pick(Bpm, "No BPM");
    waitForResult();
    // The tolerance is still 2 either way, but the absence of a tempo is not widened.
    EXPECT_EQ(shownTitles(), QStringList({"Unknown"}));

    // The table of half-widths; an index the preference cannot offer gives no widening.
    const int halfWidths[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 10}, {6, 15}, {7, 0}};
    for (const auto& [index, halfWidth] : halfWidths)
        EXPECT_EQ(FilterBoxController::bpmToleranceHalfWidth(index), halfWidth) << index;
}

TEST_F(FilterBoxSearchTest, CompatibleKeysWidenAKeyPick)
{
    // The titles name the keys. Bm is in the library as a key that does not go with C.
    store({{"C", "", "", 120.0, 0},
           {"Am", "", "", 120.0, 1},
           {"F", "", "", 120.0, 22},
           {"G", "", "", 120.0, 2},
           {"Bm", "", "", 120.0, 5},
           {"None", "", "", 120.0, -1}});
    showAll();
    // The box sorts by key number and not by name, so F (22) comes last and no key (-1) comes
    // first.
    EXPECT_EQ(texts(box(Key)), QStringList({"All", "No Key", "C", "Am", "G", "Bm", "F"}));

    pick(Key, "C");
    waitForResult();
    // With the preference at its first choice a pick takes its own key alone.
    EXPECT_EQ(shownTitles(), QStringList({"C"}));

    choose(kCompatibility, 1);
    // C itself and its three compatible keys make four titles.
    EXPECT_TRUE(jobtest::waitUntil([&] { return shownTitles().size() == 4; }));
    waitForResult();
    EXPECT_EQ(shownTitles(), QStringList({"Am", "C", "F", "G"}));

    pick(Key, "No Key");
    waitForResult();
    // The wider choice is still on, yet a pick of no key brings in no other tracks.
    EXPECT_EQ(shownTitles(), QStringList({"None"}));

    // Relative key, then a fifth down and up around the circle; nothing for no key.
    const struct
    {
        int key;
        std::vector<int> compatible;
    } circle[] = {{0, {1, 22, 2}}, {23, {22, 21, 1}}, {1, {0, 23, 3}}, {-1, {}}, {24, {}}};
    for (const auto& c : circle)
        EXPECT_EQ(veyKeys::compatibleKeys(c.key), c.compatible) << c.key;
}

// The browser opens a drive's library as its crate root, and lists as their own queries: a
// pick narrows both.
TEST_F(FilterBoxSearchTest, APickNarrowsTheCrateRootAndAPlaylist)
{
    store({{"One", "House", "Ann", 120.0, 0},
           {"Two", "House", "Bob", 122.0, 2},
           {"Three", "Techno", "Cid", 130.0, 4}});
    showAll();
    const std::vector<long long> ids = controller->displayedCollection()->ids();
    auto playlist = List::createForDatabase(1, database);
    playlist->m_title.setValue("Set");
    // The list is stored first, because its tracks and its universal id below refer to the stored
    // list.
    ASSERT_EQ(playlist->insert(), 0);
    ASSERT_EQ(playlist->addTracksByUniversalIds(ids, -1), 0);

    CollectionJob::Settings root;
    root.collectionType = 0x4;
    // The crate root is chosen by its device, and the playlist further down by its list id and
    // kind.
    root.device = m_librarian->deviceOfDatabase(*database);
    CollectionJob::Settings set;
    set.collectionType = 0x10;
    set.listId = playlist->universalId();
    set.listKind = EListType::Playlist;
    for (const CollectionJob::Settings& settings : {root, set}) {
        controller->startNewCollectionJob(settings);
        waitForResult();
        ASSERT_EQ(shownTitles().size(), 3) << settings.collectionType;
        pick(Genre, "Techno");
        waitForResult();
        EXPECT_EQ(shownTitles(), QStringList{"Three"}) << settings.collectionType;
        // Picking "All" also clears the filter for the next round, which expects the full three
        // tracks at its start.
        pick(Genre, "All");
        waitForResult();
        EXPECT_EQ(shownTitles().size(), 3) << settings.collectionType;
    }

    // Without a collection every box is empty but for its "All".
    boxes->onTrackCollectionComplete(nullptr);
    for (const FilterCriteriaModel* model : boxes->filterModels())
        EXPECT_EQ(texts(*model), QStringList{"All"});
}

// A new key notation names the Key box's values anew.
TEST_F(FilterBoxSearchTest, TheKeyBoxFollowsTheKeyNotation)
{
    const QByteArray path("/Client/Preferences/Profile/Application/KeyDisplayMode");
    // The preference is added after SetUp() has already built a set of boxes, so these do not know
    // of it and are replaced below.
    map->createProperty(
        path, StateValue::fromQStringListWithIndex(0, 0, {"a", "b", "c", "d", "e", "f"}, false), true);
    // The path is captured by copy, but the fixture by pointer, so the callback is taken out again
    // at the end of the test.
    const auto notation = [this, path] {
        return translatorCast<StringListTranslator>(map->findProperty(path))->currentIndex();
    };
    m_librarian->setKeyNotationCallback(notation);
    // Built again: the controller finds the notation at construction.
    boxes = vey::makeRefcounted<FilterBoxController>(nullptr, map, m_librarian, controller);
    // The collection controller still refers to the earlier boxes and has to be told of the new
    // ones, or results would not reach them.
    controller->setFilterBoxController(boxes);
    store({{"C", "", "", 120.0, 0}, {"Db", "", "", 120.0, 14}});
    showAll();
    EXPECT_EQ(texts(box(Key)), QStringList({"All", "C", "Db"}));
    // The spy is attached to the new Key box, after its values have been loaded, so it counts only
    // what the change of notation causes.
    QSignalSpy redrawn(&box(Key), &QAbstractItemModel::dataChanged);
    translatorCast<StringListTranslator>(map->findProperty(path))->setCurrentIndex(4);
    EXPECT_TRUE(jobtest::waitUntil([&] { return redrawn.count() > 0; }));
    // Key 0 is C or 8B and key 14 is Db or 3B. The rows and their order stay the same.
    EXPECT_EQ(texts(box(Key)), QStringList({"All", "8B", "3B"}));
    translatorCast<StringListTranslator>(map->findProperty(path))->setCurrentIndex(5);
    // No wait is needed here, because the names are worked out from the current notation each time
    // they are read. The rows stay and only their texts are empty.
    EXPECT_EQ(texts(box(Key)), QStringList({"All", "", ""})) << "notation 5 names no keys";
    m_librarian->setKeyNotationCallback({});
}
