/*
 * Stores small sets of tracks in SQLite libraries, runs the track list queries over them and
 * compares the returned ids, their order and the result codes. The fixture opens two libraries,
 * and add() fills either one. query() runs the search over both on a connection from the
 * librarian's pool and leaves the target collection and its batch sizes behind for later checks.
 * Tests that need another source, an interruptor or their own connection call the Track functions
 * directly. Result code 0 means success throughout, and tracks must be stored before the query
 * that should find them.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Device.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/tables/Track.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

using namespace librarian;

namespace {

// The player's own library on its internal storage and a drive's library, attached
// together.
class TrackListQueryTest : public testsupport::LibraryTest
{
protected:
    // The default device has to be added before currentDevice() is asked for its databases, since
    // the main library is picked from that list by type. The drive's library is reached
    // differently, through the path of a track on it; no such file is created here.
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        for (const auto& database : m_librarian->currentDevice()->databases()) {
            if (database->type() == EDatabaseType::Library)
                m_main = database;
        }
        // A fatal assertion, because every test dereferences both pointers straight away.
        ASSERT_NE(m_main, nullptr);
        m_drive = m_librarian->databaseForPathAndType(media("usb1/Music/a.mp3"), EDatabaseType::Library);
        ASSERT_NE(m_drive, nullptr);
    }

    // The fixture shares ownership of both databases, so it lets go of them before the base class
    // takes down its own state; otherwise they would outlive that step.
    void TearDown() override
    {
        m_main.reset();
        m_drive.reset();
        LibraryTest::TearDown();
    }

    // Stores a new track and returns it with its id filled in, so tests can compare ids or change
    // and save it again. A bpm of 0 leaves the column null, which the null filter in
    // FiltersAndSearches depends on, while an empty genre is still written as an empty text.
    std::shared_ptr<Track> add(const std::shared_ptr<Database>& database, const std::string& title, int bpm,
                               const std::string& genre = {})
    {
        auto track = std::make_shared<Track>();
        // The counter runs across both libraries and keeps paths distinct when titles repeat: two
        // tracks titled "a" become "Music/a1.mp3" and "Music/a2.mp3". The file name carries no
        // counter, so a search over it sees just the title and the extension.
        track->m_path.setValue("Music/" + title + std::to_string(++m_count) + ".mp3");
        track->m_filename.setValue(title + ".mp3");
        track->m_title.setValue(title);
        if (bpm)
            track->m_bpm.setValue(bpm);
        track->m_genre.setValue(genre);
        EXPECT_EQ(track->store(false, *database->connection()), 0);
        return track;
    }

    // Runs the query over both libraries; the target's ids.
    std::vector<long long> query(const std::vector<std::pair<int, int>>& keys,
                                 const std::vector<std::string>& texts = {},
                                 const std::vector<const ValueBase*>& columns = {},
                                 const TrackCollection::FilterValues& filters = {}, int* result = nullptr)
    {
        auto multi = m_librarian->multipleDatabaseConnection();
        EXPECT_NE(multi, nullptr);
        // An empty source together with the false flag passed below means the search is not
        // restricted to a collection.
        auto source = TrackCollection::create(m_librarian, 0, true);
        m_target = TrackCollection::create(m_librarian, 0, true);
        m_target->setFilterValues(filters);
        m_batches.clear();
        // Registered before the query starts, since the batches are reported while it runs. Each
        // call adds one entry, so m_batches shows both how many batches came and how large they
        // were.
        m_target->addObserver([this](const std::vector<long long>& ids) { m_batches.push_back(ids.size()); });
        const int answer = Track::findAllContainingTextWithOrderGetUniversalIds(
            *multi, *m_librarian, texts, columns, keys, multi->connections(EDatabaseType::Library), *source,
            false, m_target, DatabaseInterruptor());
        // A caller that passes a result pointer checks the code itself; without one, anything but
        // 0 fails the test here.
        if (result)
            *result = answer;
        else
            EXPECT_EQ(answer, 0);
        return m_target->ids();
    }

    std::shared_ptr<Database> m_main;
    std::shared_ptr<Database> m_drive;
    std::shared_ptr<TrackCollection> m_target;
    std::vector<std::size_t> m_batches;
    int m_count = 0;
};

} // namespace

TEST_F(TrackListQueryTest, BothLibrariesInOrderWithoutCopiesOfMainTracks)
{
    auto a = add(m_main, "b", 120);
    auto b = add(m_main, "a", 128);
    auto c = add(m_drive, "a", 100);
    auto copy = add(m_drive, "b", 120);
    // This row is what marks the drive's track as a copy: it names the main library by uuid and
    // the original by its id there. Equal title and bpm alone would not link the two.
    ASSERT_EQ(m_drive->connection()->executeWithValues(
                  "INSERT INTO CopiedTrack (trackId, uuidOfSourceDatabase, idOfTrackInSourceDatabase) VALUES "
                  "(?, ?, ?)",
                  {copy->m_id.value(), m_main->connection()->uuid(), a->m_id.value()}),
              0);

    // Both tracks titled "a" come first, 128 before 100 because bpm descends, then "b" from the
    // main library. The drive's "b" is absent as its original is already listed.
    EXPECT_EQ(query({{TrackColumnTitle, OrderAscending}, {TrackColumnBpm, OrderDescending}}),
              (std::vector<long long>{b->id(), c->id(), a->id()}));
    EXPECT_EQ(m_target->sortOrder(), (TrackCollection::SortOrder{{TrackColumnTitle, OrderAscending},
                                                                 {TrackColumnBpm, OrderDescending}}));
    EXPECT_TRUE(m_target->isComplete());

    // The statement: one SELECT per library, the drive's copies of main tracks left out by
    // the main library's uuid, the only bind.
    auto traced = m_librarian->multipleDatabaseConnection();
    // The raw handle is used after the pooled connection is given back, so the capture relies on
    // the pool keeping that connection open and handing it out again to query(). If another one
    // were used, the captured text would stay empty.
    sqlite3* handle =
        dynamic_cast<MultipleDatabaseConnectionSqlite&>(traced->pooled()).sqliteConnection()->handle();
    std::string expanded;
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            // SQLite allocates the expanded text and may return null, hence the test before
            // building a string and the sqlite3_free, which accepts null. Statements without the
            // SourceDatabase column are passed over, and a later match replaces an earlier one.
            char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
            if (text && std::string(text).find("AS SourceDatabase") != std::string::npos)
                *static_cast<std::string*>(context) = text;
            sqlite3_free(text);
            return 0;
        },
        &expanded);
    traced.reset();
    query({{TrackColumnTitle, OrderAscending}, {TrackColumnBpm, OrderDescending}});
    // Tracing is switched off while the captured string still exists: the callback holds its
    // address, and the connection lives on in the pool for the queries below.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    const std::string mainSelect = "SELECT t.id AS j0, 0 AS SourceDatabase, UPPER(j1.text) AS v1, t.bpm, "
                                   "NULL as ParentId FROM Track as t  "
                                   "INNER JOIN MetaData AS j1 ON j1.id = t.id WHERE t.isExternalTrack = 0  "
                                   "AND  j1.type = 1 AND ParentId is "
                                   "NULL AND t.path NOT NULL";
    // Which library is the connection's own depends on the order the drives were opened.
    if (expanded.rfind("SELECT t.id AS j0, 0 AS SourceDatabase, UPPER(j1.text) AS v1, t.bpm, NULL", 0) == 0) {
        EXPECT_EQ(expanded.rfind(mainSelect, 0), 0u) << expanded;
    }
    // Counts matches from each position onward, so that "once" can be told from "at least once",
    // which a plain find could not show.
    const auto occurrences = [&expanded](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = expanded.find(text); at != std::string::npos; at = expanded.find(text, at + 1))
            ++found;
        return found;
    };
    // Two libraries give two SELECTs and so one UNION. The main library's half has a constant NULL
    // parent, the drive's half takes the parent from the joined original.
    EXPECT_EQ(occurrences(" UNION SELECT "), 1u);
    EXPECT_EQ(occurrences("NULL as ParentId"), 1u);
    EXPECT_EQ(occurrences("ht.id as ParentId"), 1u);
    EXPECT_EQ(occurrences(" AS ht ON ht.id = (SELECT ct.idOfTrackInSourceDatabase FROM "), 1u);
    EXPECT_NE(expanded.find("ct.uuidOfSourceDatabase = '" + m_main->connection()->uuid() + "')"),
              std::string::npos);
    // The ending is 38 characters long. The track id closes the sort keys, which gives rows with
    // equal title and bpm a fixed order.
    EXPECT_EQ(expanded.substr(expanded.size() - 38), " ORDER BY v1 ASC, t.bpm DESC, t.id ASC") << expanded;

    // The copy comes back once its main track is gone.
    ASSERT_EQ(Track::deleteTracks(*m_main->connection(), {a->m_id.value()}), 0);
    EXPECT_EQ(query({{TrackColumnTitle, OrderAscending}, {TrackColumnBpm, OrderDescending}}),
              (std::vector<long long>{b->id(), c->id(), copy->id()}));

    // A play-order key without a list is dropped; the copied flag sorts without dropping.
    EXPECT_EQ(query({{TrackColumnListTrackNumber1, OrderAscending}, {TrackColumnBpm, OrderAscending}}),
              (std::vector<long long>{c->id(), copy->id(), b->id()}));
    EXPECT_EQ(query({{TrackColumnIsInCopiedTrack, OrderDescending}, {TrackColumnBpm, OrderAscending}}),
              (std::vector<long long>{copy->id(), c->id(), b->id()}));
    int answer = 0;
    auto multi = m_librarian->multipleDatabaseConnection();
    auto source = TrackCollection::create(m_librarian, 0, true);
    // A null target is answered with its own error code, even with no keys and no databases given.
    EXPECT_EQ(Track::findAllContainingTextWithOrderGetUniversalIds(
                  *multi, *m_librarian, {}, {}, {}, {}, *source, false, nullptr, DatabaseInterruptor()),
              error::NoTargetCollection);
    static_cast<void>(answer);
}

TEST_F(TrackListQueryTest, FiltersAndSearches)
{
    auto house = add(m_main, "Dub Steps", 0, "House");
    auto techno = add(m_main, "Night", 128, "Techno");
    add(m_main, "Other", 128, "Trance");
    auto loud = add(m_drive, "Loud", 130, "House");
    auto percent = add(m_drive, "100% dub", 124);
    // Values of one column are alternatives, while the columns must all match. "Dub Steps" passes
    // through its null bpm and "Night" through 128; "Other" fails on genre, "Loud" on its bpm of
    // 130, and "100% dub" on both.
    TrackCollection::FilterValues filters{
        {TrackColumnBpm, {ValueVariant(NullValue()), ValueVariant(128)}},
        {TrackColumnGenre, {ValueVariant(std::string("House")), ValueVariant(std::string("Techno"))}}};
    EXPECT_EQ(query({{TrackColumnTitle, OrderAscending}}, {}, {}, filters),
              (std::vector<long long>{house->id(), techno->id()}));

    // A list position has no 32-bit category to filter by: the query goes on and finds none.
    EXPECT_TRUE(query({}, {}, {}, {{TrackColumnListTrackNumber1, {ValueVariant(1)}}}).empty());
    // The drive sorts by the drive's root, the internal storage as "Main drive".
    const std::vector<long long> byDrive =
        query({{TrackColumnDrive, OrderDescending}, {TrackColumnBpm, OrderAscending}});
    ASSERT_EQ(byDrive.size(), 5u);
    // The three main library tracks fill places 0 to 2, and the null bpm sorts before the numbers
    // in ascending order, so "Dub Steps" leads. The drive's tracks follow with 124 before 130.
    EXPECT_EQ(byDrive.front(), house->id()) << "\"Main drive\" sorts after the drive's path";
    EXPECT_EQ(byDrive[3], percent->id());
    EXPECT_EQ(byDrive[4], loud->id());

    // A drive whose root holds a double quote sorts as that root, one text of the statement.
    const std::shared_ptr<Database> quoted =
        m_librarian->databaseForPathAndType(media("z\"q/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_NE(quoted, nullptr);
    auto odd = add(quoted, "Odd", 90);
    // Starts at -1 so that a 0 afterwards must have come from the query.
    int answer = -1;
    const std::vector<long long> withQuote =
        query({{TrackColumnDrive, OrderDescending}, {TrackColumnBpm, OrderAscending}}, {}, {}, {}, &answer);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(withQuote.size(), 6u);
    EXPECT_EQ(withQuote[3], odd->id()) << "after \"Main drive\", before the drive usb1";

    // Never stored: its members merely tell the query which columns to search.
    Track fields;
    const std::vector<const ValueBase*> searched{&fields.m_title, &fields.m_artist, &fields.m_filename};
    // Case is ignored, so "dub" finds "Dub Steps" as well as "100% dub", and the digit sorts ahead
    // of the letter. With several texts a track must match each of them, which leaves "Dub Steps"
    // alone for "dub" and "steps".
    EXPECT_EQ(query({{TrackColumnTitle, OrderAscending}}, {"dub"}, searched),
              (std::vector<long long>{percent->id(), house->id()}));
    EXPECT_EQ(query({{TrackColumnTitle, OrderAscending}}, {"dub", "steps"}, searched),
              (std::vector<long long>{house->id()}));
    EXPECT_EQ(query({{TrackColumnTitle, OrderAscending}}, {"100%"}, searched),
              (std::vector<long long>{percent->id()}));
    // As a wildcard pattern "0%d" would match "100% dub"; taken literally it does not, because a
    // space stands between the percent sign and the "d".
    EXPECT_TRUE(query({{TrackColumnTitle, OrderAscending}}, {"0%d"}, searched).empty())
        << "% matches itself only";

    // The length is searched as its clock text.
    house->setLength(185);
    ASSERT_EQ(house->save(false), 0);
    techno->setLength(200);
    ASSERT_EQ(techno->save(false), 0);
    EXPECT_EQ(query({}, {"3:0"}, {&fields.m_length}), (std::vector<long long>{house->id()}));
    int result = 0;
    // Of the columns passed none can be searched, which is reported as an error and not as an
    // empty list.
    query({}, {"x"}, {&fields.m_metaDataText14}, {}, &result);
    EXPECT_EQ(result, error::EmptyName) << "no searched field";
}

TEST_F(TrackListQueryTest, KeySearchedByItsNameInTheNotationShown)
{
    std::map<int, long long> byKey;
    for (const int key : {7, 9, 14}) {
        auto track = add(key == 14 ? m_drive : m_main, "Tune", 120);
        track->m_key.setValue(key);
        ASSERT_EQ(track->save(false), 0);
        byKey[key] = track->id();
    }
    // Has no key value, so no case may return it.
    add(m_main, "No key", 120);
    Track fields;
    int notation = 0;
    // The callback reads the local variable by reference, so each case switches the notation by
    // assigning to it, without registering again.
    m_librarian->setKeyNotationCallback([&notation] { return notation; });
    const struct
    {
        int notation;
        std::string text;
        std::vector<int> keys;
    } cases[] = {
        {0, "F#M", {7}}, {1, "c#", {9, 14}}, {2, "Gbm", {7}}, {0, "c#", {9}},
        {4, "3b", {14}}, {3, "m", {7, 9}},   {5, "C", {}},    {0, "xyz", {}},
    };
    for (const auto& c : cases) {
        notation = c.notation;
        std::vector<long long> expected;
        for (const int key : c.keys)
            expected.push_back(byKey[key]);
        std::vector<long long> found = query({}, {c.text}, {&fields.m_key});
        // No sort keys are given and the tracks lie in two libraries, so both lists are sorted and
        // just the set of ids is compared.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << "notation " << c.notation << " text " << c.text;
    }
    // Cleared before the local variable it refers to goes out of scope.
    m_librarian->setKeyNotationCallback(nullptr);
}

TEST_F(TrackListQueryTest, RowsArriveInBatches)
{
    std::vector<std::shared_ptr<Track>> tracks;
    for (int i = 0; i < 560; ++i) {
        auto track = std::make_shared<Track>();
        track->m_path.setValue("Music/" + std::to_string(i) + ".mp3");
        track->m_idAlbumArt.setValue(-1);
        tracks.push_back(track);
    }
    auto connection = m_drive->connection();
    // The tracks refer to album art -1, so that row is put in place before they are inserted.
    ASSERT_EQ(connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (-1, 'none')", {}), 0);
    ASSERT_EQ(Track::insertOrReplaceInBatches(*connection, tracks), 0);
    EXPECT_EQ(query({}).size(), 560u);
    // The first batch is small, at 50 rows, and the following ones hold up to 500: 50 + 500 + 10 =
    // 560.
    EXPECT_EQ(m_batches, (std::vector<std::size_t>{50, 500, 10}));

    // Interrupted after the first batch: 29, and the first 50 ids stay.
    auto multi = m_librarian->multipleDatabaseConnection();
    DatabaseInterruptor interruptor;
    // Ties the connection to the interruptor, and is kept in a variable so that it lasts through
    // the query.
    auto registration = interruptor.registerOperation(multi);
    auto source = TrackCollection::create(m_librarian, 0, true);
    auto target = TrackCollection::create(m_librarian, 0, true);
    // The interruption is raised from within the query's own batch report, so it falls after
    // exactly 50 rows without a second thread or any timing.
    target->addObserver([&interruptor](const std::vector<long long>&) { interruptor.interrupt(); });
    EXPECT_EQ(Track::findAllContainingTextWithOrderGetUniversalIds(*multi, *m_librarian, {}, {}, {},
                                                                   multi->connections(EDatabaseType::Library),
                                                                   *source, false, target, interruptor),
              error::Interrupted);
    EXPECT_EQ(target->count(), 50u);
    EXPECT_FALSE(target->isComplete());
}

TEST_F(TrackListQueryTest, RestrictedToASourceAndModifiedTracks)
{
    auto a = add(m_main, "a", 120);
    auto b = add(m_main, "b", 121);
    auto c = add(m_drive, "c", 122);
    auto multi = m_librarian->multipleDatabaseConnection();
    // Runs the query restricted to the given ids: the true flag makes the source count, unlike in
    // query(). The source's ids are set and its unique filter values updated before it is passed
    // on. The result goes to m_target so that its state can be checked after the call.
    const auto run = [&](const std::vector<long long>& ids) {
        auto source = TrackCollection::create(m_librarian, 0, true);
        source->setTrackIds(ids);
        source->updateUniqueFilterValues(true, DatabaseInterruptor());
        m_target = TrackCollection::create(m_librarian, 0, true);
        EXPECT_EQ(Track::findAllContainingTextWithOrderGetUniversalIds(
                      *multi, *m_librarian, {}, {}, {{TrackColumnBpm, OrderDescending}},
                      multi->connections(EDatabaseType::Library), *source, true, m_target,
                      DatabaseInterruptor()),
                  0);
        return m_target->ids();
    };
    EXPECT_EQ(run({a->id(), c->id()}), (std::vector<long long>{c->id(), a->id()}));
    EXPECT_EQ(run({b->id()}), (std::vector<long long>{b->id()})) << "the drive holds none: it takes no part";
    // Re-sorting a collection keeps to its tracks.
    auto shown = TrackCollection::create(m_librarian, 0, true);
    shown->setTrackIds({a->id(), b->id()});
    shown->updateUniqueFilterValues(true, DatabaseInterruptor());
    auto resorted = TrackCollection::create(m_librarian, 0, true);
    // Title descending gives "b" before "a"; the drive's "c" is in the libraries but not in the
    // collection, so it stays out.
    EXPECT_EQ(Track::findAllOfCollectionWithOrderGetUniversalIds(*multi, *m_librarian, *shown,
                                                                 {{TrackColumnTitle, OrderDescending}},
                                                                 EDatabaseType::Library, resorted),
              0);
    EXPECT_EQ(resorted->ids(), (std::vector<long long>{b->id(), a->id()}));
    // Every restricted track gone: an empty result, not a broken statement.
    EXPECT_TRUE(run({-1, 999999}).empty());
    EXPECT_TRUE(m_target->isComplete());

    // Tracks changed on the player or by an import.
    b->m_metaDataIntegerFlag8.setValue(true);
    ASSERT_EQ(b->save(false), 0);
    // An explicit false must not count as modified, so this track is expected to be missing from
    // the result.
    a->m_metaDataIntegerFlag6.setValue(false);
    ASSERT_EQ(a->save(false), 0);
    auto both = add(m_main, "both", 123);
    both->m_metaDataIntegerFlag6.setValue(true);
    both->m_metaDataIntegerFlag8.setValue(true);
    ASSERT_EQ(both->save(false), 0);
    auto modified = TrackCollection::create(m_librarian, 0, true);
    EXPECT_EQ(Track::findModifiedTracks(*m_main->connection(), *modified), 0);
    std::vector<long long> found = modified->ids();
    // Sorting keeps duplicates, so a track reported twice would still make the comparison fail.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<long long>{b->id(), both->id()})) << "a track with both flags comes once";
}

TEST_F(TrackListQueryTest, DatabasesReadDirectlyWhenTheFirstIsGone)
{
    auto gone = makeDatabase("a");
    auto kept = makeDatabase("b");
    add(gone, "c", 90);
    auto b = add(kept, "b", 120);
    auto fast = add(kept, "a", 128);
    auto slow = add(kept, "a", 100);
    // Built directly and not taken from the librarian's pool, so the test decides which databases
    // are attached and in what order.
    MultipleDatabaseConnectionSqlite multi(m_log.logger(), "", 0);
    multi.attachDatabase(gone);
    multi.attachDatabase(kept);
    // Drops the test's reference to the database attached first, after attaching it. The expected
    // ids contain nothing from it, so the query has to work with the second one alone.
    gone.reset();

    auto target = TrackCollection::create(m_librarian, 0, true);
    EXPECT_EQ(Track::findAllWithOrderGetUniversalIds(
                  multi, {{TrackColumnTitle, OrderAscending}, {TrackColumnBpm, OrderDescending}}, {}, target),
              0);
    // The two "a" tracks come by falling bpm, 128 then 100, followed by "b"; the "c" stored in the
    // released database does not appear.
    EXPECT_EQ(target->ids(), (std::vector<long long>{fast->id(), slow->id(), b->id()}));
}
