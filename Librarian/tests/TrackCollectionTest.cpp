/*
 * Checks how a collection of track ids grows, is reordered, filtered and searched, and when it
 * counts as out of date. Most tests build collections through the fixture, which attaches one
 * shared recorder, so the text of each observer call can be compared in order. Changes arrive
 * either by direct calls or as notifications sent through the librarian's notifier. The tests on
 * filter values and totals write rows into databases first and hand the collection library-wide
 * ids in place of row ids. The last test covers the forwarders that pass observer calls to an
 * owner.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/collection/TrackCollectionObserverForwarder.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/query/TrackListQuery.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

#include <sstream>

using namespace librarian;

namespace {

// Records what a collection tells, in order.
class Recorder : public TrackCollectionChangeObserverInterface
{
public:
    void tracksInserted(const std::shared_ptr<TrackCollection>& collection, int first, int count) override
    {
        calls.push_back("inserted " + std::to_string(first) + " " + std::to_string(count));
        // This is a strong reference: as long as the recorder lives, it keeps the last collection
        // that reported an insertion alive.
        self = collection;
    }
    void collectionInvalidated(const std::shared_ptr<TrackCollection>& collection) override
    {
        // The flag is read during the call itself, so the recorded text tells whether the
        // collection was already marked invalid when its observers heard of it.
        calls.push_back(collection->contentValid() ? "invalidated while valid" : "invalidated");
    }
    void collectionComplete(const std::shared_ptr<TrackCollection>&) override { calls.push_back("complete"); }

    std::vector<std::string> calls;
    std::shared_ptr<TrackCollection> self;
};

// Holds the one recorder that all collections of a test share. Since their calls end up in the
// same list, tests clear it before the step they want to look at.
class TrackCollectionTest : public testsupport::LibraryTest
{
protected:
    // The recorder is attached right after creation, so it hears everything that follows,
    // including what a test's preparations cause.
    std::shared_ptr<TrackCollection> make(int flags = 0)
    {
        auto collection = TrackCollection::create(m_librarian, flags, true);
        collection->addObserver(m_recorder);
        return collection;
    }

    // Builds a list in memory without storing it; id, type and path are all that is set. Each part
    // of the path is closed by a semicolon, as in "Genres;House;".
    static std::shared_ptr<List> list(long long id, int type, const std::string& path)
    {
        auto list = std::make_shared<List>();
        list->m_id.setValue(id);
        list->m_type.setValue(type);
        list->m_path.setValue(path);
        return list;
    }

    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
};

// Reduces entries to their ids so that an order can be compared without the track numbers, which a
// move rewrites.
std::vector<long long> order(const std::vector<TrackCollection::Entry>& entries)
{
    std::vector<long long> ids;
    for (const auto& entry : entries)
        ids.push_back(entry.trackId);
    return ids;
}

} // namespace

// The second argument decides about duplicates: with false, ids already present and repeats within
// the call are dropped, with true they are added.
TEST_F(TrackCollectionTest, InsertTrackIdsAddsNewIdsOnce)
{
    auto collection = make();
    ASSERT_EQ(collection->insertTrackIds({7}, false), 0);
    m_recorder->calls.clear();
    EXPECT_EQ(collection->insertTrackIds({5, 5, 7}, false), 0);
    // Of 5, 5 and 7 only one 5 is new. It goes behind the 7, so observers hear of one row at
    // position 1.
    EXPECT_EQ(collection->ids(), (std::vector<long long>{7, 5}));
    EXPECT_EQ(m_recorder->calls, (std::vector<std::string>{"inserted 1 1"}));
    EXPECT_EQ(m_recorder->self, collection);

    m_recorder->calls.clear();
    EXPECT_EQ(collection->insertTrackIds({5, 7}, false), 0);
    EXPECT_TRUE(m_recorder->calls.empty()) << "nothing new, nothing told";
    EXPECT_EQ(collection->insertTrackIds({5}, true), 0);
    EXPECT_EQ(collection->count(), 3u);
    // Three entries fill positions 0 to 2, so position 3 lies just past the end and gives -1
    // instead of an error.
    EXPECT_EQ(collection->idAt(3), -1);

    // An observer added twice is told once; a removed one not at all.
    collection->addObserver(m_recorder);
    // The recorder is already attached by make, which makes the call above the second
    // registration; a single insertion must still be told once.
    m_recorder->calls.clear();
    collection->insertTrackIds({9}, false);
    EXPECT_EQ(m_recorder->calls.size(), 1u);
    collection->removeObserver(m_recorder);
    collection->insertTrackIds({10}, false);
    EXPECT_EQ(m_recorder->calls.size(), 1u);
}

TEST_F(TrackCollectionTest, ACountThroughAWeakReferenceIsZeroOnceTheCollectionIsGone)
{
    // Made without the fixture's helper on purpose: the recorder would store a strong reference at
    // the insertion, and the reset below would then not end the collection's life.
    auto collection = TrackCollection::create(m_librarian, 0, false);
    const std::weak_ptr<TrackCollection> weak = collection;
    EXPECT_EQ(trackCollectionCount(weak), 0);
    ASSERT_EQ(collection->insertTrackIds({3, 4, 8}, false), 0);
    EXPECT_EQ(trackCollectionCount(weak), 3);
    collection.reset();
    EXPECT_EQ(trackCollectionCount(weak), 0);
    // A weak reference that never pointed at a collection counts as zero too.
    EXPECT_EQ(trackCollectionCount({}), 0);
}

TEST_F(TrackCollectionTest, MoveRowsRenumbersTheEntries)
{
    auto collection = make();
    std::vector<TrackCollection::Entry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back({100 + i, i + 1});
    // The entries carry ids 100 to 104 with track numbers 1 to 5, so after a move the ids show the
    // new order and the numbers show whether they were assigned anew.
    ASSERT_EQ(collection->appendListEntries(entries), 0);
    EXPECT_EQ(m_recorder->calls, (std::vector<std::string>{"inserted 0 5"}));

    // A range names its first and last row, both included, and the target is a row of the old
    // order. Rows 0 and 1 go before old row 3, which puts 100 and 101 between 102 and 103.
    ASSERT_EQ(collection->moveRows({{0, 1}}, 3), 0);
    EXPECT_EQ(order(collection->entries()), (std::vector<long long>{102, 100, 101, 103, 104}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(collection->entries()[static_cast<std::size_t>(i)].trackNumber, i + 1);

    // Refused moves change nothing.
    const auto before = collection->entries();
    // On five rows these are, in order: a target past the end, no range at all, a range whose end
    // lies before its start, a negative start, and an end at row 5 where 4 is the last.
    const std::vector<std::pair<std::vector<std::pair<std::int32_t, std::int32_t>>, unsigned>> refused = {
        {{{0, 1}}, 6}, {{}, 1}, {{{2, 1}}, 1}, {{{-1, 1}}, 1}, {{{3, 5}}, 1}};
    const std::vector<int> codes = {error::MoveBeyondLastRow, error::NothingToMove, error::NothingToMove,
                                    error::NothingToMove, error::NothingToMove};
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(collection->moveRows(refused[i].first, refused[i].second), codes[i]) << i;
        // The entries are compared after each refusal, not just at the end, so a range that is
        // rejected halfway may not have moved anything.
        EXPECT_EQ(collection->entries(), before) << i;
    }
    EXPECT_EQ(make()->moveRows({{0, 0}}, 0), error::NothingToMove) << "no entries";
}

TEST_F(TrackCollectionTest, NotificationsInvalidate)
{
    // The collection is kept in a variable although nothing reads it later: it has to be alive to
    // be the third one that is told below.
    auto library = make(1);
    auto crate = make();
    crate->setList(list(3, EListType::Crate, "Genres;House;"));
    auto playlist = make();
    playlist->setList(list(4, EListType::Playlist, "Set;"));
    playlist->insertTrackIds({42}, false);
    m_recorder->calls.clear();

    // A removed track invalidates every collection; the valid flag is cleared first.
    m_librarian->notifier()->notify(TrackNotification::Removed{{99}});
    // None of the three holds track 99, yet each is told once. The recorded text would be
    // "invalidated while valid" if the flag were cleared after the observers were called.
    EXPECT_EQ(m_recorder->calls, std::vector<std::string>(3, "invalidated"));
    EXPECT_FALSE(crate->contentValid());

    struct Case
    {
        // The path is that of the removed list; the shown one is always the crate Genres, House.
        const char* name;
        int type;
        std::vector<std::string> path;
        bool invalidates;
    };
    const std::vector<Case> cases = {
        {"the shown crate", EListType::Crate, {"Genres", "House"}, true},
        {"a crate below it", EListType::Crate, {"Genres", "House", "Deep"}, true},
        {"a crate above it", EListType::Crate, {"Genres"}, false},
        {"a sibling", EListType::Crate, {"Genres", "Techno"}, false},
        {"a list of another type", EListType::Playlist, {"Genres", "House"}, false},
    };
    for (const Case& c : cases) {
        // A new collection per case is needed because one that is already invalid could not show a
        // second effect. The handler is called directly, so the collections made earlier do not
        // add calls.
        auto shown = make();
        shown->setList(list(3, EListType::Crate, "Genres;House;"));
        m_recorder->calls.clear();
        shown->onListRemoved(c.type, c.path);
        // A removal counts when its type is the same and its path begins with the whole shown
        // path. Genres, House, Deep qualifies; Genres alone is too short and Genres, Techno parts
        // ways at the second name.
        EXPECT_EQ(!m_recorder->calls.empty(), c.invalidates) << c.name;
    }

    // A changed track invalidates only the collections that hold it.
    auto holder = make();
    holder->insertTrackIds({42}, false);
    auto other = make();
    m_recorder->calls.clear();
    // The last member is the id of the changed track. The holder has it and is invalidated, while
    // the empty collection must stay valid.
    m_librarian->notifier()->notify(TrackNotification::Changed{nullptr, false, 42});
    EXPECT_FALSE(holder->contentValid());
    EXPECT_TRUE(other->contentValid());
    (void)library;
}

// The result is not simply the two arguments combined: 4 and 8 give 0x84, where a plain bitwise or
// would give 0x0c. The cases therefore compare the whole number.
TEST(TrackCollectionFlags, KindAndDatabaseBits)
{
    EXPECT_EQ(collectionFlags(4, 8), 0x84);
    EXPECT_EQ(collectionFlags(1, 2), 0x18);
    EXPECT_EQ(collectionFlags(5, 1), 0x1000);
    EXPECT_EQ(collectionFlags(9, 64), 0x800);
}

// The condition depends on the kind of column, because a user searches for what is displayed: a
// rounded tempo, minutes and seconds, or a formatted date instead of the stored number.
TEST_F(TrackCollectionTest, SearchConditionsCompareColumnsAsShown)
{
    Track track;
    SearchDisplaySettings settings;
    struct Case
    {
        const char* word;
        const ValueBase* column;
        const char* expression;
        const char* text;
        // A null pattern marks a case in which nothing may be bound.
        const char* pattern;
    };
    const std::vector<Case> cases = {
        {"rock", &track.m_title, "t.title", "t.title LIKE ?", "%rock%"},
        {"50%", &track.m_title, "t.title", "t.title LIKE ? ESCAPE '\\'", "%50\\%%"},
        {"a\\_b", &track.m_title, "t.title", "t.title LIKE ? ESCAPE '!'", "%a\\!_b%"},
        {"128", &track.m_bpmAnalyzed, "t.bpmAnalyzed", "round(t.bpmAnalyzed , 1 ) LIKE ?", "%128%"},
        {"3:", &track.m_length, "t.length",
         "strftime('%M:%S', CAST(MAX(1,t.length)/86400.0 AS DATATIME)) LIKE ?", "%3:%"},
        {"2019", &track.m_dateCreated, "m.value",
         "strftime('%d/%m/%Y',datetime(m.value,'unixepoch','localtime')) LIKE ?", "%2019%"},
        {"Am", &track.m_key, "m.value", "m.value IN()", nullptr},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::vector<ValueVariant> parameters;
        // The SQL goes to the stream and the word goes to the parameters, so typed text stays out
        // of the statement. The word "50%" needs a backslash escape; "a\_b" already contains one,
        // so '!' is used there. The length is divided by 86400 to turn seconds into days: 185
        // seconds are shown as 03:05 and match "3:". An empty IN list is accepted by SQLite and
        // matches nothing.
        searchCondition(c.word, *c.column, c.expression, settings, out, parameters);
        EXPECT_EQ(out.str(), c.text) << c.word;
        if (c.pattern)
            EXPECT_EQ(parameters, std::vector<ValueVariant>{ValueVariant(std::string(c.pattern))}) << c.word;
        else
            EXPECT_TRUE(parameters.empty()) << c.word;
    }

    // A key word with no match in the category condition.
    std::vector<ValueVariant> binds;
    // The constant false comparison keeps the SQL valid where no key fits the word, and it needs
    // no parameter, so the list of binds stays empty.
    EXPECT_EQ(searchConditionForColumn(track.m_key, {0, "xyz"}, {0, "%xyz%"}, 2, "\"", *m_librarian, binds),
              "(m.type = 4 AND 1 = 0 )");
    EXPECT_TRUE(binds.empty());
}

TEST_F(TrackCollectionTest, SettingsAndComparison)
{
    auto first = make();
    // The empty text is turned into a NULL value in the stored set, so later comparisons see one
    // form for both.
    first->setFilterValues(
        {{TrackColumnGenre, {ValueVariant(std::string()), ValueVariant(std::string("House"))}}});
    EXPECT_EQ(first->filterValues().at(TrackColumnGenre),
              (std::set<ValueVariant>{ValueVariant(std::string("House")), ValueVariant(NullValue())}))
        << "an empty text selects empty or NULL values";
    EXPECT_TRUE(first->hasActiveFilter());
    // A column with an empty set of values restricts nothing and does not count as an active
    // filter. The entry is then removed, so that both collections start the comparison below with
    // the same filters.
    first->setFilterValues({{TrackColumnGenre, {}}});
    EXPECT_FALSE(first->hasActiveFilter());
    first->setFilterValues({});

    auto second = make();
    first->insertTrackIds({1, 2}, false);
    second->insertTrackIds({1, 2}, false);
    // The result tells how far two collections agree: 3 for everything, 2 if just the rows differ,
    // 1 if the filters differ, 0 if the lists differ. The earlier differences stay in place as new
    // ones are added, so the test also shows which one decides.
    EXPECT_EQ(first->compareWith(*second), 3);
    second->insertTrackIds({3}, false);
    EXPECT_EQ(first->compareWith(*second), 2) << "only the rows differ";
    second->setFilterValues({{TrackColumnYear, {ValueVariant(1999)}}});
    EXPECT_EQ(first->compareWith(*second), 1) << "the filters differ";
    // Both lists have the same type and path and differ in their id alone, which is enough to make
    // them different lists.
    first->setList(list(3, EListType::Crate, "A;"));
    second->setList(list(4, EListType::Crate, "A;"));
    EXPECT_EQ(first->compareWith(*second), 0) << "another list";

    // Unbound tracks count as -1; empty pointers are skipped.
    auto tracks = make();
    tracks->appendTracks({std::make_shared<Track>(), nullptr});
    EXPECT_EQ(tracks->ids(), std::vector<long long>{-1});
    // An id of -1 stands in the entry, but there is no track to return for it.
    EXPECT_EQ(tracks->trackAt(0), nullptr);
    tracks->append(*first);
    // Appending a collection to itself must take the three entries it had at the start and not
    // follow its own growth: -1, 1, 2 becomes the same three twice.
    tracks->append(*tracks);
    EXPECT_EQ(tracks->ids(), (std::vector<long long>{-1, 1, 2, -1, 1, 2}));
}

TEST_F(TrackCollectionTest, UniqueValuesAndTotalsOverTwoDatabases)
{
    // The two rows are chosen to be nearly equal, so the test can tell which differences the
    // grouping keeps.
    struct Row
    {
        double bpm;
        const char* title;
    };
    // The internal library and a drive's library, attached to one connection.
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    std::shared_ptr<Database> internal;
    // The device can have databases of several types; the tracks belong in the one that is its
    // library.
    for (const auto& database : m_librarian->currentDevice()->databases()) {
        if (database->type() == EDatabaseType::Library)
            internal = database;
    }
    const auto drive = m_librarian->databaseForPathAndType(media("usb1/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_TRUE(internal && drive);
    // At two decimals both tempos are shown as 120.00 and must become one value, while the titles
    // differ only in case and must stay two.
    const std::vector<std::pair<std::shared_ptr<Database>, Row>> rows = {{internal, {120.004, "abc"}},
                                                                         {drive, {119.996, "ABC"}}};
    std::vector<long long> ids;
    for (const auto& [database, row] : rows) {
        // Every row gets 100 bytes and a length of 60, so both databases deliver the same sums.
        // Combining them in a way that drops equal rows would give 100 and 60 instead of 200 and
        // 120.
        auto connection = database->connection();
        const long long local =
            testsupport::insertTrackRow(*connection, std::string("/") + row.title + ".mp3");
        ASSERT_EQ(
            connection->executeWithValues("UPDATE Track SET bpmAnalyzed = ?, fileBytes = 100, length = 60 "
                                          "WHERE id = ?",
                                          {ValueVariant(row.bpm), ValueVariant(local)}),
            0);
        ASSERT_EQ(
            connection->executeWithValues("INSERT OR REPLACE INTO MetaData (id, type, text) VALUES (?, 1, ?)",
                                          {ValueVariant(local), ValueVariant(std::string(row.title))}),
            0);
        // Row ids are counted separately in each database and can be the same in both, so the
        // collection is given ids that hold across the whole library.
        ids.push_back(database->universalTrackId(local));
    }
    m_librarian->setBpmDisplayPrecision(2);
    m_librarian->setFilterColumns({TrackColumnBpmAnalyzed, TrackColumnTitle});

    // An empty collection: nothing to compute, complete at once.
    auto empty = make();
    DatabaseInterruptor interruptor;
    // No tracks is not a failure: the call returns 0 and observers still learn that the values are
    // complete.
    EXPECT_EQ(empty->updateUniqueFilterValues(true, interruptor), 0);
    EXPECT_EQ(m_recorder->calls.back(), "complete");

    auto collection = make();
    collection->setTrackIds(ids);
    // Cleared because setting the ids can already cause calls; what is compared later must come
    // from the explicit update alone.
    m_recorder->calls.clear();
    ASSERT_EQ(collection->updateUniqueFilterValues(true, interruptor), 0);
    EXPECT_EQ(collection->uniqueFilterValuesOf(TrackColumnBpmAnalyzed),
              std::vector<ValueVariant>{ValueVariant(120.0)})
        << "values equal at the shown decimals are one";
    EXPECT_EQ(collection->uniqueFilterValueCount(TrackColumnTitle), 2u) << "grouped by the exact text";
    EXPECT_EQ(collection->totalFileBytes(), 200) << "equal sums both count";
    EXPECT_EQ(collection->totalLength(), 120);
    EXPECT_TRUE(collection->uniqueFilterValuesCurrent());
    EXPECT_EQ(m_recorder->calls, std::vector<std::string>{"complete"});

    // Interrupted: passed on without a report.
    DatabaseInterruptor stopped;
    stopped.interrupt();
    // The interruption is set before the update starts. Standard error is captured to show that
    // the expected code is returned without any report; reading the captured text also ends the
    // capture.
    testing::internal::CaptureStderr();
    EXPECT_EQ(collection->updateUniqueFilterValues(true, stopped), error::Interrupted);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TrackCollectionTest, ListNotificationsReachTheCollectionsShowingTheList)
{
    // List notifications carry library-wide ids, which differ from the row ids.
    const auto drive = m_librarian->databaseForPathAndType(media("usb1/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_NE(drive, nullptr);
    // Asking for these two ids uses up library-wide numbers, so the list stored next gets one that
    // differs from its row id.
    drive->universalListId(100, EListType::Playlist);
    drive->universalListId(101, EListType::Playlist);
    auto stored = List::createForDatabase(EListType::Playlist, drive);
    stored->m_title.setValue("Set");
    ASSERT_EQ(stored->insert(*drive->connection()), 0);
    // If both ids were equal, the checks below could not tell which of them the collection
    // compares, so the test stops here.
    ASSERT_NE(stored->universalId(), stored->m_id.value());

    auto playlist = make();
    playlist->setList(stored);
    auto other = make();
    other->setList(list(stored->m_id.value() + 50, EListType::Playlist, "Other;"));
    // The row id goes first, while the playlist is still valid; after a matching notification its
    // flag could no longer show that this one was ignored.
    m_librarian->notifier()->notify(ListNotification::TracksAdded{stored->m_id.value(), nullptr, -1});
    EXPECT_TRUE(playlist->contentValid()) << "the row id names another list";
    m_librarian->notifier()->notify(ListNotification::TracksRearranged{stored->universalId(), false});
    EXPECT_FALSE(playlist->contentValid());
    EXPECT_TRUE(other->contentValid());
    // The first playlist is invalid by now, so a second collection with the same list shows the
    // effect of added tracks.
    auto added = make();
    added->setList(stored);
    m_librarian->notifier()->notify(ListNotification::TracksAdded{stored->universalId(), nullptr, -1});
    EXPECT_FALSE(added->contentValid());

    // A removed crate reaches the collections of itself and of the crates below it; a
    // crate whose stored path does not split (written by another program) names nothing.
    auto shown = make();
    shown->setList(list(3, EListType::Crate, "Genres;House;"));
    // Despite its name this collection shows the removed crate itself, whereas the one before it
    // shows the parent, which is affected because the removed path begins with its own.
    auto above = make();
    above->setList(list(4, EListType::Crate, "Genres;House;Deep;"));
    auto broken = make();
    // The path lacks the closing semicolon and cannot be split into names. The notification must
    // pass over this collection without an exception and still reach the others.
    broken->setList(list(5, EListType::Crate, "Genres"));
    EXPECT_NO_THROW(m_librarian->notifier()->notify(ListNotification::Removed{
        drive->connection()->uuid(), EListType::Crate, {"Genres", "House", "Deep"}, false}));
    EXPECT_FALSE(shown->contentValid());
    EXPECT_FALSE(above->contentValid());
    EXPECT_TRUE(broken->contentValid());
}

TEST_F(TrackCollectionTest, MaintainedFilterValuesFollowTheirCollection)
{
    const auto drive = m_librarian->databaseForPathAndType(media("usb1/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_NE(drive, nullptr);
    auto connection = drive->connection();
    std::vector<long long> ids;
    for (const char* title : {"abc", "def", "ghi"}) {
        const long long local = testsupport::insertTrackRow(*connection, std::string("/") + title + ".mp3");
        ASSERT_EQ(
            connection->executeWithValues("INSERT OR REPLACE INTO MetaData (id, type, text) VALUES (?, 1, ?)",
                                          {ValueVariant(local), ValueVariant(std::string(title))}),
            0);
        ids.push_back(drive->universalTrackId(local));
    }
    // Distinct values are worked out only for the filter columns, so the title has to be one
    // before any are expected.
    m_librarian->setFilterColumns({TrackColumnTitle});

    auto collection = make();
    collection->insertTrackIds({ids[0]}, false);
    // Without maintenance an insertion leaves the distinct values uncomputed, hence 0 although a
    // track with a title is present.
    EXPECT_EQ(collection->uniqueFilterValueCount(TrackColumnTitle), 0u) << "not maintained";

    collection->setUniqueFilterValuesEnabled(true);
    m_recorder->calls.clear();
    ASSERT_EQ(collection->insertTrackIds({ids[1]}, false), 0);
    // Switched on, maintenance brings the count to both titles within the insertion itself.
    // Observers hear of the inserted row and get no separate completion call.
    EXPECT_EQ(collection->uniqueFilterValueCount(TrackColumnTitle), 2u);
    EXPECT_EQ(m_recorder->calls, std::vector<std::string>{"inserted 1 1"});
    // List entries take another way in than plain ids, and the values must follow there as well.
    ASSERT_EQ(collection->appendListEntries({{ids[2], 3}}), 0);
    EXPECT_EQ(collection->uniqueFilterValueCount(TrackColumnTitle), 3u);

    // New filter values compute the distinct values again.
    ASSERT_EQ(connection->executeWithValues("UPDATE MetaData SET text = 'abc' WHERE type = 1", {}), 0);
    // The database was changed behind the collection's back: all three titles are now "abc". The
    // list shrinks from three values to one only if it is read again and not kept.
    collection->setFilterValues({{TrackColumnTitle, {ValueVariant(std::string("abc"))}}});
    EXPECT_EQ(collection->uniqueFilterValuesOf(TrackColumnTitle),
              std::vector<ValueVariant>{ValueVariant(std::string("abc"))});

    // New ids update the values and totals and tell that the collection is complete.
    auto replaced = make();
    m_recorder->calls.clear();
    // Maintenance was not switched on here; replacing the ids computes the values regardless. Both
    // tracks carry the title "abc" by now, so one value is left, and completion is told in place
    // of an insertion.
    ASSERT_EQ(replaced->setTrackIds({ids[0], ids[1]}), 0);
    EXPECT_EQ(replaced->uniqueFilterValueCount(TrackColumnTitle), 1u);
    EXPECT_EQ(m_recorder->calls, std::vector<std::string>{"complete"});
}

TEST_F(TrackCollectionTest, WholeDeviceCategoryValuesComeFromItsLibraryAlone)
{
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    const std::shared_ptr<Device> device = m_librarian->currentDevice();
    const std::shared_ptr<Database> internal = device->database(EDatabaseType::Library);
    ASSERT_NE(internal, nullptr);
    // The thread keeps one connection, so the statement cache seen here is the one used.
    Database::ThreadConnectionScope scope(internal);
    // Under the scope above, this is the connection that the library's own queries on this thread
    // use, which is why its cache can be examined later.
    auto connection = internal->connection();
    std::vector<long long> ids;
    for (const char* title : {"abc", "def"}) {
        const long long local = testsupport::insertTrackRow(*connection, std::string("/") + title + ".mp3");
        ASSERT_EQ(
            connection->executeWithValues("INSERT OR REPLACE INTO MetaData (id, type, text) VALUES (?, 1, ?)",
                                          {ValueVariant(local), ValueVariant(std::string(title))}),
            0);
        ids.push_back(internal->universalTrackId(local));
    }
    auto all = m_librarian->multipleDatabaseConnection();
    ASSERT_NE(all, nullptr);
    // The collection holds just the first of two tracks, so the number returned tells the source:
    // 1 means the values of its own tracks, 2 means those of the whole library.
    const auto values = [&](int flags, int column, const std::shared_ptr<List>& shown) {
        auto collection = make(flags);
        collection->setTrackIds({ids[0]});
        if (shown)
            collection->setList(shown);
        // The flags are given once more after the list, so those under test apply regardless of
        // what setting a list does to them.
        collection->setFlags(flags);
        collection->setSourceDevice(device);
        std::vector<ValueVariant> out;
        EXPECT_EQ(collection->uniqueValuesOfColumn(*all, *m_librarian, column, out), 0);
        return out.size();
    };
    EXPECT_EQ(values(2, TrackColumnTitle, nullptr), 2u) << "a whole device: its library's values";
    // The count alone would not show where the query ran. Finding its statement in the cache of
    // the library's connection proves that this database was asked directly, not the combined
    // connection passed in.
    EXPECT_NE(connection->cachedStatement("MetaData_text_type_1_0", 64), nullptr);
    // The crate root has id -1 and an empty path, and stands for the whole library. A crate with
    // an id and path of its own is limited to the collection's tracks.
    EXPECT_EQ(values(4, TrackColumnTitle, list(-1, EListType::Crate, "")), 2u) << "its crate root";
    EXPECT_EQ(values(4, TrackColumnTitle, list(3, EListType::Crate, "A;")), 1u) << "a crate: its tracks";
    EXPECT_EQ(values(0x12, TrackColumnTitle, nullptr), 1u) << "other kinds: the collection's tracks";
}

namespace {
// A filter box reacts to completion only; a collection controller to all three calls.
struct FilterBox
{
    void onTrackCollectionComplete(const std::shared_ptr<TrackCollection>&) { ++complete; }
    int complete = 0;
};
// Inherits the completion handler and adds the other two. Neither type implements an observer
// interface; the forwarder finds the handlers by their names and signatures.
struct Controller : FilterBox
{
    void onTrackCollectionTracksInserted(const std::shared_ptr<TrackCollection>&, int first, int count)
    {
        inserted.emplace_back(first, count);
    }
    void onTrackCollectionInvalidated(const std::shared_ptr<TrackCollection>&) { ++invalidated; }
    std::vector<std::pair<int, int>> inserted;
    int invalidated = 0;
};
} // namespace

TEST_F(TrackCollectionTest, ForwardersPassOnWhatTheirOwnerHandles)
{
    Controller controller;
    FilterBox box;
    // The forwarder is given a plain pointer to its owner, so the owner has to outlive it. Here
    // the owners are declared first and are therefore destroyed last.
    auto toController = std::make_shared<TrackCollectionObserverForwarder<Controller>>(&controller);
    auto toBox = std::make_shared<TrackCollectionObserverForwarder<FilterBox>>(&box);
    auto first = make();
    toController->setCollection(first);
    toBox->setCollection(first);
    first->insertTrackIds({1, 2}, false);
    first->invalidate();
    DatabaseInterruptor interruptor;
    // Attaching to a collection whose values were not yet computed told nothing, so this update
    // accounts for the single completion that both owners count.
    ASSERT_EQ(first->updateUniqueFilterValues(true, interruptor), 0);
    EXPECT_EQ(controller.inserted, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(controller.invalidated, 1);
    EXPECT_EQ(controller.complete, 1);
    EXPECT_EQ(box.complete, 1);

    // Pointed at another collection: the first one no longer reaches it, and a collection
    // whose values are current is complete at once.
    auto second = make();
    // The values are made current before the forwarder is attached, so the completion call comes
    // from setCollection itself and the owner need not wait for an update.
    ASSERT_EQ(second->updateUniqueFilterValues(true, interruptor), 0);
    toController->setCollection(second);
    EXPECT_EQ(controller.complete, 2);
    first->insertTrackIds({3}, false);
    EXPECT_EQ(controller.inserted.size(), 1u);
    // An empty pointer detaches the forwarder: the insertion that follows no longer reaches the
    // controller, and the forwarder names no collection.
    toController->setCollection(nullptr);
    second->insertTrackIds({4}, false);
    EXPECT_EQ(controller.inserted.size(), 1u);
    EXPECT_EQ(toController->collection(), nullptr);
}
