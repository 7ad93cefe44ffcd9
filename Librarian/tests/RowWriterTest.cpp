/*
 * Checks how rows are written: single inserts, batches, updates, removals and the keys generated
 * on the way. The fixture hangs an SQLite trace on its connection that collects the text of each
 * statement run, so tests can judge which statements ran and how often as well as what ended up in
 * the tables. Tests that count statements clear the collection just before the step they measure.
 * Rows are changed by a write too: generated keys come back into the objects and written fields
 * stop being dirty. The last tests write one List table through two classes with different
 * columns.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListHierarchy.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/MetaData.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Ravudedos.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/frozen/List_1_9_1.h"

#include <sqlite3.h>

using namespace librarian;

namespace {

class RowWriterTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_database = makeDatabase("usb");
        m_connection = m_database->connection();
        m_performance = m_database->performanceDataConnection();
        // SQLite calls back through a plain function pointer, hence the static function with the
        // fixture passed as its context.
        sqlite3_trace_v2(handle(), SQLITE_TRACE_STMT, &RowWriterTest::trace, this);
        // newTrack points its tracks at album art 1, which this row provides. The statement is
        // then dropped from the record so that no test counts it.
        ASSERT_EQ(m_connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {}), 0);
        m_statements.clear();
    }

    // The cast to a reference throws std::bad_cast if the pooled connection is not an SQLite one,
    // so a wrong type cannot go unnoticed.
    sqlite3* handle() { return dynamic_cast<DatabaseConnectionSqlite&>(m_connection->pooled()).handle(); }

    static int trace(unsigned, void* context, void*, void* text)
    {
        const std::string sql = static_cast<const char*>(text);
        // For a statement run by a trigger SQLite passes a comment starting with "--" instead of
        // the SQL, so this keeps only what the library itself ran. The text is unexpanded:
        // placeholders remain question marks, which the batch tests count.
        if (sql.rfind("--", 0) != 0)
            static_cast<RowWriterTest*>(context)->m_statements.push_back(sql);
        return 0;
    }

    // The statements run so far that begin with the text.
    std::vector<std::string> ran(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& sql : m_statements) {
            // Searching backwards from position 0 can only match at the start. The prefix must
            // agree to the letter, including spaces and quotes.
            if (sql.rfind(prefix, 0) == 0)
                found.push_back(sql);
        }
        return found;
    }

    // Returns the single integer a query yields, so it also serves for MAX and for looking up an
    // id.
    long long count(const std::string& sql, const std::vector<ValueVariant>& values = {})
    {
        return testsupport::scalar<long long>(*m_connection, sql, values);
    }

    // The id is left unset, so writing the track has to generate it. The title depends on the
    // path, which lets a test tell whether a title landed on its own track.
    std::shared_ptr<Track> newTrack(const std::string& path)
    {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(path);
        track->m_idAlbumArt.setValue(1);
        track->m_title.setValue("Title of " + path);
        return track;
    }

    std::shared_ptr<Database> m_database;
    std::shared_ptr<UniqueDatabaseConnection> m_connection;
    // PerformanceData is reached through this separate connection, and its statements are not
    // traced.
    std::shared_ptr<UniqueDatabaseConnection> m_performance;
    std::vector<std::string> m_statements;
};

} // namespace

TEST_F(RowWriterTest, SingleRowInserts)
{
    AlbumArt art;
    art.m_hash.setValue("h");
    ASSERT_EQ(art.insert(*m_connection), 0);
    EXPECT_EQ(art.m_id.value(), m_connection->lastInsertRowId());
    EXPECT_FALSE(art.m_id.isKeyPending());
    EXPECT_FALSE(art.m_hash.isDirty());
    // The text names id and albumArt although neither was set. It does not depend on which fields
    // hold values, so the second row can reuse the statement.
    const auto statement = m_connection->cachedStatement("AlbumArt", 0);
    EXPECT_EQ(static_cast<StatementSqlite&>(*statement).sql(),
              "INSERT INTO AlbumArt ( id, hash, albumArt ) VALUES  ( ?, ?, ? )");
    AlbumArt second;
    ASSERT_EQ(second.insert(*m_connection), 0);
    EXPECT_EQ(second.m_id.value(), art.m_id.value() + 1);
    EXPECT_EQ(m_connection->cachedStatement("AlbumArt", 0), statement) << "prepared once per connection";

    // A key that is neither given nor generated is refused.
    PerformanceData performance;
    // The refusal comes back as an error code and leaves the table empty; the same object can be
    // inserted once it has its key.
    EXPECT_EQ(performance.insert(*m_performance), error::MissingKey);
    EXPECT_EQ(testsupport::scalar<long long>(*m_performance, "SELECT COUNT(*) FROM PerformanceData"), 0);
    performance.m_id.setValue(5);
    EXPECT_EQ(performance.insert(*m_performance), 0);

    // Keys of several columns are generated from the column maximum.
    const long long track = testsupport::insertTrackRow(*m_connection, "/a.mp3");
    // The key is id and type together. Only id is given, so type becomes the column's maximum plus
    // one: 0 + 1 = 1 in the empty table, then 1 + 1 = 2 for the next row.
    MetaData first;
    first.m_id.setValue(track);
    ASSERT_EQ(first.insert(*m_connection), 0);
    EXPECT_EQ(first.m_type.value(), 1);
    MetaData next;
    next.m_id.setValue(track);
    ASSERT_EQ(next.insert(*m_connection), 0);
    EXPECT_EQ(next.m_type.value(), 2);

    // A conflict with a generated key is tried again once the maximum moved, and given
    // up when it did not.
    MetaData orphan;
    // No track has id 999, so another type number cannot cure this conflict. The maximum of type
    // is still 2 after the failure, and therefore only one INSERT runs.
    orphan.m_id.setValue(999);
    m_statements.clear();
    EXPECT_EQ(orphan.insert(*m_connection), error::ConstraintViolation);
    EXPECT_EQ(ran("INSERT INTO MetaData").size(), 1u);
    EXPECT_TRUE(orphan.m_type.isKeyPending()) << "a failed write keeps the row as it was";

    // Without generated keys a conflict is final at once.
    RavudedosMappingClass a, b;
    // Without the table the insert would fail for another reason than the repeated title, and the
    // test would prove nothing.
    ASSERT_TRUE(m_connection->tableExists(a.tableName()));
    a.m_title.setValue("Crate");
    b.m_title.setValue("Crate");
    ASSERT_EQ(a.insert(*m_connection), 0);
    m_statements.clear();
    EXPECT_EQ(b.insert(*m_connection), error::ConstraintViolation);
    EXPECT_EQ(ran("INSERT INTO Ravudedos").size(), 1u);
}

TEST_F(RowWriterTest, BatchesRespectTheParameterLimit)
{
    std::vector<std::shared_ptr<List_1_9_1>> lists;
    for (int i = 1; i <= 1000; ++i) {
        auto list = std::make_shared<List_1_9_1>();
        // Both key columns are given, so no key has to be generated in this batch.
        list->m_id.setValue(i);
        list->m_type.setValue(EListType::Playlist);
        list->m_title.setValue("L" + std::to_string(i));
        lists.push_back(list);
    }
    ASSERT_EQ(List_1_9_1::insertOrReplaceInBatches(*m_connection, lists), 0);
    std::vector<std::size_t> sizes;
    // Five columns a row means five question marks, so dividing by five gives the rows of each
    // statement. The space that ends the prefix keeps out tables whose names merely begin with
    // List.
    for (const std::string& sql : ran("INSERT OR ROLLBACK INTO List "))
        sizes.push_back(static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')) / 5);
    // 160 rows of 5 columns bind 800 parameters. Six such statements cover 960 of the 1000 rows
    // and a seventh takes the remaining 40.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{160, 160, 160, 160, 160, 160, 40}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM List"), 1000);
    // Two key columns per row never add up to one per row: the rolling-back form.
    ASSERT_FALSE(ran("INSERT OR ROLLBACK INTO List ").empty());
    EXPECT_EQ(ran("INSERT OR ROLLBACK INTO List ")
                  .front()
                  .rfind("INSERT OR ROLLBACK INTO List (\"id\",\"type\",\"title\",\"path\",\"isFolder\") "
                         "VALUES  ( ?, ?, ?, "
                         "?, ?), ( ?",
                         0),
              0u);
    // A batch marks the fields of each row object as stored, just as a single insert does.
    for (const auto& list : lists)
        EXPECT_FALSE(list->m_title.isDirty());
    // An empty batch is a success, not an error.
    EXPECT_EQ(List_1_9_1::insertOrReplaceInBatches(*m_connection, {}), 0);
}

// Four bound columns a row: the parameter limit gives batches of 200 rows.
TEST_F(RowWriterTest, ListParentsGoOutInBatchesOfTwoHundred)
{
    std::vector<std::shared_ptr<List_1_9_1>> lists;
    std::vector<std::shared_ptr<ListParentList>> parents;
    for (int i = 1; i <= 450; ++i) {
        auto list = std::make_shared<List_1_9_1>();
        list->m_id.setValue(i);
        list->m_type.setValue(EListType::Playlist);
        list->m_title.setValue("L" + std::to_string(i));
        lists.push_back(list);
        auto parent = std::make_shared<ListParentList>();
        parent->m_listOriginId.setValue(i);
        parent->m_listOriginType.setValue(EListType::Playlist);
        // Each list is entered as its own parent, so the 450 rows need no lists beyond those
        // created here.
        parent->m_listParentId.setValue(i);
        parent->m_listParentType.setValue(EListType::Playlist);
        parents.push_back(parent);
    }
    // The lists are stored before the parent rows that refer to them by id and type.
    ASSERT_EQ(List_1_9_1::insertOrReplaceInBatches(*m_connection, lists), 0);
    m_statements.clear();
    ASSERT_EQ(ListParentList::insertOrReplaceInBatches(*m_connection, parents), 0);
    std::vector<std::size_t> sizes;
    for (const std::string& sql : ran("INSERT OR ROLLBACK INTO ListParentList ("))
        sizes.push_back(static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')) / 4);
    // 200 rows of 4 columns again come to 800 parameters; 450 rows split into 200, 200 and 50.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 50}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListParentList"), 450);
}

TEST_F(RowWriterTest, AutomaticKeysComeBackToTheirRows)
{
    std::vector<std::shared_ptr<AlbumArt>> arts;
    for (int i = 0; i < 100; ++i) {
        auto art = std::make_shared<AlbumArt>();
        art->m_hash.setValue("new" + std::to_string(i));
        arts.push_back(art);
    }
    // Rows that carry their own key in the middle of new ones.
    arts[10]->m_id.setValue(5000);
    // The given keys split the batch into five runs: rows 0 to 9 new, 10 and 11 keyed, 12 to 49
    // new, 50 keyed, 51 to 99 new. Each run has its own statement, so new rows never share one
    // with keyed rows.
    arts[11]->m_id.setValue(6000);
    arts[50]->m_id.setValue(7000);
    ASSERT_EQ(AlbumArt::insertOrReplaceInBatches(*m_connection, arts), 0);
    // Each row is looked up by its unique hash, so a generated id handed to the wrong object would
    // be noticed.
    for (const auto& art : arts)
        EXPECT_EQ(count("SELECT id FROM AlbumArt WHERE hash = ?", {art->m_hash.value()}), art->m_id.value())
            << art->m_hash.value();
    EXPECT_EQ(arts[11]->m_id.value(), 6000);
    // Runs are written in the order of the vector: row 11 has stored id 6000 by the time row 12 is
    // numbered.
    EXPECT_EQ(arts[12]->m_id.value(), 6001) << "SQLite numbers on from the largest id";
    EXPECT_EQ(ran("INSERT OR ROLLBACK INTO AlbumArt").size(), 5u) << "runs of one kind";
}

TEST_F(RowWriterTest, TracksKeepTheirListEntriesWhenRewritten)
{
    auto track = newTrack("/a.mp3");
    ASSERT_EQ(track->insert(*m_connection), 0);
    const long long id = track->m_id.value();
    // Only the title was set, yet the insert writes a row for each category it iterates over, 15
    // texts and 12 integers.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaData WHERE id = ?", {id}), 15);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaDataInteger WHERE id = ?", {id}), 12);
    // Category 14 is not among those 15, so it is saved by itself. It must survive the rewrite
    // below, which would not happen if the track's MetaData rows were cleared and written again.
    track->m_metaDataText14.setValue("not iterated");
    ASSERT_EQ(track->m_metaDataText14.saveReference(*m_connection), 0);
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO List (id, type, title, path) VALUES (1, 1, 'P', 'P;')", {}),
              0);
    // The list entry and the copy marker both refer to the track and would vanish if rewriting
    // deleted and reinserted it.
    ListTrackList entry;
    entry.m_listId.setValue(1);
    entry.m_listType.setValue(EListType::Playlist);
    entry.m_trackId.setValue(id);
    entry.m_trackNumber.setValue(1);
    ASSERT_EQ(entry.insert(*m_connection), 0);
    CopiedTrack copied;
    copied.m_trackId.setValue(id);
    ASSERT_EQ(copied.insert(*m_connection), 0);

    // One change per storage place: the title lies in MetaData, bpm in a column of Track.
    track->m_title.setValue("Renamed");
    track->m_bpm.setValue(124);
    auto other = newTrack("/b.mp3");
    // Stored before the record is cleared, so that the single INSERT INTO Track counted below
    // belongs to the rewrite.
    ASSERT_EQ(other->insert(*m_connection), 0);
    m_statements.clear();
    ASSERT_EQ(Track::insertOrReplaceInBatches(*m_connection, {track}), 0);
    // The track had its key: updated in place, as its children cascade on delete.
    ASSERT_EQ(ran("INSERT INTO Track ").size(), 1u);
    const std::string upsert = ran("INSERT INTO Track ").front();
    EXPECT_EQ(upsert.rfind("INSERT INTO Track (\"id\",\"playOrder\",\"length\",", 0), 0u);
    // The conflict clause names only id. A clash on another unique column, such as path, is
    // therefore not turned into an update and still fails, as the end of this test expects.
    EXPECT_NE(upsert.find("ON CONFLICT (\"id\") DO UPDATE SET \"playOrder\" = excluded.\"playOrder\", "),
              std::string::npos);
    // The last 23 characters are exactly this assignment, so uri closes the list with no comma
    // left over.
    EXPECT_EQ(upsert.substr(upsert.size() - 23), "\"uri\" = excluded.\"uri\";");
    EXPECT_EQ(count("SELECT bpm FROM Track WHERE id = ?", {id}), 124);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList WHERE trackId = ?", {id}), 1)
        << "playlist entry kept";
    EXPECT_EQ(count("SELECT COUNT(*) FROM CopiedTrack WHERE trackId = ?", {id}), 1) << "copy marker kept";
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaData WHERE id = ? AND type = 14", {id}), 1);
    EXPECT_EQ(testsupport::scalar<std::string>(*m_connection,
                                               "SELECT text FROM MetaData WHERE id = ? AND type = 1", {id}),
              "Renamed");

    // Taking another track's path is a conflict, not a silent delete of that track.
    // (the other track's store wrote its path in the form this database keeps)
    track->m_path.setValue(other->m_path.value());
    EXPECT_EQ(Track::insertOrReplaceInBatches(*m_connection, {track}), error::ConstraintViolation);
    // The failed write leaves both tracks and the playlist entry in place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 1);
}

TEST_F(RowWriterTest, NewTracksWriteTheirCategoriesInOneTransaction)
{
    std::vector<std::shared_ptr<Track>> tracks;
    for (int i = 0; i < 50; ++i)
        tracks.push_back(newTrack("/t" + std::to_string(i) + ".mp3"));
    ASSERT_EQ(Track::insertOrReplaceInBatches(*m_connection, tracks), 0);
    const long long last = count("SELECT MAX(id) FROM Track");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // The ids are consecutive in the order of the vector: tracks[0] has last - 49 and
        // tracks[49] has last.
        EXPECT_EQ(tracks[i]->m_id.value(), last - 49 + static_cast<long long>(i));
        EXPECT_FALSE(tracks[i]->m_title.isDirty());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaData"), 50 * 15);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaDataInteger"), 50 * 12);
    EXPECT_EQ(testsupport::scalar<std::string>(*m_connection,
                                               "SELECT text FROM MetaData WHERE id = ? AND type = 1",
                                               {tracks[7]->m_id.value()}),
              "Title of /t7.mp3");
    // Subtracting the first id gives back the index in the title: tracks[7] has id last - 42, and
    // last - 42 - (last - 49) = 7.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM MetaData WHERE type = 1 AND text = 'Title of /t' || (id - ?) || '.mp3'",
              {last - 49}),
        50)
        << "every title on its own track, across the multi-row chunks";
    EXPECT_EQ(count("SELECT COUNT(*) FROM MetaDataInteger WHERE type = 4 AND value = -1"), 50)
        << "the key's value in its own place";
    // 44 rows of 18 columns bind 792 parameters, and a 45th row would make 810. The 50 tracks go
    // out as 44 and 6, which with 15 texts each gives the 660 and 90 rows below.
    EXPECT_EQ(ran("INSERT OR ROLLBACK INTO Track").size(), 2u) << "44 rows of 18 columns per statement";
    // 660 + 90 text rows in chunks of 256, 256, 128, 16, 4 and 64, 16, 8, 2 rows.
    EXPECT_EQ(ran("INSERT OR REPLACE INTO MetaData ( id, type, text) VALUES (?, ?, ?), (?, ?, ?)").size(),
              9u);
    EXPECT_EQ(ran("BEGIN IMMEDIATE TRANSACTION").size(), 2u) << "one per statement's category rows";

    // Inside the caller's transaction nothing begins; a conflict of the rolling-back form
    // ends that transaction and is never run again outside it.
    m_statements.clear();
    ASSERT_EQ(m_connection->beginTransaction(), 0);
    auto fine = newTrack("/fine.mp3");
    // This insert succeeds at first, so that its disappearance can show how far the rollback
    // reaches.
    ASSERT_EQ(fine->insert(*m_connection), 0);
    auto clash = newTrack("/t3.mp3");
    // The path is already taken by tracks[3]. INSERT OR ROLLBACK then undoes the whole open
    // transaction, not just the failing statement.
    EXPECT_EQ(Track::insertOrReplaceInBatches(*m_connection, {clash}), error::ConstraintViolation);
    EXPECT_EQ(ran("INSERT OR ROLLBACK INTO Track").size(), 1u);
    // SQLite reports autocommit mode exactly when no transaction is open. Running the batch again
    // at this point would store it outside the transaction the caller asked for.
    EXPECT_TRUE(sqlite3_get_autocommit(handle())) << "SQLite rolled the transaction back";
    // Pairs with beginTransaction above, although SQLite has already ended the transaction.
    m_connection->rollbackTransaction();
    // The earlier insert is gone as well, so after such an error a caller has to treat all its
    // work since the begin as lost.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path = '/fine.mp3'"), 0);
    EXPECT_EQ(ran("BEGIN IMMEDIATE TRANSACTION").size(), 1u) << "only the caller's";
}

TEST_F(RowWriterTest, ColumnMaximumPerColumn)
{
    MetaDataInteger prototype;
    // Preset to 99 to show that the result is overwritten with 0 for an empty table, where MAX
    // itself yields NULL.
    ValueVariant maximum = 99;
    EXPECT_EQ(prototype.m_value.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(maximum, ValueVariant(0LL)) << "an empty table";
    const long long a = testsupport::insertTrackRow(*m_connection, "/a.mp3");
    const long long b = testsupport::insertTrackRow(*m_connection, "/b.mp3");
    // The larger id, b, gets the smaller type 1, and a gets type 9. The two maxima lie in
    // different rows, so a query on the wrong column cannot pass by chance.
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO MetaDataInteger (id, type, value) VALUES (?, 1, NULL), (?, 9, NULL)", {b, a}),
              0);
    ASSERT_EQ(prototype.m_id.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(maximum, ValueVariant(b));
    ASSERT_EQ(prototype.m_type.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(maximum, ValueVariant(9LL)) << "a second column of the same table has a statement of its own";
    ASSERT_EQ(prototype.m_value.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(maximum, ValueVariant(0LL)) << "a column of NULLs";

    // The cache key holds table and column. With the table alone, the query for type would pick up
    // the statement prepared for id.
    const auto statement = m_connection->cachedStatement("MetaDataInteger type", 47);
    EXPECT_EQ(static_cast<StatementSqlite&>(*statement).sql(),
              "SELECT MAX(\"type\") FROM \"MetaDataInteger\"");
    ASSERT_EQ(prototype.m_type.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(m_connection->cachedStatement("MetaDataInteger type", 47), statement);

    AlbumArt art;
    ASSERT_EQ(art.m_hash.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(maximum, ValueVariant(std::string())) << "read with the column's kind";
    Track track;
    ASSERT_EQ(track.m_rating.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(maximum, ValueVariant(static_cast<int>(b))) << "a category reads its owner's key";
}

TEST_F(RowWriterTest, OlderListLayoutNumbersItsKeysAndUpdatesByThem)
{
    // The existing id 7 makes the numbering below start at 8 instead of 1.
    ASSERT_EQ(
        m_connection->executeWithValues(
            "INSERT INTO List (id, type, title, path, isFolder) VALUES (7, 1, 'Seven', 'Seven;', 0)", {}),
        0);
    std::vector<long long> ids;
    for (const char* title : {"A", "B", "C"}) {
        List_1_9_1 list;
        list.m_type.setValue(EListType::Playlist);
        list.m_title.setValue(title);
        ASSERT_EQ(list.insert(*m_connection), 0);
        ids.push_back(list.m_id.value());
        // The path was never set: the insert derives it from the title by adding a semicolon and
        // puts it into the object as well.
        EXPECT_EQ(list.m_path.value(), std::string(title) + ";");
    }
    EXPECT_EQ(ids, (std::vector<long long>{8, 9, 10}));
    const auto maximum = m_connection->cachedStatement("List id", 47);
    // Finding this statement in the cache shows that the ids were numbered through the column's
    // maximum query.
    ASSERT_NE(maximum, nullptr);
    EXPECT_EQ(static_cast<StatementSqlite&>(*maximum).sql(), "SELECT MAX(\"id\") FROM \"List\"");

    // Both key columns unset: each gets its own column's next value.
    List_1_9_1 both;
    both.m_title.setValue("Both");
    // At this point the largest id is 10 and the only type is 1, which gives 11 and 2.
    ASSERT_EQ(both.insert(*m_connection), 0);
    EXPECT_EQ(both.m_id.value(), 11);
    EXPECT_EQ(both.m_type.value(), 2);

    // A fresh object with the key of row "A" is enough to address that row; it need not be read
    // first. Unlike insert, update and remove take no connection, so the object must be told its
    // database.
    List_1_9_1 moved;
    moved.m_id.setValue(8);
    moved.m_type.setValue(EListType::Playlist);
    moved.m_title.setValue("Renamed");
    // The path is blanked on purpose: the update has to derive it anew from the new title, as the
    // insert did.
    moved.m_path.setValue("");
    moved.setDatabase(m_database);
    // The row's own statements run on this thread's connection of its database.
    Database::ThreadConnectionScope scope(m_database);
    std::shared_ptr<UniqueDatabaseConnection> thread = m_database->connection();
    // The trace from SetUp was installed on m_connection only, so the connection the row's own
    // statements use needs one too.
    sqlite3_trace_v2(dynamic_cast<DatabaseConnectionSqlite&>(thread->pooled()).handle(), SQLITE_TRACE_STMT,
                     &RowWriterTest::trace, this);
    m_statements.clear();
    ASSERT_EQ(moved.update(), 0);
    ASSERT_EQ(ran("UPDATE List").size(), 1u);
    // The key columns appear both among the assignments and in the condition, so id and type are
    // each bound twice, seven values in all.
    EXPECT_EQ(ran("UPDATE List").front(), "UPDATE List SET id = ? , type = ? , title = ? , path = ? , "
                                          "isFolder = ?  WHERE id = ? AND type = ?");
    EXPECT_FALSE(moved.m_title.isDirty());
    EXPECT_EQ(testsupport::scalar<std::string>(*m_connection, "SELECT path FROM List WHERE id = 8"),
              "Renamed;");
    ASSERT_EQ(moved.remove(), 0);
    // The condition names type before id, the other way round than in the UPDATE, so the values
    // must be bound in that order here.
    EXPECT_EQ(ran("DELETE FROM List").back(), "DELETE FROM List WHERE type = ? AND id = ?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE id = 8"), 0);

    // Without a database the calls return an error code, and the librarian id is -1.
    List_1_9_1 detached;
    EXPECT_EQ(detached.update(), error::NoDatabaseOfType);
    EXPECT_EQ(detached.remove(), error::NoDatabaseOfType);
    EXPECT_EQ(detached.librarianId(), -1);
}

TEST_F(RowWriterTest, OlderAndCurrentLayoutsOfOneTableKeepTheirOwnStatements)
{
    // The migration writes lists through the older layout on the connection the library
    // then goes on using with the current one.
    Database::ThreadConnectionScope scope(m_database);
    std::shared_ptr<UniqueDatabaseConnection> thread = m_database->connection();
    List_1_9_1 old;
    old.m_id.setValue(1);
    old.m_type.setValue(EListType::Playlist);
    old.m_title.setValue("Old");
    // Writing through the older class first fills this connection's cache with statements for a
    // table the current class also calls List.
    ASSERT_EQ(old.insert(*thread), 0);
    old.setDatabase(m_database);
    ASSERT_EQ(old.update(), 0);

    auto current = std::make_shared<List>();
    current->m_type.setValue(EListType::Playlist);
    current->m_title.setValue("New");
    // The current layout has columns the older one lacks, ordering among them. Reusing the older
    // INSERT or UPDATE text here would leave its values without matching placeholders.
    ASSERT_EQ(current->insert(*thread), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE title = 'New' AND ordering IS NOT NULL"), 1);
    current->m_title.setValue("Newer");
    // The update is checked separately, since its statement differs from the INSERT and could be
    // mixed up between the layouts on its own.
    ASSERT_EQ(current->update(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE title = 'Newer'"), 1);
}
