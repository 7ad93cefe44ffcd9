/*
 * Runs single migration steps against small databases at an older schema and checks the rows,
 * progress values and SQL texts they leave behind. Most tests go through one fixture: it opens a
 * file holding the Information row, creates the old tables the test names, adds two tracks, and
 * then the test fills those tables by plain SQL. The step under test is called directly on the
 * fixture's connection, and its result is read back as ordered tuples that are compared whole.
 * Statement texts are looked up in the same connection's cache, so they are checked after the call
 * that uses them. Row classes and path helpers are also tested on their own, without a migration
 * around them.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"
#include "Librarian/migration/ListMigrations.h"
#include "Librarian/migration/MigrationToolkit.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/SchemaSteps.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/Information.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/frozen/Crate_1_8_1.h"
#include "Librarian/tables/frozen/List_1_9_1.h"
#include "Librarian/tables/frozen/Lists_1_7_1.h"

using namespace librarian;

namespace {

// Two bytes that replace a ';' inside a title. A plain ';' ends a path segment, so a title such as
// "A;B" could not otherwise be told from two nested lists.
const std::string kSemicolon = "\xCD\xBE";

// A main file at an older schema: the Information row and the tables the test names,
// created from the frozen row classes.
class MigrationTest : public testsupport::LibraryTest
{
protected:
    // Rows must include Track, because two tracks are inserted at the end, and the tables a row
    // class refers to belong before it: the callers list AlbumArt, then Track, then the list
    // tables.
    template <class... Rows> void openOldDatabase()
    {
        // Set before the database is made, so that the new file starts with only the Information
        // table and its row instead of the tables of the current schema.
        setSchemaSteps(0, {&Information::createTableWhenMissing, &Information::ensureInformationRow});
        // The comma fold below runs left to right, so the tables are created in exactly the order
        // of the template arguments.
        m_database = makeDatabase("old");
        m_connection = m_database->connection();
        (createTableWhenMissing<Rows>(*m_connection), ...);
        // Both ids are kept because SQLite assigns them; the tests refer to the tracks through
        // these members and not through fixed numbers.
        m_track1 = testsupport::insertTrackRow(*m_connection, "/1.mp3");
        m_track2 = testsupport::insertTrackRow(*m_connection, "/2.mp3");
    }

    // Values fill the '?' marks in order. A failed ASSERT leaves only this helper, not the calling
    // test, which goes on with the row missing; the SQL is printed to show which statement it was.
    void run(const std::string& sql, const std::vector<ValueVariant>& values = {})
    {
        ASSERT_EQ(m_connection->executeWithValues(sql, values), 0) << sql;
    }

    // (id, type, title, path) of every list, ordered.
    std::vector<std::tuple<long long, int, std::string, std::string>> lists()
    {
        // The checks in this function are EXPECT and not ASSERT because a fatal gtest assertion
        // needs a function that returns void. The null test in the loop covers the case where no
        // statement was made, and the caller then gets an empty vector.
        std::shared_ptr<StatementInterface> statement;
        // Ids repeat between types, so type and id together fix the order. Expected vectors must
        // be written by type first: playlists 5 and 6 come before history list 1.
        EXPECT_EQ(m_connection->createStatement("SELECT id, type, title, path FROM List ORDER BY type, id",
                                                statement),
                  0);
        std::vector<std::tuple<long long, int, std::string, std::string>> rows;
        // Zero means that a row is ready; any other result ends the reading.
        while (statement && statement->executeForNextResult() == 0) {
            long long id = 0;
            int type = 0;
            std::string title, path;
            statement->readInt64(0, id);
            statement->readInt(1, type);
            statement->readString(2, title);
            statement->readString(3, path);
            rows.emplace_back(id, type, title, path);
        }
        return rows;
    }

    // (listId, listType, trackId, trackNumber) of every entry, ordered.
    std::vector<std::tuple<long long, int, long long, int>> entries()
    {
        std::shared_ptr<StatementInterface> statement;
        // Sorted by list type, list and track, not by trackNumber, so an expected vector follows
        // the ids even where the numbers run another way.
        EXPECT_EQ(
            m_connection->createStatement("SELECT listId, listType, trackId, trackNumber FROM ListTrackList "
                                          "ORDER BY listType, listId, trackId",
                                          statement),
            0);
        std::vector<std::tuple<long long, int, long long, int>> rows;
        while (statement && statement->executeForNextResult() == 0) {
            long long list = 0, track = 0;
            int type = 0, number = 0;
            statement->readInt64(0, list);
            statement->readInt(1, type);
            statement->readInt64(2, track);
            statement->readInt(3, number);
            rows.emplace_back(list, type, track, number);
        }
        return rows;
    }

    // Returns the text of the read statement cached under the key, or an empty string when the
    // cache gives none, so a missing statement shows up as a failed comparison and not as a crash.
    // Slot 2 is used for reads throughout these tests, slot 0 for inserts and slot 23 for the
    // existence query.
    std::string sqlOf(const std::string& key)
    {
        const auto statement = m_connection->cachedStatement(key, 2);
        // The cast is unchecked and relies on the connection handing out SQLite statements.
        return statement ? static_cast<StatementSqlite&>(*statement).sql() : std::string();
    }

    // Declared before the connection taken from it, so the fixture releases its hold on the
    // connection first.
    std::shared_ptr<Database> m_database;
    std::shared_ptr<UniqueDatabaseConnection> m_connection;
    long long m_track1 = 0;
    long long m_track2 = 0;
};

} // namespace

TEST_F(MigrationTest, ListsOf171BecomeListsAndEntries)
{
    openOldDatabase<AlbumArt, Track, Playlist_1_7_1, Historylist_1_7_1, Preparelist_1_7_1,
                    PlaylistTrackList_1_7_1, HistorylistTrackList_1_7_1, PreparelistTrackList_1_7_1,
                    List_1_9_1, ListTrackList>();
    // One title contains ';' to exercise the escaping, the other is plain for comparison.
    run("INSERT INTO Playlist (id, title) VALUES (5, 'A;B'), (6, 'Plain')");
    // Id 5 is also a playlist. Both must survive in the one List table, which works because rows
    // there are told apart by id and type together.
    run("INSERT INTO Preparelist (id, title) VALUES (5, 'Prep')");
    // An empty title is still a list; its path becomes a lone ";".
    run("INSERT INTO Historylist (id, title) VALUES (1, '')");
    // Each track is passed twice, once as trackId and once as trackIdInOriginDatabase.
    run("INSERT INTO PlaylistTrackList VALUES (5, ?, ?, 'u', 3), (6, ?, ?, 'u', 1)",
        {m_track1, m_track1, m_track2, m_track2});
    run("INSERT INTO PreparelistTrackList VALUES (5, ?, ?, 'u', 7)", {m_track2, m_track2});
    // The last column here is a date, not a position, so it must not end up as a track number.
    run("INSERT INTO HistorylistTrackList VALUES (1, ?, ?, 'u', 1600000000)", {m_track1, m_track1});

    DatabaseMigrationManagerSqlite manager;
    std::vector<float> progress;
    manager.setProgressListener([&progress](float done) { progress.push_back(done); });
    ASSERT_EQ(DatabaseMigration1_7_1_to_1_8_0::convertLists(*m_connection, manager), 0);

    using ListRow = std::tuple<long long, int, std::string, std::string>;
    // Types are 1 for playlists, 2 for history and 3 for prepare lists. The path is the escaped
    // title plus a closing ";", and the stored title is escaped as well.
    EXPECT_EQ(lists(), (std::vector<ListRow>{{5, 1, "A" + kSemicolon + "B", "A" + kSemicolon + "B;"},
                                             {6, 1, "Plain", "Plain;"},
                                             {1, 2, "", ";"},
                                             {5, 3, "Prep", "Prep;"}}));
    using EntryRow = std::tuple<long long, int, long long, int>;
    // Positions 3, 1 and 7 are carried over as they were, while the history entry gets 0 in place
    // of its date 1600000000.
    EXPECT_EQ(entries(),
              (std::vector<EntryRow>{
                  {5, 1, m_track1, 3}, {6, 1, m_track2, 1}, {1, 2, m_track1, 0}, {5, 3, m_track2, 7}}));
    // Three kinds of list with two tables each make six reports, each worth 1/24 of the whole
    // migration: the first is 1/24 and the last 6/24 = 0.25. The size is asserted fatally because
    // front() and back() need a filled vector.
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_FLOAT_EQ(progress.back(), 0.25f);
    EXPECT_FLOAT_EQ(progress.front(), 1.0f / 24.0f);

    // The reads of the old tables, each under a key of its own.
    EXPECT_EQ(sqlOf("Playlist0"), "SELECT t.id, t.title FROM Playlist as t ");
    EXPECT_EQ(sqlOf("Preparelist0"), "SELECT t.id, t.title FROM Preparelist as t ");
    EXPECT_EQ(sqlOf("Historylist0"), "SELECT t.id, t.title FROM Historylist as t ");
    EXPECT_EQ(sqlOf("PlaylistTrackList0"), "SELECT t.playlistId, t.trackId, t.trackIdInOriginDatabase, "
                                           "t.databaseUuid, t.trackNumber FROM PlaylistTrackList as t ");
    EXPECT_EQ(sqlOf("HistorylistTrackList0"), "SELECT t.historylistId, t.trackId, t.trackIdInOriginDatabase, "
                                              "t.databaseUuid, t.date FROM HistorylistTrackList as t ");
    // This read has its own key and text: no trailing 0 in the key and no table alias. It is
    // expected as it stands, unlike the five reads above.
    EXPECT_EQ(sqlOf("PreparelistTrackList"),
              "SELECT playlistId, trackId, trackIdInOriginDatabase, databaseUuid, "
              "trackNumber FROM PreparelistTrackList");

    // A second read of a table prepares nothing and returns the same rows.
    const auto cached = m_connection->cachedStatement("Playlist0", 2);
    std::vector<std::shared_ptr<Playlist_1_7_1>> playlists;
    ASSERT_EQ(Playlist_1_7_1::selectRows(*m_connection, {}, playlists), 0);
    EXPECT_EQ(playlists.size(), 2u);
    EXPECT_EQ(playlists[0]->m_title.value(), "A;B") << "escaping belongs to the conversion";
    EXPECT_EQ(m_connection->cachedStatement("Playlist0", 2), cached);
    std::vector<std::shared_ptr<HistorylistTrackList_1_7_1>> history;
    ASSERT_EQ(HistorylistTrackList_1_7_1::selectRows(*m_connection, {}, history), 0);
    // The old row class still delivers the date, even though the conversion did not carry it into
    // the list entry.
    EXPECT_EQ(history.at(0)->m_date.value(), 1600000000);
}

TEST_F(MigrationTest, ConversionStopsAtTheFirstFailure)
{
    // Preparelist is left out on purpose, so that the read of that table fails halfway through the
    // conversion.
    openOldDatabase<AlbumArt, Track, Playlist_1_7_1, Historylist_1_7_1, PlaylistTrackList_1_7_1,
                    HistorylistTrackList_1_7_1, PreparelistTrackList_1_7_1, List_1_9_1, ListTrackList>();
    run("INSERT INTO Playlist (id, title) VALUES (5, 'A')");
    run("INSERT INTO Historylist (id, title) VALUES (1, 'H')");
    run("INSERT INTO PlaylistTrackList VALUES (5, ?, ?, 'u', 1)", {m_track1, m_track1});

    DatabaseMigrationManagerSqlite manager;
    EXPECT_NE(DatabaseMigration1_7_1_to_1_8_0::convertLists(*m_connection, manager), 0)
        << "no Preparelist table";
    using ListRow = std::tuple<long long, int, std::string, std::string>;
    // The finished playlist work stays in place after the failure. History list 'H' exists but was
    // not converted, which shows that prepare lists are handled before history lists.
    EXPECT_EQ(lists(), (std::vector<ListRow>{{5, 1, "A", "A;"}})) << "history lists untouched";
    EXPECT_EQ(entries().size(), 1u);
    // Two steps were reported before the failure, the playlists and their entries.
    EXPECT_FLOAT_EQ(manager.progressDone(), 2.0f / 24.0f);
    EXPECT_EQ(testsupport::scalar<long long>(*m_connection, "SELECT COUNT(*) FROM Historylist"), 1)
        << "old tables stay";

    // An empty database converts to nothing in six steps.
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM PlaylistTrackList", {}), 0);
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM Playlist", {}), 0);
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM Historylist", {}), 0);
    ASSERT_EQ(
        m_connection->executeWithValues("CREATE TABLE Preparelist (id INTEGER PRIMARY KEY, title TEXT)", {}),
        0);
    // A fresh manager, so that the two steps of the failed run are not counted again.
    DatabaseMigrationManagerSqlite empty;
    int steps = 0;
    empty.setProgressListener([&steps](float) { ++steps; });
    EXPECT_EQ(DatabaseMigration1_7_1_to_1_8_0::convertLists(*m_connection, empty), 0);
    // A step is reported even when its table is empty.
    EXPECT_EQ(steps, 6);
}

TEST(ListTitles, EscapingAndRenaming)
{
    EXPECT_EQ(replaceAll("A;B;"), "A" + kSemicolon + "B" + kSemicolon);
    EXPECT_EQ(replaceAll("plain"), "plain");

    // Only the last segment follows the title; the parents in front of it stay, so "A;Old;"
    // becomes "A;New;".
    List_1_9_1 list;
    list.m_path.setValue("Old;");
    EXPECT_EQ(list.setTitle("New"), 0);
    EXPECT_EQ(list.m_path.value(), "New;");
    list.m_path.setValue("A;Old;");
    EXPECT_EQ(list.setTitle("New"), 0);
    EXPECT_EQ(list.m_path.value(), "A;New;");
    // Without the closing ';' the path is malformed. The call must refuse before it changes
    // anything: path and title both keep their values, the title being "New" from the call before.
    list.m_path.setValue("A;Old");
    EXPECT_EQ(list.setTitle("X"), error::InvalidListPath);
    EXPECT_EQ(list.m_path.value(), "A;Old");
    EXPECT_EQ(list.m_title.value(), "New");

    // Each ';' closes a segment, so the trailing one adds no empty element, but "A;;" holds a
    // second segment that is empty.
    EXPECT_EQ(ListPath::split("A;B;"), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(ListPath::split("").empty());
    EXPECT_EQ(ListPath::split("A;;"), (std::vector<std::string>{"A", ""}));
    // A raw ';' inside a segment would split differently when read back, so titles have to be
    // escaped before they are joined.
    EXPECT_THROW(ListPath::join({"A;B"}), exception);
    EXPECT_EQ(ListPath::join({}), "");
}

TEST_F(MigrationTest, CrateEntriesBecomeListEntries)
{
    openOldDatabase<AlbumArt, Track, Crate_1_8_1, CrateTrackList_1_8_1, List_1_9_1, ListTrackList>();
    run("INSERT INTO Crate (id, title, path) VALUES (10, 'C', 'C;'), (11, 'D', 'D;')");
    // The lists with type 4 and the ids of the crates are put in by hand, since the step under
    // test copies only the entries.
    run("INSERT INTO List (id, type, title, path) VALUES (10, 4, 'C', 'C;'), (11, 4, 'D', 'D;')");
    run("INSERT INTO CrateTrackList VALUES (10, ?), (10, ?), (11, ?)", {m_track1, m_track2, m_track1});

    ASSERT_EQ(DatabaseMigration1_8_1_to_1_9_0::copyCrateTrackList(*m_connection), 0);
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 3u);
    // Only list and type are checked for this way of copying; the track numbers are checked for
    // the row-by-row way below.
    for (const auto& [list, type, track, number] : rows) {
        EXPECT_EQ(type, 4);
        EXPECT_TRUE(list == 10 || list == 11);
    }
    // Crate entries carry no origin, so each copy must name its own track id and the uuid of this
    // very database.
    EXPECT_EQ(testsupport::scalar<long long>(
                  *m_connection,
                  "SELECT COUNT(*) FROM ListTrackList WHERE trackIdInOriginDatabase = trackId AND "
                  "databaseUuid = (SELECT uuid FROM Information)"),
              3);

    // The row-by-row way numbers the entries in read order over all crates.
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM ListTrackList", {}), 0);
    ASSERT_EQ(DatabaseMigration1_8_1_to_1_9_0::copyCrateTrackListByRows(*m_connection), 0);
    using EntryRow = std::tuple<long long, int, long long, int>;
    // The counter does not restart with each crate: the only track of crate 11 gets 3, after 1 and
    // 2 in crate 10.
    EXPECT_EQ(entries(),
              (std::vector<EntryRow>{{10, 4, m_track1, 1}, {10, 4, m_track2, 2}, {11, 4, m_track1, 3}}));
    EXPECT_EQ(sqlOf("CrateTrackList0"), "SELECT t.crateId, t.trackId FROM CrateTrackList as t ");
}

TEST_F(MigrationTest, ListViewInsertTriggersOf1100)
{
    // No older schema is set here, so the file has the current tables and views.
    auto database = makeDatabase("usb");
    auto connection = database->connection();
    ASSERT_EQ(DatabaseMigration1_9_2_to_1_10_0::createListViewInsertTriggers(*connection), 0);
    // The second call must succeed too and leave no extra triggers, which the count of five below
    // confirms.
    ASSERT_EQ(DatabaseMigration1_9_2_to_1_10_0::createListViewInsertTriggers(*connection), 0);
    EXPECT_EQ(testsupport::scalar<long long>(*connection,
                                             "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                             "AND name LIKE 'trigger_insert_%' AND tbl_name IN ('List', "
                                             "'Playlist', 'Historylist', 'Preparelist', 'Crate')"),
              5)
        << "four view triggers beside the ordering trigger of a new file";
    const std::string playlistTrigger = testsupport::scalar<std::string>(
        *connection, "SELECT sql FROM sqlite_master WHERE name = 'trigger_insert_Playlist'");
    // SQLite keeps the trigger body as it was written, so even the runs of spaces are part of the
    // expected text.
    EXPECT_EQ(
        playlistTrigger,
        "CREATE TRIGGER trigger_insert_Playlist INSTEAD OF INSERT ON Playlist FOR EACH ROW BEGIN   INSERT "
        "INTO List ( id, type, title, path, isFolder, trackCount )    VALUES ( NEW.id, 1, NEW.title, "
        "NEW.title "
        "|| \";\", 0, 0 ) ;  INSERT INTO ListParentList ( listOriginId, listOriginType, listParentId, "
        "listParentType )   VALUES ( NEW.id, 1,            NEW.id, 1 ) ; END");

    // Playlist is a view and takes the insert only through its INSTEAD OF trigger, which writes
    // one List row and one parent row.
    ASSERT_EQ(connection->executeWithValues("INSERT INTO Playlist (id, title) VALUES (7, 'House')", {}), 0);
    // Joining the columns with || checks the whole row in one comparison; a NULL in any of them
    // would make the whole text NULL.
    EXPECT_EQ(testsupport::scalar<std::string>(
                  *connection,
                  "SELECT id || ',' || type || ',' || title || ',' || path || ',' || isFolder || ',' || "
                  "trackCount FROM List"),
              "7,1,House,House;,0,0");
    // A list at the top level is stored as its own parent.
    EXPECT_EQ(testsupport::scalar<std::string>(*connection,
                                               "SELECT listOriginId || ',' || listOriginType || ',' || "
                                               "listParentId || ',' || listParentType FROM ListParentList"),
              "7,1,7,1");
    ASSERT_EQ(
        connection->executeWithValues("INSERT INTO Crate (id, title, path) VALUES (8, 'C', 'A;C;')", {}), 0);
    // A crate keeps the path it was given, where a playlist gets one built from its title. The
    // crate insert adds no parent row, so the count below stays at the one from the playlist.
    EXPECT_EQ(testsupport::scalar<std::string>(*connection, "SELECT path FROM List WHERE type = 4"), "A;C;");
    EXPECT_EQ(testsupport::scalar<long long>(*connection, "SELECT COUNT(*) FROM ListParentList"), 1);
}

TEST_F(MigrationTest, OlderRowsWriteThroughTheirOwnInsertTexts)
{
    openOldDatabase<AlbumArt, Track, Playlist_1_7_1, Preparelist_1_7_1, PlaylistTrackList_1_7_1, Crate_1_8_1,
                    CrateTrackList_1_8_1, CrateParentList_1_8_1>();
    // The same lookup as sqlOf, but in the slot for inserts.
    const auto insertText = [&](const std::string& table) {
        const auto statement = m_connection->cachedStatement(table, 0);
        return statement ? static_cast<StatementSqlite&>(*statement).sql() : std::string();
    };

    Preparelist_1_7_1 prepare;
    prepare.m_title.setValue("P");
    ASSERT_EQ(prepare.insert(*m_connection), 0);
    EXPECT_EQ(prepare.m_id.value(), m_connection->lastInsertRowId()) << "an unset id takes the row id";
    Playlist_1_7_1 first, second;
    first.m_title.setValue("A");
    second.m_title.setValue("B");
    ASSERT_EQ(first.insert(*m_connection), 0);
    ASSERT_EQ(second.insert(*m_connection), 0);
    // Both rows go into an empty table, so SQLite hands out consecutive ids.
    EXPECT_EQ(second.m_id.value(), first.m_id.value() + 1);
    PlaylistTrackList_1_7_1 entry;
    entry.m_playlistId.setValue(first.m_id.value());
    entry.m_trackId.setValue(m_track1);
    entry.m_trackIdInOriginDatabase.setValue(m_track1);
    entry.m_trackNumber.setValue(1);
    ASSERT_EQ(entry.insert(*m_connection), 0);
    Crate_1_8_1 crate;
    crate.m_title.setValue("C");
    ASSERT_EQ(crate.insert(*m_connection), 0);

    // A relation stored already is a successful no-op.
    for (int i = 0; i < 2; ++i) {
        // New row objects in each pass, so the second pass offers the same ids without any state
        // left from the first.
        CrateTrackList_1_8_1 member;
        member.m_crateId.setValue(crate.m_id.value());
        member.m_trackId.setValue(m_track1);
        EXPECT_EQ(member.insert(*m_connection), 0);
        CrateParentList_1_8_1 link;
        link.m_crateOriginId.setValue(crate.m_id.value());
        link.m_crateParentId.setValue(crate.m_id.value());
        EXPECT_EQ(link.insert(*m_connection), 0);
    }
    EXPECT_EQ(testsupport::scalar<long long>(*m_connection, "SELECT COUNT(*) FROM CrateTrackList"), 1);
    EXPECT_EQ(testsupport::scalar<long long>(*m_connection, "SELECT COUNT(*) FROM CrateParentList"), 1);
    // The query behind that no-op: the relation is looked up by both ids.
    const auto exists = m_connection->cachedStatement("CrateTrackList", 23);
    ASSERT_NE(exists, nullptr);
    EXPECT_EQ(
        static_cast<StatementSqlite&>(*exists).sql(),
        "SELECT EXISTS ( SELECT 1 FROM CrateTrackList WHERE crateId =  ?  AND trackId =  ? ) AS entryExists");

    const std::pair<const char*, const char*> texts[] = {
        {"Preparelist", "INSERT INTO Preparelist ( id, title ) VALUES  ( ?, ? )"},
        {"Playlist", "INSERT INTO Playlist ( id, title ) VALUES  ( ?, ? )"},
        {"PlaylistTrackList", "INSERT INTO PlaylistTrackList ( playlistId, trackId, trackIdInOriginDatabase, "
                              "databaseUuid, trackNumber ) VALUES  ( ?, ?, ?, ?, ? )"},
        {"Crate", "INSERT INTO Crate ( id, title, path ) VALUES  ( ?, ?, ? )"},
        {"CrateTrackList", "INSERT INTO CrateTrackList ( crateId, trackId ) VALUES  ( ?, ? )"},
        {"CrateParentList", "INSERT INTO CrateParentList ( crateOriginId, crateParentId ) VALUES  ( ?, ? )"},
    };
    // Checked last, when each class in the table has inserted at least once and its statement has
    // been used.
    for (const auto& [table, text] : texts)
        EXPECT_EQ(insertText(table), text) << table;
}
