// The browser's filter boxes: distinct values of a column shown through their decorators, and
// the filter box controller's boxes, reset and preference reactions.
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"

#include "library/analysis/AnalysisController.h"
#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/FilterBoxController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "library/models/FilterCriteriaModel.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "core/statetree/StateValue.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/TrackColumn.h"
#include "translators/StringListTranslator.h"

#include <QItemSelectionModel>
#include <QSignalSpy>

#include <optional>

using namespace librarian;

namespace {

struct Row
{
    const char* genre;
    std::optional<double> bpm;
    int key;
};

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
        m_librarian->setKeyNotationCallback([this] { return notation; });
        m_librarian->setFilterColumns(
            {TrackColumnGenre, TrackColumnArtist, TrackColumnAlbum, TrackColumnBpmAnalyzed, TrackColumnKey});
    }
    void TearDown() override
    {
        m_librarian->setKeyNotationCallback({});
        LibraryTest::TearDown();
    }

    // A complete collection of one track per row.
    std::shared_ptr<TrackCollection> collectionOf(const std::vector<Row>& rows)
    {
        std::vector<long long> ids;
        for (const Row& row : rows) {
            Track track;
            track.m_path.setValue("t" + std::to_string(m_stored++) + ".mp3");
            track.m_genre.setValue(row.genre);
            if (row.bpm)
                track.m_bpmAnalyzed.setValue(*row.bpm);
            track.m_key.setValue(row.key);
            EXPECT_EQ(track.store(false, *database->connection()), 0);
            ids.push_back(database->universalTrackId(track.m_id.value()));
        }
        auto collection = TrackCollection::create(m_librarian, 0, true);
        EXPECT_EQ(collection->setTrackIds(ids), 0);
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
    FilterCriteriaModel without(TrackColumnGenre, m_librarian, -1);
    EXPECT_EQ(without.rowCount(), 0);
    FilterCriteriaModel with(TrackColumnGenre, m_librarian, 0);
    EXPECT_EQ(texts(with), QStringList{"All"});
    EXPECT_EQ(with.criteriaValue(with.index(0, 0)), ValueVariant(NullValue()));
    with.setTrackCollection(collectionOf({}));
    EXPECT_EQ(texts(with), QStringList{"All"});
    EXPECT_EQ(with.headerData(3, Qt::Vertical, Qt::ToolTipRole), QVariant("Genre"));
    EXPECT_EQ(with.roleNames().value(Qt::DisplayRole), QByteArray("display"));
}

