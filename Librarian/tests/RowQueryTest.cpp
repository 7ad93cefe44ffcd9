/*
 * Checks how criteria and orderings become SELECT statements and how the rows they find are read
 * back. Tests store rows with plain SQL, read them through the row classes, and then look at both
 * the objects and the statement text. That text is fetched from the connection's cache by key, so
 * the lookup has to come after the query that fills it. The fixture gives each test one database
 * and one connection, which the helpers share. Track gets special attention because its categories
 * live in a joined table, and this changes the text, the bound values and the number of rows.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/MappingClass.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListHierarchy.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/Track.h"

#include <set>

using namespace librarian;

namespace {

class RowQueryTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the next line already uses the m_librarian it
        // provides.
        LibraryTest::SetUp();
        m_database = m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb"));
        ASSERT_TRUE(m_database);
        m_connection = m_database->connection();
    }

    // A null statement gives an empty text, so a cache lookup that finds nothing shows up as a
    // failed comparison instead of a crash. The downcast is unchecked and relies on the connection
    // being an SQLite one.
    std::string sqlOf(const std::shared_ptr<StatementInterface>& statement)
    {
        return statement ? static_cast<StatementSqlite&>(*statement).sql() : std::string();
    }

    // Title and artist are not Track columns: they go into MetaData as two rows with the track's
    // id, type 1 for the title and type 2 for the artist. The check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    long long addTrack(const std::string& path, const std::string& title, const std::string& artist)
    {
        const long long id = testsupport::insertTrackRow(*m_connection, path);
        EXPECT_EQ(
            m_connection->executeWithValues(
                "INSERT INTO MetaData (id, type, text) VALUES (?, 1, ?), (?, 2, ?)", {id, title, id, artist}),
            0);
        return id;
    }

    std::shared_ptr<Database> m_database;
    std::shared_ptr<UniqueDatabaseConnection> m_connection;
};

} // namespace

TEST_F(RowQueryTest, EntriesOfAListWithTheirLibraryIds)
{
    const long long first = testsupport::insertTrackRow(*m_connection, "/a.mp3");
    const long long second = testsupport::insertTrackRow(*m_connection, "/b.mp3");
    const std::string uuid = m_connection->databaseUuid();
    ASSERT_FALSE(uuid.empty());
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO List (id, type, title, path) VALUES (5, 1, 'P', 'P;')", {}),
              0);
    // The first entry gets track number 2 and the second gets 1, so insertion order and track
    // order differ. Only the first names this database's uuid; 'elsewhere' belongs to no known
    // database.
    ASSERT_EQ(
        m_connection->executeWithValues(
            "INSERT INTO ListTrackList (listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, "
            "trackNumber) VALUES (5, 1, ?, ?, ?, 2), (5, 1, ?, ?, 'elsewhere', 1)",
            {first, first, uuid, second, second}),
        0);

    std::vector<std::shared_ptr<ListTrackList>> entries;
    ASSERT_EQ(ListTrackList::entriesOfList(*m_connection, 5, 1, entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->m_trackId.value(), second) << "ordered by track number";
    EXPECT_EQ(entries[0]->m_universalTrackId, -1) << "unknown database";
    EXPECT_EQ(entries[1]->m_universalTrackId, m_database->universalTrackId(first));
    // Values that were just read count as stored: nothing is left to write and no key is waiting
    // to be generated.
    EXPECT_FALSE(entries[1]->m_trackNumber.isDirty());
    EXPECT_FALSE(entries[1]->m_id.isKeyPending());

    // The key carries the ordering, so that another order of the same shape gets a
    // statement of its own.
    const std::string key = "ListTrackListListTrackListlistId2ListTrackListlistType20trackNumber0";
    // The key is the table name, then table and column of each criterion followed by 2, then a 0,
    // then the ordering column with its direction. Without the closing "trackNumber0" it is the
    // key of the unordered query further down.
    EXPECT_EQ(
        sqlOf(m_connection->cachedStatement(key, 2)),
        "SELECT t.id, t.listId, t.listType, t.trackId, t.trackIdInOriginDatabase, t.databaseUuid, "
        "t.trackNumber FROM ListTrackList as t  WHERE listId = ? AND listType = ? ORDER BY trackNumber ASC");

    // A criterion points at a field of the prototype to name the column; the value to compare with
    // is its third member. The prototype must therefore outlive the criteria, while its own field
    // values play no part.
    const ListTrackList prototype;
    const std::vector<QueryCriterion> criteria = {{&prototype.m_listId, QueryOperator::Equal, 5LL},
                                                  {&prototype.m_listType, QueryOperator::Equal, 1}};
    std::vector<std::shared_ptr<ListTrackList>> descending;
    // A 1 beside the ordering column means descending, so the entry with track number 2 now leads.
    ASSERT_EQ(ListTrackList::selectRows(*m_connection, criteria, {{&prototype.m_trackNumber, 1}}, descending),
              0);
    ASSERT_EQ(descending.size(), 2u);
    EXPECT_EQ(descending[0]->m_trackId.value(), first);
    std::vector<std::shared_ptr<ListTrackList>> unordered;
    ASSERT_EQ(ListTrackList::selectRows(*m_connection, criteria, {}, unordered), 0);
    EXPECT_EQ(
        sqlOf(m_connection->cachedStatement("ListTrackListListTrackListlistId2ListTrackListlistType20", 2)),
        "SELECT t.id, t.listId, t.listType, t.trackId, t.trackIdInOriginDatabase, t.databaseUuid, "
        "t.trackNumber FROM ListTrackList as t  WHERE listId = ? AND listType = ?");

    // A second call prepares nothing new.
    const auto cached = m_connection->cachedStatement(key, 2);
    // Emptied first, so that the two rows counted further down can only come from the next call.
    // Holding the old statement in a variable also keeps its address from being reused, which
    // makes the pointer comparison below meaningful.
    entries.clear();
    ASSERT_EQ(ListTrackList::entriesOfList(*m_connection, 5, 1, entries), 0);
    EXPECT_EQ(m_connection->cachedStatement(key, 2), cached);

    // A list without entries leaves the output as it was.
    ASSERT_EQ(ListTrackList::entriesOfList(*m_connection, 6, 1, entries), 0);
    EXPECT_EQ(entries.size(), 2u);
}

TEST_F(RowQueryTest, AncestorsAndPlainTexts)
{
    ASSERT_EQ(
        m_connection->executeWithValues(
            "INSERT INTO List (id, type, title, path) VALUES (1, 4, 'A', 'A;'), (2, 4, 'B', 'A;B;'), (3, 4, "
            "'C', 'A;B;C;')",
            {}),
        0);
    // The columns are listId, listType, listIdChild and listTypeChild: lists 1 and 2 are both
    // entered as ancestors of list 3, direct parent or not.
    ASSERT_EQ(
        m_connection->executeWithValues("INSERT INTO ListHierarchy VALUES (1, 4, 3, 4), (2, 4, 3, 4)", {}),
        0);
    // The stray pair shows that a successful read replaces the output instead of adding to it.
    std::vector<std::pair<long long, int>> ancestors = {{9, 9}};
    ASSERT_EQ(ListHierarchy::ancestorsOf(*m_connection, 3, 4, ancestors), 0);
    EXPECT_EQ(ancestors, (std::vector<std::pair<long long, int>>{{1, 4}, {2, 4}}));
    // The type criterion applies to listType, the ancestor's own type; listTypeChild is read but
    // not filtered.
    EXPECT_EQ(sqlOf(m_connection->cachedStatement(
                  "ListHierarchyListHierarchylistType2ListHierarchylistIdChild20", 2)),
              "SELECT t.listId, t.listType, t.listIdChild, t.listTypeChild FROM ListHierarchy as t  WHERE "
              "listType = "
              "? AND listIdChild = ?");

    // No criteria, no ordering: the text ends after the alias.
    std::vector<std::shared_ptr<List>> lists;
    ASSERT_EQ(List::selectRows(*m_connection, {}, lists), 0);
    EXPECT_EQ(lists.size(), 3u);
    EXPECT_EQ(
        sqlOf(m_connection->cachedStatement("List0", 2)),
        "SELECT t.id, t.type, t.title, t.path, t.isFolder, t.trackCount, t.ordering, t.isExplicitlyExported "
        "FROM List as t ");
    // The insert trigger numbers lists stored without an ordering.
    EXPECT_EQ(lists[0]->m_ordering.toVariant(), ValueVariant(1));
    EXPECT_FALSE(lists[0]->m_isFolder.value()) << "a NULL in a plain column reads as 0";
    // Reading NULL as 0 is not a change to the row, so it must not mark the field for writing.
    EXPECT_FALSE(lists[0]->m_isFolder.isDirty());

    // A failing read leaves the ancestors untouched; an unknown operator fails to prepare.
    ASSERT_EQ(m_connection->executeWithValues("DROP TABLE ListHierarchy", {}), 0);
    // With null in place of the cached statement there is nothing to reuse, so the next call has
    // to prepare anew and meets the missing table.
    m_connection->cacheStatement("ListHierarchyListHierarchylistType2ListHierarchylistIdChild20", 2, nullptr);
    EXPECT_NE(ListHierarchy::ancestorsOf(*m_connection, 3, 4, ancestors), 0);
    EXPECT_EQ(ancestors.size(), 2u);
    const List prototype;
    std::shared_ptr<StatementInterface> statement;
    // The value 9 is cast in to stand for an operator the builder has no text for; the caller gets
    // an error code and the statement pointer stays null.
    EXPECT_EQ(List::prepareSelect(*m_connection, {{&prototype.m_id, static_cast<QueryOperator>(9), 1LL}}, {},
                                  statement),
              error::StatementCreationFailed);
    EXPECT_FALSE(statement);
}

TEST_F(RowQueryTest, TrackSelectionsJoinTheirCategories)
{
    // The three tracks overlap on purpose: "Deep House" by Alpha matches the title only, "Techno"
    // by Beta the artist only, and "House Party" by Beta both.
    const long long house = addTrack("/house.mp3", "Deep House", "Alpha");
    addTrack("/techno.mp3", "Techno", "Beta");
    const long long both = addTrack("/both.mp3", "House Party", "Beta");
    ASSERT_EQ(
        m_connection->executeWithValues("UPDATE Track SET pdbImportKey = 7, uri = 'u' WHERE id = ?", {house}),
        0);

    const Track prototype;
    // Keeps the order of the rows, so comparing with a vector also checks the ordering.
    const auto ids = [](const std::vector<std::shared_ptr<Track>>& tracks) {
        std::vector<long long> found;
        for (const auto& track : tracks)
            found.push_back(track->m_id.value());
        return found;
    };

    std::vector<std::shared_ptr<Track>> tracks;
    // The pattern finds "Deep House" and "House Party"; sorted by path, /both.mp3 comes before
    // /house.mp3, the reverse of the order in which they were stored.
    ASSERT_EQ(Track::selectRows(*m_connection,
                                {{&prototype.m_title, QueryOperator::Like, std::string("%House%")}},
                                QueryCombination::And, {{&prototype.m_path, 0}}, tracks),
              0);
    EXPECT_EQ(ids(tracks), (std::vector<long long>{both, house}));
    std::shared_ptr<StatementInterface> statement;
    // Prepared but not run: the pattern is a bound parameter, so the text is the same whatever its
    // value.
    ASSERT_EQ(Track::prepareSelect(*m_connection, {{&prototype.m_title, QueryOperator::Like, std::string()}},
                                   QueryCombination::And, {{&prototype.m_path, 0}}, statement),
              0);
    const std::string text = sqlOf(statement);
    // One category criterion costs a join and two placeholders, the category's type number before
    // the text to compare. bindCriteria has to supply the values in that same order.
    EXPECT_NE(text.find(" FROM Track as t INNER JOIN MetaData as j1 on t.id = j1.id  WHERE j1.type = ? AND "
                        "j1.text LIKE ? ORDER BY t.path ASC"),
              std::string::npos)
        << text;
    // Columns after the category columns are read from their place in the SELECT list.
    EXPECT_EQ(tracks[1]->m_pdbImportKey.value(), 7);
    EXPECT_EQ(tracks[1]->m_uri.value(), "u");
    EXPECT_TRUE(tracks[0]->m_uri.isNull());
    EXPECT_TRUE(tracks[1]->m_title.isNull()) << "category values are not read with the row";

    // Two categories under AND must hold together; under OR either will do.
    const std::vector<QueryCriterion> titleAndArtist = {
        {&prototype.m_title, QueryOperator::Like, std::string("%House%")},
        {&prototype.m_artist, QueryOperator::Equal, std::string("Beta")}};
    tracks.clear();
    // Only "House Party" by Beta meets both conditions, and each of them needs a MetaData row of
    // its own.
    ASSERT_EQ(Track::selectRows(*m_connection, titleAndArtist, QueryCombination::And, {}, tracks), 0);
    EXPECT_EQ(ids(tracks), (std::vector<long long>{both}));
    tracks.clear();
    ASSERT_EQ(Track::selectRows(*m_connection, titleAndArtist, QueryCombination::Or, {{&prototype.m_id, 0}},
                                tracks),
              0);
    // Duplicates are dropped before counting, because the joins can return one track several
    // times. Callers that use OR have to expect such repeats.
    const std::vector<long long> either = ids(tracks);
    EXPECT_EQ(std::set<long long>(either.begin(), either.end()).size(), 3u)
        << "a track matching both categories comes once per joined row";

    // A plain "id" beside a join is qualified, so it is not ambiguous.
    tracks.clear();
    // The pattern "%" matches each of the three titles, so the id criterion alone narrows the
    // result to one track. Track and the joined MetaData both have an id column.
    ASSERT_EQ(Track::selectRows(*m_connection,
                                {{&prototype.m_title, QueryOperator::Like, std::string("%")},
                                 {&prototype.m_id, QueryOperator::Equal, house}},
                                QueryCombination::And, {}, tracks),
              0);
    EXPECT_EQ(ids(tracks), (std::vector<long long>{house}));

    // Criteria of other row classes always combine with AND.
    const List list;
    std::shared_ptr<StatementInterface> listStatement;
    // OR is passed in here, yet the text checked below joins the two conditions with AND.
    ASSERT_EQ(List::prepareSelect(
                  *m_connection,
                  {{&list.m_type, QueryOperator::Equal, 1}, {&list.m_title, QueryOperator::Equal, ""}},
                  QueryCombination::Or, {}, listStatement),
              0);
    EXPECT_NE(sqlOf(listStatement).find("type = ? AND title = ?"), std::string::npos);
}

TEST_F(RowQueryTest, BindCriteriaPutsTheCategoryFirst)
{
    const Track prototype;
    std::shared_ptr<StatementInterface> statement;
    // This statement returns its own parameters as columns, so the order in which values were
    // bound can be read back directly.
    ASSERT_EQ(m_connection->createStatement("SELECT ?, ?, ?", statement), 0);
    // The statement stays locked from binding through the last read, so that nobody else can
    // rebind or step it in between.
    std::lock_guard<StatementInterface> lock(*statement);
    // Two criteria fill three parameters: genre is a category and takes its type number 4 and then
    // its text, while bpm is a plain Track column and takes its value alone.
    ASSERT_EQ(bindCriteria(*statement, {{&prototype.m_genre, QueryOperator::Equal, std::string("House")},
                                        {&prototype.m_bpm, QueryOperator::Equal, 120}}),
              0);
    ASSERT_EQ(statement->executeForNextResult(), 0);
    int category = 0, bpm = 0;
    std::string genre;
    statement->readInt(0, category);
    statement->readString(1, genre);
    statement->readInt(2, bpm);
    EXPECT_EQ(category, 4);
    EXPECT_EQ(genre, "House");
    EXPECT_EQ(bpm, 120);
    // An empty list binds nothing and still succeeds, although the statement has three parameters.
    EXPECT_EQ(bindCriteria(*statement, {}), 0);
}
