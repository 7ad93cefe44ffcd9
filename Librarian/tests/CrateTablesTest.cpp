/*
 * Runs the crate tree and the track entries of its nodes against a SQLite database and checks the
 * stored schema, the single queries, the statement builders and the tree operations built on them.
 * Siblings and entries are both linked lists held in their rows: each row names its successor by
 * id, and 0 marks the last one. An entry's membershipReference is 0 for a track added directly,
 * and otherwise the number of child nodes that pass the track up. The fixture records the SQL that
 * runs, so some tests check the number and text of statements as well as results. Tests of tree
 * operations recompute the counts from the rows after the changes.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/RowStatements.h"
#include "Librarian/schema/ValueReference.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/MetaData.h"
#include "Librarian/tables/Ravudedos.h"
#include "Librarian/tables/RavudedosDatabaseModel.h"
#include "Librarian/tables/Track.h"

#include <sqlite3.h>

#include <algorithm>
#include <sstream>
#include <vector>

using namespace librarian;

namespace {

// Gives each test a new database with a trace hook on its connection. Setup through node() is
// traced as well, so a test that counts statements clears m_statements, or notes its size, just
// before the call it measures.
class CrateTablesTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_database = makeDatabase("usb");
        m_connection = m_database->connection();
        // The hook goes on the raw SQLite handle after makeDatabase has returned, so statements
        // that ran before this point are not recorded. The reference cast throws std::bad_cast if
        // the pooled connection is of another kind. Passing this as context lets the static
        // callback reach m_statements.
        sqlite3_trace_v2(dynamic_cast<DatabaseConnectionSqlite&>(m_connection->pooled()).handle(),
                         SQLITE_TRACE_STMT, &CrateTablesTest::trace, this);
    }

    // Records each statement run, with its bound values written in.
    static int trace(unsigned, void* context, void* statement, void* text)
    {
        // SQLite reports the statements inside a trigger as text starting with "--". Skipping them
        // keeps the counts to statements issued through the connection.
        if (std::string(static_cast<const char*>(text)).rfind("--", 0) == 0)
            return 0;
        // The expanded text is allocated by SQLite and must go back through sqlite3_free. It can
        // be null, for instance when memory runs out; an empty string is then recorded so that the
        // count stays right.
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<CrateTablesTest*>(context)->m_statements.push_back(expanded ? expanded : "");
        sqlite3_free(expanded);
        return 0;
    }

    // A node under the parent, appended as its last child.
    long long node(const std::string& title, long long parent)
    {
        RavudedosMappingClass row;
        row.m_title.setValue(title);
        row.m_parentRavudedoId.setValue(parent);
        row.m_nextRavudedoId.setValue(0);
        // The new node needs next 0, but two siblings may not share a next value under the unique
        // constraint on parent and next. The old last sibling is therefore parked at -1 first. For
        // B after A (id 1): A goes from 0 to -1, B is inserted as id 2 with 0, then A goes from -1
        // to 2. For a first child both updates match no row and still return 0.
        EXPECT_EQ(
            m_connection->executeWithValues(
                "UPDATE Ravudedos SET nextRavudedoId = -1 WHERE parentRavudedoId = ? AND nextRavudedoId = 0",
                {ValueVariant(parent)}),
            0);
        EXPECT_EQ(row.insert(*m_connection), 0);
        // This needs no parent condition, because -1 exists just between these two updates and on
        // one row at most. The new id is known only after the insert, so the link cannot be
        // written earlier.
        EXPECT_EQ(m_connection->executeWithValues(
                      "UPDATE Ravudedos SET nextRavudedoId = ? WHERE nextRavudedoId = -1",
                      {ValueVariant(row.m_id.value())}),
                  0);
        return row.m_id.value();
    }

    // Serves for reading a single integer column too, not just for COUNT queries.
    long long count(const std::string& sql) { return testsupport::scalar<long long>(*m_connection, sql, {}); }

    std::shared_ptr<Database> m_database;
    std::shared_ptr<UniqueDatabaseConnection> m_connection;
    // One entry per statement run, in order. A prepared statement that is reused adds an entry
    // each time it runs.
    std::vector<std::string> m_statements;
};

} // namespace

TEST_F(CrateTablesTest, TablesCarryTheirConstraints)
{
    // sqlite_master keeps the CREATE text as it was written, so this comparison depends on spacing
    // as well, such as the two blanks before ON DELETE CASCADE.
    const std::string entities = testsupport::scalar<std::string>(
        *m_connection, "SELECT sql FROM sqlite_master WHERE name = 'RavudedoEntities'", {});
    EXPECT_EQ(entities,
              "CREATE TABLE RavudedoEntities ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [listId] INTEGER, "
              "[trackId] INTEGER, [databaseUuid] TEXT, [nextEntityId] INTEGER, [membershipReference] "
              "INTEGER, FOREIGN KEY ( [listId] ) REFERENCES Ravudedos ( [id] )  ON DELETE CASCADE)");
    const std::string nodes = testsupport::scalar<std::string>(
        *m_connection, "SELECT sql FROM sqlite_master WHERE name = 'Ravudedos'", {});
    // The first constraint allows a title once per parent. The second means that under one parent
    // no two nodes share a successor and just one can be last, so code that relinks siblings has
    // to avoid duplicates at each step, not only at the end.
    EXPECT_NE(nodes.find("CONSTRAINT C_NAME_UNIQUE_FOR_PARENT UNIQUE ([title],[parentRavudedoId])"),
              std::string::npos);
    EXPECT_NE(nodes.find(
                  "CONSTRAINT C_NEXT_LIST_ID_UNIQUE_FOR_PARENT UNIQUE ([parentRavudedoId],[nextRavudedoId])"),
              std::string::npos);

    RavudedosMappingClass row;
    EXPECT_EQ(row.m_parentRavudedoId.uniqueConstraintNames(),
              (std::vector<std::string>{"C_NAME_UNIQUE_FOR_PARENT", "C_NEXT_LIST_ID_UNIQUE_FOR_PARENT"}));
    EXPECT_TRUE(RavudedoEntitiesMappingClass().m_id.uniqueConstraintNames().empty());

    // The maximum of an empty table is the 64-bit 0, for a text column too, and is
    // prepared once.
    for (const ValueBase* column : std::vector<const ValueBase*>{&row.m_id, &row.m_title}) {
        // Starting from a string shows that the call replaces both the value and its type: even
        // for the title column the result is an integer 0, not an empty text or NULL.
        ValueVariant maximum = std::string("x");
        ASSERT_EQ(column->queryMaximum(*m_connection, maximum), 0);
        EXPECT_EQ(maximum, ValueVariant(0LL)) << column->columnName();
    }
    m_statements.clear();
    ValueVariant maximum;
    // The trace counts runs, so one entry means that the call issues a single statement and no
    // helper query beside it.
    ASSERT_EQ(row.m_id.queryMaximum(*m_connection, maximum), 0);
    EXPECT_EQ(m_statements.size(), 1u);
}

TEST_F(CrateTablesTest, NodeQueries)
{
    const std::shared_ptr<DatabaseConnectionInterface> connection = m_connection;
    const long long a = node("A", 0);
    const long long b = node("B", 0);
    // The title "A" is used a second time, which is allowed because this node's parent is a and
    // not the top level.
    const long long child = node("A", a);

    long long out = -1;
    // No sibling points to the first node, so there is no row. The output is still reset, from -1
    // to 0, so a caller that reads it after RowNotFound sees 0 and not an old value.
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_predecessorOf(connection, a, out), error::RowNotFound);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_predecessorOf(connection, b, out), 0);
    EXPECT_EQ(out, a);
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_nextOf(connection, a, out), 0);
    EXPECT_EQ(out, b);
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_nextOf(connection, 999, out), error::RowNotFound);
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_parentOf(connection, child, out), 0);
    EXPECT_EQ(out, a);
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_parentOf(connection, 999, out), error::RowNotFound);

    bool found = false;
    // Two nodes are titled "A", one at the top and one under a, but b has no children, so the
    // search must be limited to the given parent.
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_titleExistsUnderParent(connection, b, "A", found), 0);
    EXPECT_FALSE(found) << "a title under another parent does not count";
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_titleExistsUnderParent(connection, 0, "B", found), 0);
    EXPECT_TRUE(found);
    // The title is taken from the node's id and searched under the given parent. Asking about the
    // parent a node already has thus gives true even without a clash, which a caller must allow
    // for.
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_siblingHasSameTitle(connection, 0, a, found), 0);
    EXPECT_TRUE(found) << "a node finds itself";

    // Renaming resets the synchronisation state, and a clashing title is refused.
    ASSERT_EQ(m_connection->executeWithValues("UPDATE Ravudedos SET syncState = 3", {}), 0);
    // Setting the title a node already has is no clash, since the row conflicts with no other. The
    // write still happens, which the sync state falling from 3 to 0 shows.
    EXPECT_EQ(RavudedosQueries::SQL_UPDATE_rename(connection, a, "A"), 0);
    EXPECT_EQ(count("SELECT syncState FROM Ravudedos WHERE title = 'A' AND parentRavudedoId = 0"), 0);
    EXPECT_EQ(RavudedosQueries::SQL_UPDATE_rename(connection, a, "B"), error::ConstraintViolation);

    // No node has the id 77, and the write succeeds all the same. The statement does not check its
    // target, so keeping the chain whole is up to the caller.
    EXPECT_EQ(RavudedosQueries::SQL_UPDATE_setNext(connection, b, 77), 0);
    EXPECT_EQ(RavudedosQueries::SQL_UPDATE_setParent(connection, child, b), 0);
    EXPECT_EQ(count("SELECT nextRavudedoId FROM Ravudedos WHERE id = " + std::to_string(b)), 77);
    // The second argument is a schema prefix for the table name; both the empty one and "main."
    // are accepted.
    EXPECT_EQ(RavudedosQueries::SQL_UPDATE_touchLastEditTime(connection, "", a), 0);
    EXPECT_EQ(RavudedosQueries::SQL_UPDATE_touchLastEditTime(connection, "main.", a), 0);

    // Every statement is prepared once per connection.
    const std::size_t before = m_statements.size();
    // nextOf has run before on this connection, so this call uses the statement prepared then and
    // adds just its own run to the trace.
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_nextOf(connection, a, out), 0);
    EXPECT_EQ(m_statements.size(), before + 1);
    // Prepared statements are looked up by a name together with a number, so two statements filed
    // under the same name need different numbers.
    EXPECT_NE(m_connection->cachedStatement("Ravudedos", 86), nullptr);
}

TEST_F(CrateTablesTest, DeletingANodeTakesItsEntries)
{
    const std::shared_ptr<DatabaseConnectionInterface> connection = m_connection;
    const long long crate = node("Crate", 0);
    const long long other = node("Other", 0);
    // Crate gets the same track twice, which the table accepts because it has no unique constraint
    // on entries. The rows get the ids 1, 2 and 3, and the third belongs to Other.
    for (long long list : {crate, crate, other}) {
        RavudedoEntitiesMappingClass entry;
        entry.m_listId.setValue(list);
        entry.m_trackId.setValue(12);
        entry.m_databaseUuid.setValue("u");
        ASSERT_EQ(entry.insert(*m_connection), 0);
    }
    long long link = 0;
    // All three rows hold this track, so the answer 3 shows that the search is limited to the
    // given list.
    EXPECT_EQ(RavudedoEntitiesQueries::SQL_SELECT_findTrackLinkId(connection, other, {12, "u"}, link), 0);
    EXPECT_EQ(link, 3);
    m_statements.clear();
    // Track id 0 with an empty uuid stands for no track: the call succeeds and sets link back from
    // 3 to 0, so a result of 0 means that there is no entry.
    EXPECT_EQ(RavudedoEntitiesQueries::SQL_SELECT_findTrackLinkId(connection, other, {0, ""}, link), 0);
    EXPECT_EQ(link, 0);
    EXPECT_TRUE(m_statements.empty()) << "the empty track runs no statement";

    ASSERT_EQ(RavudedosQueries::SQL_DELETE_ravudedo(connection, crate), 0);
    // Of the three entries, the two of Crate went with their node and the one of Other stays.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RavudedoEntities"), 1);

    // This connection is made directly and not through makeDatabase, and the delete reports
    // NoDatabase on it.
    auto bare = std::make_shared<DatabaseConnectionSqlite>(m_log.logger(), 0, ":memory:", nullptr, true);
    EXPECT_EQ(RavudedosQueries::SQL_DELETE_ravudedo(bare, other), error::NoDatabase);
}

TEST_F(CrateTablesTest, RowStatementBuilders)
{
    // DELETE … IN with the ids written as signed numbers.
    RavudedoEntitiesMappingClass entry;
    EXPECT_EQ(deleteWhereIn(*m_connection, entry.m_trackId, {5, -3}), 0);
    EXPECT_EQ(m_statements.back(), "DELETE FROM RavudedoEntities WHERE trackId IN (5, -3)");
    // An empty id list counts as success, so a caller does not have to test for it first.
    EXPECT_EQ(deleteWhereIn(*m_connection, entry.m_trackId, {}), 0);

    // The UPDATE by key is prepared once per connection under kind 10.
    RavudedosMappingClass row;
    const std::vector<const ValueBase*> keys = {&row.m_id};
    std::shared_ptr<StatementInterface> first, second;
    ASSERT_EQ(updateByKey(row, *m_connection, keys, first), 0);
    ASSERT_EQ(updateByKey(row, *m_connection, keys, second), 0);
    // Both calls hand out the same object, so values bound through one pointer are seen through
    // the other. Each user has to bind its full set of parameters before running it.
    EXPECT_EQ(first, second);
    EXPECT_EQ(static_cast<StatementSqlite&>(*first).sql(),
              "UPDATE Ravudedos SET id = ? , title = ? , path = ? , trackCount = ? , parentRavudedoId = ? , "
              "syncState = ? , nextRavudedoId = ? , lastEditTime = ?  WHERE id = ?");
    row.m_id.setValue(4);
    // Parameters follow the placeholders: eight columns for SET, with the id among them, then one
    // for the key in WHERE, which makes nine. The key comes last, so the final value is the id 4.
    EXPECT_EQ(updateParameters(row, keys).size(), 9u);
    EXPECT_EQ(updateParameters(row, keys).back(), ValueVariant(4LL));

    // Joins: a category value, a track column, and a column out of reach.
    Track track;
    std::ostringstream joins;
    // The title lives in MetaData, one row per track and type, so the join has to fix the type as
    // well as the id. The number 2 becomes the alias j2, which is returned so that the caller can
    // name the joined column.
    EXPECT_EQ(joinForColumn(track.m_title, 2, joins, "t"), "j2");
    EXPECT_EQ(joins.str(), " INNER JOIN MetaData AS j2 ON j2.id = t.trackId AND j2.type = 1 ");
    // The builder appends to the stream, so the first join has to be cleared before the next text
    // can be compared on its own.
    joins.str("");
    EXPECT_EQ(joinForColumn(track.m_year, 3, joins, "t"), "j3");
    EXPECT_EQ(joins.str(), " INNER JOIN Track AS j3 ON j3.id = t.trackId");
    // A plain EXPECT_THROW would check just the exception's type. Catching it by hand also allows
    // its code to be compared.
    try {
        joinForColumn(row.m_title, 4, joins, "t");
        ADD_FAILURE() << "a crate column cannot be joined";
    } catch (const exception& failure) {
        EXPECT_EQ(failure.code(), error::ColumnNotJoinable);
    }

    // Copies take every column but the key and mark what differs.
    RavudedosMappingClass other;
    other.m_id.setValue(9);
    other.m_title.setValue("X");
    RavudedosMappingClass copy;
    // The target's key stays null, so the copy does not take over the identity of row 9. Title
    // changes from unset to "X" and is marked; path is unset on both sides and stays unmarked, so
    // the marks show real differences and not mere assignment.
    copyValuesFrom(copy, other);
    EXPECT_TRUE(copy.m_id.isNull());
    EXPECT_EQ(copy.m_title.value(), "X");
    EXPECT_TRUE(copy.m_title.isDirty());
    EXPECT_FALSE(copy.m_path.isDirty());

    // One key column or none.
    EXPECT_EQ(primaryKeyValue(row), &row.m_id);
    MetaData metaData;
    // MetaData rows are found by id and type together, so no single column is the key. Callers
    // must expect a null pointer here.
    EXPECT_EQ(primaryKeyValue(metaData), nullptr);

    // The nullable texts of a track are null exactly when empty.
    for (ValueBase* value : std::vector<ValueBase*>{&track.m_uri, &track.m_uuidOfExternalDatabase}) {
        value->setFromVariant(ValueVariant(std::string("x")));
        EXPECT_FALSE(value->isNull());
        value->setFromVariant(ValueVariant(NullValue()));
        EXPECT_TRUE(value->isNull());
        value->setFromVariant(ValueVariant(std::string()));
        EXPECT_TRUE(value->isNull()) << value->columnName();
    }

    // Keys still to insert: requested minus existing; ids grouped per database.
    EntityKeySet existing = {{1, "a"}, {2, "a"}, {3, "b"}};
    // The key left out is {1, "a"}, the one in the third argument. {3, "b"} and {2, "a"} stay
    // although the set in the second argument holds them too, and the result keeps the order of
    // the first argument.
    EXPECT_EQ(remainingEntityKeys({{3, "b"}, {1, "a"}, {2, "a"}}, existing, {{1, "a"}}),
              (std::vector<EntityKey>{{3, "b"}, {2, "a"}}));
    // Ids keep their given order within a group: 5 and 6 end up together although 7 of the other
    // database stands between them.
    const auto groups = groupIdsByDatabaseUuid({{5, "a"}, {7, "b"}, {6, "a"}});
    EXPECT_EQ(groups.at("a"), (std::vector<std::int64_t>{5, 6}));

    ASSERT_EQ(
        m_connection->executeWithValues("CREATE VIEW V AS SELECT id, trackId FROM RavudedoEntities", {}), 0);
    // A view cannot be deleted from directly, so the trigger turns the delete into one on the
    // table behind it. The listType condition keeps it away from lists of another type with the
    // same ids, and the column pair supplies the comparison with the OLD row.
    EXPECT_EQ(
        ListView::createDeleteTrigger("ListTrackList", "V", "listType", 3, {{"id", "id"}}, *m_connection), 0);
    EXPECT_EQ(m_statements.back(),
              "CREATE TRIGGER IF NOT EXISTS trigger_delete_V INSTEAD OF DELETE ON V FOR EACH ROW "
              "BEGIN   DELETE FROM ListTrackList WHERE listType = 3 AND OLD.id = id; END");
}

TEST_F(CrateTablesTest, CategorySelectStatements)
{
    std::shared_ptr<StatementInterface> plain, again, dated;
    const std::string prefix = "ValueReferenceWithCategoryBase ";
    ASSERT_EQ(prepareCategorySelectStatement(Track_title, *m_connection, plain, prefix, 34), 0);
    // Id and type are both bound as parameters, so one text fits title and artist and a single
    // cached statement can serve both.
    ASSERT_EQ(prepareCategorySelectStatement(Track_artist, *m_connection, again, prefix, 34), 0);
    EXPECT_EQ(plain, again) << "the text categories share one statement";
    EXPECT_EQ(static_cast<StatementSqlite&>(*plain).sql(),
              "SELECT text FROM MetaData WHERE id = ? AND type = ?");
    // The same category under 35 gives a different statement that also selects a strftime column.
    // The number is therefore part of the cache key and also picks the form of the query.
    ASSERT_EQ(prepareCategorySelectStatement(Track_title, *m_connection, dated, prefix, 35), 0);
    EXPECT_NE(dated, plain);
    EXPECT_EQ(static_cast<StatementSqlite&>(*dated).sql().rfind("SELECT text, strftime(", 0), 0u);

    // The load states; loading never marks the value changed.
    const long long id = testsupport::insertTrackRow(*m_connection, "/a.mp3");
    // Clears the rows that may already exist for this track, so that the three states below are
    // exact: title (type 1) has a text, artist has no row, and album (type 3) has a row holding
    // NULL.
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM MetaData WHERE id = ?", {ValueVariant(id)}), 0);
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO MetaData (id, type, text) VALUES (?, 1, 'Hi'), (?, 3, NULL)",
                  {ValueVariant(id), ValueVariant(id)}),
              0);
    Track track;
    track.m_id.setValue(id);
    // The album starts with a text so that loading NULL has something to overwrite. Its change
    // mark is cleared first, otherwise the check after loading would see the mark left by this
    // assignment.
    track.m_album.setValue("kept");
    track.clearModifiedFlags();
    ASSERT_FALSE(track.m_album.isDirty());
    for (ValueBase* value : std::vector<ValueBase*>{&track.m_title, &track.m_artist, &track.m_album})
        ASSERT_EQ(value->loadReference(*m_connection), 0);
    EXPECT_EQ(track.m_title.value(), "Hi");
    EXPECT_EQ(track.m_artist.value(), "") << "no row: the empty text (which every text field counts as NULL)";
    EXPECT_TRUE(track.m_album.isNull());
    for (const ValueBase* value :
         std::vector<const ValueBase*>{&track.m_title, &track.m_artist, &track.m_album})
        EXPECT_FALSE(value->isDirty()) << value->referenceCategory().index();
    // The name in the cache key is built from the prefix, the selected column, the table and the
    // key columns. A change to any of these in the loading code would miss the entry prepared
    // above.
    EXPECT_EQ(m_connection->cachedStatement(prefix + "text MetaData id type", 34), plain)
        << "loads use the one statement";
}

namespace {

const std::string kUuid1 = "00000000-0000-0000-0000-000000000001";
const std::string kUuid2 = "00000000-0000-0000-0000-000000000002";

// Pairs each id with one uuid, keeping order and repeats; the tests rely on both, for example when
// adding {1, 2, 1}.
RavudedoEntitiesQueries::Keys keys(const std::vector<long long>& ids, const std::string& uuid = kUuid1)
{
    RavudedoEntitiesQueries::Keys result;
    for (long long id : ids)
        result.emplace_back(id, uuid);
    return result;
}

} // namespace

TEST_F(CrateTablesTest, EntityChains)
{
    const std::shared_ptr<DatabaseConnectionInterface> connection = m_connection;
    const long long crate = node("Crate", 0);
    RavudedoEntitiesQueries::Keys listed;

    // With no keys the call succeeds and writes nothing. The last argument is the entry to insert
    // before, and 0 appends at the end.
    EXPECT_EQ(RavudedoEntitiesQueries::insertTracksBefore(connection, crate, {}, 0), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RavudedoEntities"), 0);

    // Appending builds the chain in order; inserting before a row splices into it.
    ASSERT_EQ(RavudedoEntitiesQueries::insertTracksBefore(connection, crate, keys({1}), 0), 0);
    EXPECT_EQ(count("SELECT nextEntityId FROM RavudedoEntities"), 0);
    ASSERT_EQ(RavudedoEntitiesQueries::insertTracksBefore(connection, crate, keys({2, 3}), 0), 0);
    ASSERT_EQ(RavudedoEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, crate, listed), 0);
    EXPECT_EQ(listed, keys({1, 2, 3}));
    long long three = 0;
    // The place to insert is given by the id of the entry row, not by the track id, so the row
    // that holds track 3 has to be looked up first.
    ASSERT_EQ(RavudedoEntitiesQueries::SQL_SELECT_findTrackLinkId(connection, crate, {3, kUuid1}, three), 0);
    ASSERT_EQ(RavudedoEntitiesQueries::appendInheritedTracks(connection, crate, keys({9})), 0);
    // The chain is 1, 2, 3, 9 at this point. Splicing 7 and 8 before 3 means that 2 now points to
    // 7 and 8 points to 3, while the links after 3 stay as they were.
    ASSERT_EQ(RavudedoEntitiesQueries::insertTracksBefore(connection, crate, keys({7, 8}), three), 0);
    ASSERT_EQ(RavudedoEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, crate, listed), 0);
    EXPECT_EQ(listed, keys({1, 2, 7, 8, 3, 9}));
    // An inherited row starts with a count of 1, for the one child that brought it in.
    EXPECT_EQ(count("SELECT membershipReference FROM RavudedoEntities WHERE trackId = 9"), 1);

    RavudedoEntitiesQueries::Keys found;
    ASSERT_EQ(RavudedoEntitiesQueries::SQL_SELECT_existingTracks(
                  connection, crate, {{2, kUuid1}, {4, kUuid1}, {3, kUuid2}}, found),
              0);
    EXPECT_EQ(found, keys({2})) << "a track id under another uuid is another track";

    // A negative id read back is refused.
    ASSERT_EQ(
        m_connection->executeWithValues("UPDATE RavudedoEntities SET trackId = -4, nextEntityId = 0 WHERE "
                                        "trackId = 9",
                                        {}),
        0);
    EXPECT_THROW(RavudedoEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, crate, listed),
                 std::logic_error);
}

TEST_F(CrateTablesTest, BatchesOf500KeysLastBatchFirst)
{
    const std::shared_ptr<DatabaseConnectionInterface> connection = m_connection;
    RavudedoEntitiesQueries::Keys many;
    for (long long id = 1; id <= 1001; ++id)
        many.emplace_back(id, kUuid1);
    m_statements.clear();
    // No list 5 was created, and deleting entries that do not exist still returns 0. What matters
    // here is the text of the statements.
    ASSERT_EQ(RavudedoEntitiesQueries::SQL_DELETE_tracks(connection, 5, many), 0);
    // Drops entries such as those that open and close the transaction, so that the indexes below
    // refer to the deletes alone.
    m_statements.erase(std::remove_if(m_statements.begin(), m_statements.end(),
                                      [](const std::string& sql) { return sql.rfind("DELETE", 0) != 0; }),
                       m_statements.end());
    ASSERT_EQ(m_statements.size(), 3u);
    const std::string prefix =
        "DELETE FROM RavudedoEntities WHERE listId = 5 AND databaseUuid = '" + kUuid1 + "' AND trackId IN ( ";
    // 1001 keys split into 1 to 500, 501 to 1000 and the single key 1001. They are sent from the
    // back, so the short batch comes first and the one starting at 1 comes last.
    EXPECT_EQ(m_statements[0], prefix + "1001  )");
    EXPECT_EQ(m_statements[1].rfind(prefix + "501  , 502 ", 0), 0u);
    EXPECT_EQ(m_statements[2].rfind(prefix + "1  , 2 ", 0), 0u);

    // Two databases: one statement each.
    m_statements.clear();
    // Track id 1 appears in two databases. An id list is valid within one uuid only, so the keys
    // cannot share a statement; the other two entries in the trace open and end the transaction.
    ASSERT_EQ(RavudedoEntitiesQueries::SQL_UPDATE_resetMembership(connection, 5, {{1, kUuid1}, {1, kUuid2}}),
              0);
    EXPECT_EQ(m_statements.size(), 4u) << "two updates inside their own transaction";
}

namespace {

// Recomputes every inherited count from the children's rows: each key a child holds is
// held by its parent, and an inherited row counts exactly the children that hold it.
void expectMembershipInvariant(DatabaseConnectionInterface& connection)
{
    // Counts entries of nodes below the top level whose track, by id and uuid together, has no
    // entry in the parent. Nodes with parent 0 are left out because nothing lies above them.
    EXPECT_EQ(
        testsupport::scalar<long long>(
            connection,
            "SELECT COUNT(*) FROM RavudedoEntities c JOIN Ravudedos n ON n.id = c.listId WHERE "
            "n.parentRavudedoId "
            "!= 0 AND NOT EXISTS (SELECT 1 FROM RavudedoEntities p WHERE p.listId = n.parentRavudedoId AND "
            "p.trackId = c.trackId AND p.databaseUuid = c.databaseUuid)",
            {}),
        0)
        << "a child's track missing in its parent";
    // Looks at inherited rows only, since a count of 0 marks a direct member whatever the children
    // hold. Direct children are counted, not deeper nodes: if C and C2 both hold a track, their
    // parent P must show 2, while the node above P shows 1.
    EXPECT_EQ(
        testsupport::scalar<long long>(
            connection,
            "SELECT COUNT(*) FROM RavudedoEntities p WHERE p.membershipReference > 0 AND "
            "p.membershipReference != (SELECT COUNT(*) FROM RavudedoEntities c JOIN Ravudedos n ON n.id = "
            "c.listId WHERE n.parentRavudedoId = p.listId AND c.trackId = p.trackId AND c.databaseUuid = "
            "p.databaseUuid)",
            {}),
        0)
        << "an inherited count that is not the number of children holding the track";
}

} // namespace

TEST_F(CrateTablesTest, MembershipFollowsTheTree)
{
    const std::shared_ptr<DatabaseConnectionInterface> connection = m_connection;
    const long long root = node("Root", 0);
    const long long parent = node("P", root);
    const long long crate = node("C", parent);
    const long long sibling = node("C2", parent);
    // Gives 0 for a direct member and the number of children holding the track for an inherited
    // one.
    const auto reference = [this](long long list, long long track) {
        return count("SELECT membershipReference FROM RavudedoEntities WHERE listId = " +
                     std::to_string(list) + " AND trackId = " + std::to_string(track));
    };
    RavudedoEntitiesQueries::Keys listed;

    // A position of {0, ""} names no track, so the new entries go to the end of the list.
    ASSERT_EQ(RavudedosDatabaseModel::addTracks(connection, parent, keys({1}), {0, ""}), 0);
    expectMembershipInvariant(*m_connection);
    // The repeated 1 must not reach P as a second row; the listing of P below is {1, 2}. Track 2
    // is new to the ancestors and goes into P and Root as inherited.
    ASSERT_EQ(RavudedosDatabaseModel::addTracks(connection, crate, keys({1, 2, 1}), {0, ""}), 0);
    expectMembershipInvariant(*m_connection);
    EXPECT_EQ(reference(crate, 1), 0);
    EXPECT_EQ(reference(parent, 1), 0) << "a direct member stays direct";
    EXPECT_EQ(reference(parent, 2), 1);
    EXPECT_EQ(reference(root, 2), 1);
    ASSERT_EQ(RavudedoEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, parent, listed), 0);
    EXPECT_EQ(listed, keys({1, 2}));

    ASSERT_EQ(RavudedosDatabaseModel::addTracks(connection, sibling, keys({2}), {0, ""}), 0);
    expectMembershipInvariant(*m_connection);
    // C and C2 both hold track 2 now, so P counts 2. Root still counts 1, because its one child P
    // held the track before.
    EXPECT_EQ(reference(parent, 2), 2);
    // Made direct where it was inherited: nothing changes above.
    ASSERT_EQ(RavudedosDatabaseModel::addTracks(connection, parent, keys({2}), {0, ""}), 0);
    EXPECT_EQ(reference(parent, 2), 0);
    EXPECT_EQ(reference(root, 2), 1);
    // The crate has no track 7, so there is no place to insert before. The call ends with Done,
    // and the count further down shows that track 5 was not appended instead.
    EXPECT_EQ(RavudedosDatabaseModel::addTracks(connection, crate, keys({5}), {7, kUuid1}), error::Done)
        << "a position the list does not hold";
    EXPECT_EQ(RavudedosDatabaseModel::addTracks(connection, 999, keys({5}), {0, ""}),
              error::ConstraintViolation)
        << "no such ravudedo";
    EXPECT_EQ(count("SELECT COUNT(*) FROM RavudedoEntities WHERE trackId = 5"), 0) << "rolled back";

    // Removing C: its rows go, P's count of 2 falls, and its predecessor's gap closes.
    ASSERT_EQ(m_connection->executeWithValues("UPDATE Ravudedos SET nextRavudedoId = ? WHERE id = ?",
                                              {ValueVariant(sibling), ValueVariant(crate)}),
              0);
    // Deep lies below C, so track 3 travels through C and P up to Root. Removing C must then undo
    // entries above it that came from a node deeper than C itself.
    const long long below = node("Deep", crate);
    ASSERT_EQ(RavudedosDatabaseModel::addTracks(connection, below, keys({3}), {0, ""}), 0);
    ASSERT_EQ(RavudedosDatabaseModel::removeList(connection, crate), 0);
    expectMembershipInvariant(*m_connection);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Ravudedos WHERE id IN (" + std::to_string(crate) + ", " +
                    std::to_string(below) + ")"),
              0)
        << "the subtree goes with its node";
    EXPECT_EQ(count("SELECT COUNT(*) FROM RavudedoEntities WHERE trackId = 3"), 0);
    EXPECT_EQ(reference(parent, 1), 0);
    // P holds track 2 directly, so removing C leaves P's entry alone and Root still has one child
    // with the track.
    EXPECT_EQ(reference(root, 2), 1);
    long long predecessor = -1;
    // C was the first child, so once it is gone no node points to C2, which is now the first.
    EXPECT_EQ(RavudedosQueries::SQL_SELECT_predecessorOf(connection, sibling, predecessor),
              error::RowNotFound);

    ASSERT_EQ(RavudedosDatabaseModel::removeList(connection, root), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RavudedoEntities"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Ravudedos"), 0);
}

TEST_F(CrateTablesTest, RemovingAChildKeepsEveryOtherTrackOfItsAncestorsInOrder)
{
    const std::shared_ptr<DatabaseConnectionInterface> connection = m_connection;
    // Each step adds tracks directly to the parent (0) or to child 1 or 2; then child 1 goes.
    struct Step
    {
        // Index into the lists array below: 0 is the parent itself, 1 and 2 are its children.
        int list;
        std::vector<long long> tracks;
    };
    // In the case "direct and shared around it" the parent collects 1 (direct), 3 (from child 2),
    // 2 (from child 1) and 4 (direct). Removing child 1 drops 2, whose count falls to 0, while the
    // count of 3 goes from 2 to 1 and it stays, leaving {1, 3, 4}. The root has the parent as its
    // only child, so it ends with the same list.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<long long> parentAfter;
        std::vector<long long> rootAfter;
    } cases[] = {
        {"the child's only own track was last", {{0, {1}}, {1, {1, 2}}}, {1}, {1}},
        {"first", {{1, {1}}, {0, {2}}, {2, {3}}}, {2, 3}, {2, 3}},
        {"middle", {{0, {1}}, {1, {2}}, {0, {3}}}, {1, 3}, {1, 3}},
        {"a run in the middle", {{0, {1}}, {1, {2, 3, 4}}, {0, {5}}}, {1, 5}, {1, 5}},
        {"shared with the other child", {{1, {1, 2}}, {2, {2, 3}}}, {2, 3}, {2, 3}},
        {"direct and shared around it", {{0, {1}}, {2, {3}}, {1, {1, 2, 3}}, {0, {4}}}, {1, 3, 4}, {1, 3, 4}},
        {"every track", {{1, {1, 2}}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nodes of the previous case have to go, because a second "Root" at the top level would
        // break the unique title constraint.
        ASSERT_EQ(m_connection->executeWithValues("DELETE FROM RavudedoEntities", {}), 0);
        ASSERT_EQ(m_connection->executeWithValues("DELETE FROM Ravudedos", {}), 0);
        const long long root = node("Root", 0);
        const long long parent = node("P", root);
        // The elements of a braced list are evaluated from left to right, so C1 is always created
        // before C2 and stands first in the sibling chain.
        const long long lists[] = {parent, node("C1", parent), node("C2", parent)};
        for (const Step& step : c.steps)
            ASSERT_EQ(
                RavudedosDatabaseModel::addTracks(connection, lists[step.list], keys(step.tracks), {0, ""}),
                0);

        ASSERT_EQ(RavudedosDatabaseModel::removeList(connection, lists[1]), 0);
        expectMembershipInvariant(*m_connection);
        for (const auto& [list, expected] :
             {std::make_pair(parent, c.parentAfter), std::make_pair(root, c.rootAfter)}) {
            RavudedoEntitiesQueries::Keys listed;
            ASSERT_EQ(
                RavudedoEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, list, listed), 0);
            EXPECT_EQ(listed, keys(expected)) << (list == root ? "root" : "parent");
            // The listing follows the next links, so a row cut off from the chain would be missing
            // there but still be in the table. Comparing the two numbers finds such a row even if
            // the listed order looks right.
            EXPECT_EQ(count("SELECT COUNT(*) FROM RavudedoEntities WHERE listId = " + std::to_string(list)),
                      static_cast<long long>(listed.size()))
                << "every row stays reachable";
        }
    }
}

TEST_F(CrateTablesTest, MovingARavudedo)
{
    const std::shared_ptr<DatabaseConnectionInterface> connection = m_connection;
    const long long a = node("A", 0);
    const long long m = node("M", 0);
    const long long b = node("B", 0);
    const long long c = node("C", 0);
    const auto order = [&](long long parent) {
        std::vector<long long> children;
        EXPECT_EQ(RavudedosDatabaseModel::orderedChildren(connection, parent, children), 0);
        return children;
    };
    using Model = RavudedosDatabaseModel;

    ASSERT_EQ(Model::reorderList(connection, m, c, Model::After), 0);
    EXPECT_EQ(order(0), (std::vector<long long>{a, b, c, m}));
    ASSERT_EQ(Model::reorderList(connection, m, a, Model::Before), 0);
    EXPECT_EQ(order(0), (std::vector<long long>{m, a, b, c}));
    ASSERT_EQ(Model::reorderList(connection, m, a, Model::Before), 0);
    EXPECT_EQ(order(0), (std::vector<long long>{m, a, b, c})) << "before its own successor: unchanged";
    // Moving a node next to itself counts as success and changes nothing. A place value outside
    // the known ones is refused with NotSupported, and the order is checked once for both calls.
    EXPECT_EQ(Model::reorderList(connection, m, m, Model::After), 0);
    EXPECT_EQ(Model::reorderList(connection, m, a, 3), error::NotSupported);
    EXPECT_EQ(order(0), (std::vector<long long>{m, a, b, c}));

    // Into another ravudedo: the tracks leave the old ancestors and reach the new ones.
    const long long x = node("X", b);
    const long long y = node("Y", b);
    // M is still at the top level, so its tracks 1 and 2 have no ancestor to reach. Track 2 in Y
    // gives B an inherited entry with a count of 1.
    ASSERT_EQ(Model::addTracks(connection, m, keys({1, 2}), {0, ""}), 0);
    ASSERT_EQ(Model::addTracks(connection, y, keys({2}), {0, ""}), 0);
    ASSERT_EQ(Model::reorderList(connection, m, b, Model::FirstChild), 0);
    expectMembershipInvariant(*m_connection);
    EXPECT_EQ(order(b), (std::vector<long long>{m, x, y}));
    EXPECT_EQ(order(0), (std::vector<long long>{a, b, c}));
    // Y and the moved M both hold track 2, so B's count has risen from 1 to 2.
    EXPECT_EQ(count("SELECT membershipReference FROM RavudedoEntities WHERE listId = " + std::to_string(b) +
                    " AND trackId = 2"),
              2);

    // The first place under its own parent, and a move after a sibling under it.
    ASSERT_EQ(Model::reorderList(connection, y, b, Model::FirstChild), 0);
    EXPECT_EQ(order(b), (std::vector<long long>{y, m, x}));

    // Refused moves leave the tree as it was.
    const long long other = node("M", c);
    // Placing a node after another puts it under that node's parent, here C, where the title "M"
    // is taken.
    EXPECT_EQ(Model::reorderList(connection, m, other, Model::After), error::TitleUsedUnderParent);
    EXPECT_EQ(order(b), (std::vector<long long>{y, m, x}));
    EXPECT_EQ(order(c), (std::vector<long long>{other}));
    EXPECT_EQ(Model::reorderList(connection, b, m, Model::FirstChild), error::MoveIntoOwnSubtree);
    // The parent of X is B itself, so this move would make B its own child. The check has to look
    // at the parent the move leads to, not just at the reference node.
    EXPECT_EQ(Model::reorderList(connection, b, x, Model::After), error::MoveIntoOwnSubtree);
    EXPECT_EQ(order(0), (std::vector<long long>{a, b, c}));
    expectMembershipInvariant(*m_connection);

    // A broken chain under the new parent: no last child.
    ASSERT_EQ(m_connection->executeWithValues("UPDATE Ravudedos SET nextRavudedoId = ? WHERE id = ?",
                                              {ValueVariant(y), ValueVariant(x)}),
              0);
    EXPECT_EQ(Model::reorderList(connection, a, b, Model::FirstChild), error::BrokenSiblingChain);
}

TEST_F(CrateTablesTest, FilteredAndSortedTracksOfACrate)
{
    const std::shared_ptr<DatabaseConnectionInterface> connection = m_connection;
    const std::string uuid = m_connection->uuid();
    struct Row
    {
        const char* title;
        double bpm;
    };
    std::vector<long long> ids;
    // The titles differ in case and the tempos have fractions, so that the tie-break in sorting
    // and the rounding in filtering both show in the results.
    for (const Row& row : {Row{"beta", 120.2}, Row{"Alpha", 127.6}, Row{"alpha", 140.0}}) {
        const long long id =
            testsupport::insertTrackRow(*m_connection, std::string("/") + row.title + ".mp3");
        ASSERT_EQ(m_connection->executeWithValues("UPDATE Track SET bpmAnalyzed = ? WHERE id = ?",
                                                  {ValueVariant(row.bpm), ValueVariant(id)}),
                  0);
        // The track may already have a title row, which a plain insert would clash with; REPLACE
        // puts the test's title in its place.
        ASSERT_EQ(m_connection->executeWithValues(
                      "INSERT OR REPLACE INTO MetaData (id, type, text) VALUES (?, 1, ?)",
                      {ValueVariant(id), ValueVariant(std::string(row.title))}),
                  0);
        ids.push_back(id);
    }
    const long long crate = node("Crate", 0);
    // The entries carry the uuid of this database, so their ids refer to the Track rows inserted
    // above.
    ASSERT_EQ(RavudedoEntitiesQueries::insertTracksBefore(
                  connection, crate, {{ids[0], uuid}, {ids[1], uuid}, {ids[2], uuid}}, 0),
              0);
    // Each call fills a new collection, so no filter or entry carries over from the one before.
    // Filters are set on the collection ahead of filling, while the sort order is passed to the
    // call.
    const auto fill = [&](TrackCollection::FilterValues filters, std::vector<std::pair<int, int>> sort) {
        auto collection = TrackCollection::create(m_librarian, 0x4, false);
        collection->setFilterValues(std::move(filters));
        DatabaseInterruptor interruptor;
        EXPECT_EQ(
            RavudedosDatabaseModel::fillTrackCollection(connection, crate, collection, interruptor, sort), 0);
        std::vector<std::pair<long long, int>> rows;
        // Entries carry the collection's own track ids, which are mapped back to row ids for
        // comparison. The track number is the position in the crate and stays with its track when
        // the order changes.
        for (const TrackCollectionEntry& entry : collection->entries())
            rows.emplace_back(m_database->localTrackId(entry.trackId), entry.trackNumber);
        return rows;
    };
    using Rows = std::vector<std::pair<long long, int>>;

    EXPECT_EQ(fill({}, {}), (Rows{{ids[0], 1}, {ids[1], 2}, {ids[2], 3}}));
    // A 1 beside the column sorts downwards: BETA comes before ALPHA, then the exact texts decide
    // between the equal pair, and "alpha" ranks above "Alpha" because lower-case letters have
    // higher codes.
    EXPECT_EQ(fill({}, {{TrackColumnTitle, 1}}), (Rows{{ids[0], 1}, {ids[2], 3}, {ids[1], 2}}))
        << "text sorts by its upper case first, then exactly";
    // 120.2 rounds to 120 and 127.6 to 128, the two filter values, so both tracks match; 140 does
    // not.
    EXPECT_EQ(fill({{TrackColumnBpmAnalyzed, {ValueVariant(120.0), ValueVariant(128.0)}}}, {}),
              (Rows{{ids[0], 1}, {ids[1], 2}}))
        << "the tempo filter compares rounded values";

    std::vector<ValueVariant> values;
    const std::string text = RavudedosDatabaseModel::filteredTracksStatement(
        {}, {{TrackColumnTitle, 0}, {TrackColumnDrive, 1}}, values);
    // Each sort column gives two terms with the same direction, the upper-case text and then the
    // exact one; 0 means ASC and 1 means DESC. The title needs a join, and the first join gets the
    // alias j0, while the drive is sorted by the entry's own databaseUuid.
    EXPECT_NE(text.find(" ORDER BY  UPPER(j0.text)  ASC , j0.text ASC ,  UPPER(t.databaseUuid)  DESC , "
                        "t.databaseUuid DESC "),
              std::string::npos)
        << text;

    const long long empty = node("Empty", 0);
    auto collection = TrackCollection::create(m_librarian, 0x4, false);
    DatabaseInterruptor interruptor;
    // A crate without entries is a success with an empty collection, not an error such as
    // RowNotFound.
    EXPECT_EQ(RavudedosDatabaseModel::fillTrackCollection(connection, empty, collection, interruptor, {}), 0);
    EXPECT_EQ(collection->count(), 0u);
}