TEST_F(FilterBoxTest, DecoratorsShowBpmRoundedAndKeysInTheCurrentNotation)
{
    const auto collection = collectionOf({{"House", 99.0, 14}, {"Techno", 99.5, -1}, {"", 127.5, 24}});
    FilterCriteriaModel bpm(TrackColumnBpmAnalyzed, m_librarian, 0);
    bpm.setDecorator(new DoubleDecorator(QStringLiteral("No BPM")));
    const struct
    {
        double value;
        const char* shown;
    } bpms[] = {{99.0, "99"}, {99.5, "100"}, {127.5, "128"}};
    for (const auto& c : bpms) {
        // One value per collection; the library lists BPM values rounded to its display precision.
        bpm.setTrackCollection(collectionOf({{"", c.value, 0}}));
        ASSERT_EQ(bpm.rowCount(), 2) << c.value;
        EXPECT_EQ(bpm.data(bpm.index(1, 0)).toString(), c.shown) << c.value;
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
    ASSERT_GT(db, 0);
    const char* const names[] = {"Db", "C#", "Db", "8d", "3B", ""};
    for (notation = 0; notation <= 5; ++notation)
        EXPECT_EQ(key.data(key.index(db, 0)).toString(), names[notation]) << "notation " << notation;
    notation = 0;
    ASSERT_GT(rowOf(key, -1), 0);
    EXPECT_EQ(key.data(key.index(rowOf(key, -1), 0)).toString(), "No Key");
    ASSERT_GT(rowOf(key, 24), 0);
    EXPECT_EQ(key.data(key.index(rowOf(key, 24), 0)).toString(), "");

    // The key's sort key: its number, or null for a row outside the values or a non-number.
    const KeyDecorator& keys = static_cast<const KeyDecorator&>(*key.decorator());
    const int count = int(collection->uniqueFilterValueCount(TrackColumnKey));
    EXPECT_EQ(keys.sortKey(collection, TrackColumnKey, db - 1), ValueVariant(14));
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

TEST_F(FilterBoxTest, AnotherCollectionRemovesOrInsertsTheDifference)
{
    FilterCriteriaModel genre(TrackColumnGenre, m_librarian, 0);
    genre.setTrackCollection(collectionOf({{"a", {}, 0}, {"b", {}, 0}, {"c", {}, 0}, {"d", {}, 0}}));
    ASSERT_EQ(genre.rowCount(), 5);
    QSignalSpy removed(&genre, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&genre, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&genre, &QAbstractItemModel::dataChanged);
    genre.setTrackCollection(collectionOf({{"e", {}, 0}, {"f", {}, 0}}));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 3);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 4);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);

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
    map->createProperty(QByteArray("/Client/Preferences/Profile/Application/KeyDisplayMode"),
                        StateValue::fromQStringListWithIndex(2, 0, {"a", "b", "c", "d", "e", "f"}, false),
                        true);
    map->createProperty(
        QByteArray("/Client/Preferences/Profile/Application/BpmTolerance"),
        StateValue::fromQStringListWithIndex(3, 3, {"0", "1", "2", "3", "5", "10", "15"}, false), true);
    const vey::refptr<JobController> jobs = vey::makeRefcounted<JobController>(map);
    auto collection = vey::makeRefcounted<LibrarianCollectionController>(
        nullptr, "Collection", map, QString(), nullptr, m_librarian, nullptr, jobs.get());

    for (const bool player : {false, true}) {
        map->createProperty(QByteArray("/Configuration/Player"),
                            StateValue::makeString(player ? "true" : "false"), true);
        // Observers are held by weak references: the controller lives counted, as in the program.
        const auto held = vey::makeRefcounted<FilterBoxController>(nullptr, map, m_librarian, collection);
        FilterBoxController& box = *held;
        QStringList names;
        for (FilterCriteriaModel* model : box.filterModels()) {
            names << model->headerData(0, Qt::Horizontal).toString();
            EXPECT_EQ(model->allItemIndex(), player ? -1 : 0);
        }
        EXPECT_EQ(names, QStringList({"Genre", "Artist", "Album", "BPM", "Key"}));
        ASSERT_EQ(box.selectionModels().size(), 5);
        EXPECT_EQ(box.filterModels().at(3)->decorator()->emptyText().toString(), "No BPM");
        EXPECT_EQ(box.keyDisplayMode(), 2);
        EXPECT_EQ(box.selectedCriteria().size(), 5u);
        EXPECT_EQ(m_librarian->filterColumns(), (std::vector<std::int32_t>{12, 1, 2, 8, 4}));

        // Both signals on every reset, changed or not.
        QSignalSpy current(&box, &FilterBoxController::currentFilterModelIndexChanged);
        QSignalSpy waiting(&box, &FilterBoxController::isWaitingForFilterResultChanged);
        box.resetFilters();
        box.resetFilters();
        EXPECT_EQ(current.count(), 2);
        EXPECT_EQ(waiting.count(), 2);
        EXPECT_EQ(box.currentFilterModelIndex(), -1);
        EXPECT_EQ(box.selectedCriteria().size(), 5u) << "the columns stay";

        // A new tolerance applies the BPM selection again.
        QSignalSpy bpmSelection(box.selectionModels().at(3), &QItemSelectionModel::selectionChanged);
        translatorCast<StringListTranslator>(
            map->findProperty(QByteArray("/Client/Preferences/Profile/Application/BpmTolerance")))
            ->setCurrentIndex(player ? 5 : 4);
        EXPECT_TRUE(jobtest::waitUntil([&] { return bpmSelection.count() == 1; }));
    }

    // Without a collection controller there are no boxes.
    const auto none = vey::makeRefcounted<FilterBoxController>(nullptr, map, m_librarian, nullptr);
    EXPECT_TRUE(none->filterModels().isEmpty());
    EXPECT_TRUE(none->selectionModels().isEmpty());
    collection.reset();
    jobs->cancelAllJobs();
}
