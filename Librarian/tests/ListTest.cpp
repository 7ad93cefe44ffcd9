/*
 * Exercises how lists are stored, filled, ordered, searched and announced, from single values
 * without a database up to crates spread over several drives. ListDatabaseTest adds a listener,
 * ListEvents, to the drive fixture, with helpers that store tracks and lists and read entries back
 * with plain SQL, so that what a List method reports is compared with the rows it left. Tests
 * write through List, through raw statements or through both; a raw write does not update the
 * objects already in memory. The last two tests put List_1_9_1 through the same ListTrackList
 * table.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/pool/CrateTracks.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/ListView.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/frozen/List_1_9_1.h"

#include <set>
#include <sstream>
#include <tuple>

using namespace librarian;

namespace {

// Records the list notifications of one Librarian.
class ListEvents : public vey::Notifier::Observer
{
public:
    // Subscribes on construction, so only what happens after the fixture's SetUp is recorded. Each
    // kind of event has its own vector: order is kept within a kind, but not between kinds.
    explicit ListEvents(vey::Notifier& notifier)
    {
        notifier.subscribe<ListNotification::TrackCountChanged>(this, &ListEvents::onCount);
        notifier.subscribe<ListNotification::TracksAdded>(this, &ListEvents::onAdded);
        notifier.subscribe<ListNotification::TitleChanged>(this, &ListEvents::onTitle);
    }
    ~ListEvents() override { unsubscribeAll(); }

    void onCount(const ListNotification::TrackCountChanged& n) { counts.push_back(n); }
    void onAdded(const ListNotification::TracksAdded& n)
    {
        // The ids are copied out of the pointer the notification carries, so the record stays
        // valid after the notification is gone. A notification without ids must not reach this
        // handler.
        added.push_back({n.listId, *n.trackIds, n.firstTrackNumber});
    }
    // Keeps a shared pointer, which lets a test check that the very object that was updated is
    // announced, and keeps that object alive as long as the record.
    void onTitle(const ListNotification::TitleChanged& n) { titles.push_back(n.list); }

    std::vector<ListNotification::TrackCountChanged> counts;
    std::vector<std::tuple<long long, std::vector<long long>, int>> added;
    std::vector<std::shared_ptr<List>> titles;
};

class ListDatabaseTest : public testsupport::DriveDatabaseTest
{
protected:
    void SetUp() override
    {
        DriveDatabaseTest::SetUp();
        // The listener needs the Librarian's notifier, which is only usable when the base SetUp
        // ran through.
        if (HasFatalFailure())
            return;
        m_events = std::make_unique<ListEvents>(*m_librarian->notifier());
    }

    void TearDown() override
    {
        // The listener unsubscribes in its destructor, so it has to go while the base fixture
        // still holds the Librarian and its notifier.
        m_events.reset();
        DriveDatabaseTest::TearDown();
    }

    // Uses the name both as file name and as title, so tests that sort or search by title control
    // the result through the name. The connection decides which database stores the row; the path
    // is under usb1 whichever one is given. A failed store is reported, but the track is still
    // returned.
    std::shared_ptr<Track> storedTrack(const std::string& name, DatabaseConnectionInterface& connection)
    {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(media("usb1/Music/" + name));
        track->m_title.setValue(name);
        EXPECT_EQ(track->store(false, connection), 0);
        return track;
    }
    // Numbers the names from a counter that runs on over the whole test, so two calls cannot give
    // the same path: storedTracks(2) and then storedTracks(3) store t0, t1 and then t2, t3, t4.
    std::vector<std::shared_ptr<Track>> storedTracks(int n, const std::string& prefix = "t")
    {
        std::vector<std::shared_ptr<Track>> tracks;
        for (int i = 0; i < n; ++i)
            tracks.push_back(storedTrack(prefix + std::to_string(m_trackCounter++) + ".mp3", *m_connection));
        return tracks;
    }

    // Sets only title and type. The insert chooses the id and derives the path from the title, so
    // the result is a list at the top level.
    std::shared_ptr<List> newList(const std::string& title, int type)
    {
        auto list = std::make_shared<List>();
        list->m_title.setValue(title);
        list->m_type.setValue(type);
        EXPECT_EQ(list->insert(*m_connection), 0);
        return list;
    }

    // A playlist written through the list layout of schema 1.9.1.
    void olderPlaylist(List_1_9_1& list, long long id, const std::string& title)
    {
        // Unlike newList, the caller gives the id here. It has to be free among the playlists of
        // the test.
        list.m_id.setValue(id);
        list.m_type.setValue(EListType::Playlist);
        list.m_title.setValue(title);
        EXPECT_EQ(list.insert(*m_connection), 0);
    }

    // (local track id, number) of the list's entries in number order.
    template <class AnyList> std::vector<std::pair<long long, int>> entries(const AnyList& list)
    {
        std::shared_ptr<StatementInterface> statement;
        // Asks for id and type together because lists of different types may share an id. Entries
        // can also share a number, after an add without shift for example, and the entry id then
        // keeps their order fixed.
        EXPECT_EQ(
            m_connection->createStatement("SELECT trackId, trackNumber FROM ListTrackList WHERE listId = ? "
                                          "AND listType = ? ORDER BY trackNumber, id",
                                          statement),
            0);
        statement->bindValues({list.m_id.value(), list.m_type.value()});
        std::vector<std::pair<long long, int>> rows;
        // The loop ends at the first code other than 0, so an error while reading looks like the
        // end of the rows and shows up as missing entries in the comparison.
        while (statement->executeForNextResult() == 0) {
            long long id = 0;
            int number = 0;
            statement->readInt64(0, id);
            statement->readInt(1, number);
            rows.emplace_back(id, number);
        }
        return rows;
    }

    // The stored count, the rows and the object agree.
    void expectCountAgrees(List& list, const std::string& step)
    {
        // Compares three sources: the rows counted now, the trackCount column that the triggers
        // maintain, and countTracks. The object's own m_trackCount is not among them, so a test
        // that relies on it must set it.
        const long long rows = count("SELECT COUNT(*) FROM ListTrackList WHERE listId = ? AND listType = ?",
                                     {list.m_id.value(), list.m_type.value()});
        EXPECT_EQ(count("SELECT trackCount FROM List WHERE id = ? AND type = ?",
                        {list.m_id.value(), list.m_type.value()}),
                  rows)
            << step;
        EXPECT_EQ(list.countTracks(), rows) << step;
    }

    std::unique_ptr<ListEvents> m_events;
    // Shared by all storedTracks calls of one test to keep the file names apart.
    int m_trackCounter = 0;
};

} // namespace

// Works on values alone, without a database. It pins down how a field tells null, pending key and
// changed apart, which decides what a later write sends.
TEST(ListRecord, NewListAndItsColumnValues)
{
    List list;
    EXPECT_TRUE(list.m_id.isNull() && list.m_id.isKeyPending());
    EXPECT_TRUE(list.m_type.isNull() && list.m_type.isKeyPending());
    // A key still waiting for its value counts as null, yet its variant is the number 0 and not a
    // null value.
    EXPECT_EQ(list.m_id.toVariant(), ValueVariant(0LL));
    EXPECT_TRUE(list.m_ordering.isNull());
    EXPECT_FALSE(list.m_isExplicitlyExported.isNull());
    EXPECT_EQ(list.m_isExplicitlyExported.toVariant(), ValueVariant(true));
    EXPECT_EQ(list.m_isExplicitlyExported.defaultValueText(), "1");
    EXPECT_EQ(list.universalId(), -1);
    EXPECT_EQ(list.database(), nullptr);

    // Reads never mark a value; a mismatching kind resets it, a null keeps it.
    ListTrackList entry;
    entry.m_trackNumber.setValue(5);
    entry.m_trackNumber.clearDirty();
    // The field holds an int and the variant a 64-bit number. The kinds are compared, not the size
    // of the value, so even 7 is refused, and the field falls from 5 to 0 instead of keeping its
    // old value.
    EXPECT_EQ(entry.m_trackNumber.setFromVariant(ValueVariant(7LL)), error::WrongValueKind);
    EXPECT_EQ(entry.m_trackNumber.value(), 0);
    list.m_title.setValue("Keep");
    // Title and ordering answer a null differently. The title cannot be null, so it returns an
    // error and keeps its text; the ordering can, so it takes the null and returns 0.
    EXPECT_EQ(list.m_title.setFromVariant(NullValue()), error::NullValue);
    EXPECT_EQ(list.m_title.value(), "Keep");
    list.m_ordering.setValue(4);
    EXPECT_EQ(list.m_ordering.setFromVariant(NullValue()), 0);
    EXPECT_TRUE(list.m_ordering.isNull());
    List fresh;
    fresh.m_ordering.setValue(0);
    EXPECT_TRUE(fresh.m_ordering.isDirty()) << "a null ordering set to 0 is a change";
    EXPECT_FALSE(entry.m_trackNumber.isDirty());

    // A copy takes the values and references but observes nothing.
    list.m_title.setValue("Copied");
    // The copy constructor carries the change marks along, while copyValues below transfers the
    // same title and leaves it unmarked. Swapping one for the other changes what counts as
    // unsaved.
    const List copy(list);
    EXPECT_EQ(copy.m_title.value(), "Copied");
    EXPECT_TRUE(copy.m_title.isDirty());
    List other;
    other.copyValues(list);
    EXPECT_EQ(other.m_title.value(), "Copied");
    EXPECT_FALSE(other.m_title.isDirty());
}

// Covers the text form of a list path in both directions. split is the more lenient side: it lets
// an empty title through, while join and setPath refuse titles that could not be read back the
// same way.
TEST(ListPathRules, SplitJoinAndSetPath)
{
    struct Case
    {
        const char* path;
        std::vector<std::string> components;
        bool valid;
    };
    // The semicolon ends each title instead of standing between two. So A; is one level, A;;B; has
    // an empty title in the middle, and A or A;B is refused because the last title is not ended.
    for (const Case& c :
         {Case{"", {}, true}, Case{"A;", {"A"}, true}, Case{"A;;B;", {"A", "", "B"}, true},
          Case{"Techno;Peak;", {"Techno", "Peak"}, true}, Case{"A", {}, false}, Case{"A;B", {}, false}}) {
        if (!c.valid) {
            try {
                ListPath::split(c.path);
                // Reached only when split accepts a path it should refuse; without this line a
                // missing exception would pass unnoticed.
                ADD_FAILURE() << c.path;
            } catch (const exception& failure) {
                EXPECT_EQ(failure.code(), error::InvalidListPath);
                EXPECT_STREQ(failure.what(), "List path is invalid");
            }
            continue;
        }
        EXPECT_EQ(ListPath::split(c.path), c.components) << c.path;
    }
    EXPECT_EQ(ListPath::join({}), "");
    EXPECT_THROW(ListPath::join({"A;B"}), exception);
    EXPECT_THROW(ListPath::join({"A", ""}), exception);
    // The length 3 is needed: built from the literal alone the string would stop at the NUL and
    // become the valid title B.
    EXPECT_THROW(ListPath::join({"A", std::string("B\0C", 3)}), exception) << "a NUL means nothing in a name";

    List list;
    EXPECT_EQ(list.setPath({"Techno", "Peak"}), 0);
    EXPECT_EQ(list.m_path.value(), "Techno;Peak;");
    EXPECT_EQ(list.m_title.value(), "Peak");
    // Path and title change together or not at all. The refused title leaves both as the call
    // before set them, and an empty path clears both.
    EXPECT_EQ(list.setPath({"Bad;Name"}), error::InvalidListPath);
    EXPECT_EQ(list.m_path.value(), "Techno;Peak;");
    EXPECT_EQ(list.m_title.value(), "Peak");
    EXPECT_EQ(list.setPath({}), 0);
    EXPECT_EQ(list.m_path.value(), "");
    EXPECT_EQ(list.m_title.value(), "");
}

// Another player's list path with a NUL in a name is no list path: nothing is made, neither the
// name cut at the NUL nor the levels below it at the top.
TEST_F(ListDatabaseTest, APeersListPathWithANulInANameMakesNoList)
{
    // Built by count and character, because a text literal would end at the NUL and give an empty
    // string.
    const std::string nul(1, '\0');
    // The NUL stands once as a whole first title and once inside the second. In the second path
    // even the valid level Sets must not be made, so the whole path has to be checked before the
    // first write.
    for (const std::vector<std::string>& path : {std::vector<std::string>{nul, "m"},
                                                 std::vector<std::string>{"Sets", "a" + nul + "b"}}) {
        List list;
        EXPECT_EQ(importJsonList(*m_librarian, m_database, EListType::Playlist, path, true, list),
                  error::InvalidListPath);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM List"), 0);
}

// Follows one playlist through insert, update and remove, and compares the object with its row
// after each step. The insert fills in id, path and ordering by itself, and the later steps depend
// on those values having reached the object.
TEST_F(ListDatabaseTest, RowLifecycleAndUniversalIds)
{
    // Without a database nothing is written.
    auto unbound = std::make_shared<List>();
    EXPECT_EQ(unbound->insert(), error::NoDatabaseOfType);
    EXPECT_EQ(unbound->update(), error::NoDatabaseOfType);
    EXPECT_EQ(unbound->remove(), error::NoDatabaseOfType);
    EXPECT_EQ(unbound->universalId(), -1);

    // Column types and key texts as the stored tables have them.
    const AlbumArt art;
    const ListTrackList entry;
    // The declared type depends on the kind of value a field holds: the flag becomes NUMERIC, the
    // number INTEGER and the picture BLOB. These texts and the key texts below are compared to the
    // letter, spaces included.
    EXPECT_EQ(unbound->m_isFolder.sqlTypeName(*m_connection), "NUMERIC");
    EXPECT_EQ(unbound->m_type.sqlTypeName(*m_connection), "INTEGER");
    EXPECT_EQ(art.m_albumArt.sqlTypeName(*m_connection), "BLOB");
    EXPECT_EQ(entry.m_trackId.constraintText(),
              "FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE");
    EXPECT_EQ(foreignKeyActionText(ForeignKeyAction::None, ForeignKeyAction::None), "");
    EXPECT_EQ(foreignKeyActionText(ForeignKeyAction::Cascade, ForeignKeyAction::None), " ON DELETE CASCADE");
    EXPECT_EQ(foreignKeyActionText(ForeignKeyAction::Restrict, ForeignKeyAction::SetNull),
              " ON DELETE RESTRICT ON UPDATE SET NULL");

    // Stores a playlist with id 3 and a crate with id 5. The next playlist gets 6, not 4, so a new
    // id is free in every type.
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO List (id, type, title, path) VALUES (3, 1, 'P', 'P;'), (5, 4, 'C', 'C;')", {}),
              0);
    auto house = newList("House", EListType::Playlist);
    EXPECT_EQ(house->m_id.value(), 6) << "one above every stored id of all types";
    EXPECT_EQ(house->m_path.value(), "House;");
    EXPECT_EQ(house->database(), m_database);
    EXPECT_FALSE(house->m_path.isDirty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE id = 6 AND type = 1 AND path = 'House;'"), 1);

    // Universal ids: stable per (id, type), different across types.
    auto crate = std::make_shared<List>();
    crate->m_id.setValue(5);
    crate->m_type.setValue(4);
    crate->setDatabase(m_database);
    // The copy keeps id 5 and the database and differs from the crate only in its type. The
    // universal id must still differ, or a notification by id could reach the wrong list.
    auto playlist = std::make_shared<List>(*crate);
    playlist->m_type.setValue(1);
    EXPECT_NE(crate->universalId(), playlist->universalId());
    EXPECT_EQ(crate->universalId(), crate->universalId());
    EXPECT_NE(crate->universalId(), -1);

    // The place the trigger gave the new list is read back, so an update right after keeps it.
    const long long placed = count("SELECT ordering FROM List WHERE id = 6 AND type = 1");
    EXPECT_GT(placed, 0);
    EXPECT_EQ(house->m_ordering.toVariant(), ValueVariant(int(placed)));
    EXPECT_FALSE(house->m_ordering.isDirty());

    // update writes every column and always announces.
    house->m_title.setValue("Deep");
    // An empty path makes update derive it from the title again, which is why the row ends with
    // Deep; and not with House;.
    house->m_path.setValue("");
    ASSERT_EQ(house->update(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE id = 6 AND title = 'Deep' AND path = 'Deep;'"), 1);
    EXPECT_EQ(count("SELECT ordering FROM List WHERE id = 6 AND type = 1"), placed);
    // Nothing has changed since the update before, yet a second announcement follows. Listeners
    // must therefore not take an announcement as proof of a new title.
    ASSERT_EQ(house->update(), 0);
    ASSERT_EQ(m_events->titles.size(), 2u);
    EXPECT_EQ(m_events->titles[1], house);

    // remove takes the entries with the row.
    auto tracks = storedTracks(2);
    // These entries exist only to be removed with the list: the count goes from 2 to 0 although
    // the test never deletes an entry itself.
    ASSERT_EQ(house->addTracks(tracks, -1, false, false), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 2);
    ASSERT_EQ(house->remove(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE id = 6"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 0);
}

// Writes with raw SQL only, so that each effect seen here comes from the triggers in the file and
// not from the List class. Other programs that write the file get the same count and ordering.
TEST_F(ListDatabaseTest, TriggersKeepCountAndOrdering)
{
    ASSERT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
                    "('trigger_track_added_to_ListTrackList', 'trigger_track_removed_from_ListTrackList', "
                    "'trigger_after_insert_List', 'trigger_insert_order_update_List')"),
              4);
    ASSERT_EQ(ListView::createListViewTriggers(*m_connection), 0) << "a second run changes nothing";

    ASSERT_EQ(m_connection->executeWithValues("INSERT INTO List (id, type, title) VALUES (1, 1, 'A')", {}),
              0);
    EXPECT_EQ(count("SELECT ordering FROM List WHERE id = 1"), 1) << "the first list";
    // The given orderings 3 and 9 are kept. The track count 5 is kept too, even though no entries
    // exist, while the null count becomes 0.
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO List (id, type, title, ordering, trackCount) VALUES (3, 4, 'B', 3, 5), (9, 2, "
                  "'C', 9, NULL)",
                  {}),
              0);
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO List (id, type, title) VALUES (7, 1, 'D'), (7, 4, 'E')", {}),
              0);
    // The next place is one above the highest ordering of all types: the history list holds 9, so
    // this playlist gets 10, although the highest playlist before it stood at 1.
    EXPECT_EQ(count("SELECT ordering FROM List WHERE id = 7 AND type = 1"), 10);
    EXPECT_EQ(count("SELECT trackCount FROM List WHERE id = 3"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE id = 9 AND trackCount = 0"), 1);

    auto tracks = storedTracks(3);
    // The entries go to list 7 of type 4. Playlist 7 has the same id and must stay at 0, which
    // shows that the counting trigger compares the type as well.
    for (const auto& track : tracks) {
        ASSERT_EQ(m_connection->executeWithValues(
                      "INSERT INTO ListTrackList (listId, listType, trackId) VALUES (7, 4, ?)",
                      {track->m_id.value()}),
                  0);
    }
    // The first entry written into the empty table has id 1. Three entries less this one leave the
    // stored count at 2.
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM ListTrackList WHERE id = 1", {}), 0);
    EXPECT_EQ(count("SELECT trackCount FROM List WHERE id = 7 AND type = 4"), 2);
    EXPECT_EQ(count("SELECT trackCount FROM List WHERE id = 7 AND type = 1"), 0);

    // Counting a list whose id another type shares counts on both columns.
    for (const auto& [type, expected] : std::vector<std::pair<int, int>>{{1, 0}, {4, 2}}) {
        // Loads both lists that share id 7 and counts each through its object: the playlist has no
        // entries, the crate has the remaining two.
        auto shared = List::createForDatabase(type, m_database);
        ASSERT_EQ(List::loadByIdAndType(7, type, *m_connection, *shared), 0);
        EXPECT_EQ(shared->countTracks(), expected) << type;
    }
}

// A new library keeps the per-kind track tables and the crate tree of older files as views
// that read and write the current tables, so that older readers and writers go on working.
TEST_F(ListDatabaseTest, TheOlderListTablesAreWritableViews)
{
    // Runs one statement without bound values and gives back its code, so the cases below can hold
    // complete SQL texts.
    const auto run = [&](const std::string& sql) { return m_connection->executeWithValues(sql, {}); };
    ASSERT_EQ(
        count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view' AND name IN ('PlaylistTrackList', "
              "'HistorylistTrackList', 'PreparelistTrackList', 'CrateTrackList', 'CrateParentList', "
              "'CrateHierarchy')"),
        6);
    // A second run finds everything there.
    ASSERT_EQ(ListView::createTrackListViews(*m_connection, true), 0);
    // Each of these calls has to find its triggers in place and return 0. The total below would be
    // higher if a second run added any.
    ASSERT_EQ(ListView::createTrackListViewTriggers(*m_connection, true), 0);
    ASSERT_EQ(ListView::createCrateHierarchyTriggers(*m_connection), 0);
    ASSERT_EQ(ListView::createCrateParentListTriggers(*m_connection), 0);
    // Three triggers for each of the playlist, history and prepare views and two for each of the
    // three crate views: 9 + 6 = 15.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN "
                    "('PlaylistTrackList', 'HistorylistTrackList', 'PreparelistTrackList', 'CrateTrackList', "
                    "'CrateParentList', 'CrateHierarchy')"),
              3 * 3 + 2 + 2 + 2);

    // Id 1 is used by a playlist and by a history list on purpose. A view that looked at the id
    // alone would read or change entries of the wrong one.
    ASSERT_EQ(run("INSERT INTO List (id, type, title, path, isFolder) VALUES (1, 1, 'Set', 'Set;', 0), "
                  "(2, 1, 'Folder', 'Folder;', 1), (1, 2, 'Tonight', 'Tonight;', 0), (5, 4, 'House', "
                  "'House;', 0), (6, 4, 'Deep', 'House;Deep;', 0)"),
              0);
    const auto tracks = storedTracks(2);
    const long long first = tracks[0]->m_id.value();
    const long long second = tracks[1]->m_id.value();
    const std::string a = std::to_string(first);
    const std::string b = std::to_string(second);

    // Entries go only into an existing list of the view's kind that is not a folder.
    struct Insert
    {
        const char* what;
        std::string sql;
        long long entries; // of list 1 of type 1 afterwards
    };
    // Only the first case names a list that fits. The others name a folder, an id that is not
    // stored, and a crate through the view of another kind, so the count of playlist 1 stays at 1
    // in each of them.
    const Insert inserts[] = {
        {"into a playlist",
         "INSERT INTO PlaylistTrackList (playlistId, trackId, trackIdInOriginDatabase, databaseUuid, "
         "trackNumber) "
         "VALUES (1, " +
             a + ", 0, 'u', 1)",
         1},
        {"into a folder",
         "INSERT INTO PlaylistTrackList (playlistId, trackId, trackNumber) VALUES (2, " + a + ", 1)", 1},
        {"into no list",
         "INSERT INTO PlaylistTrackList (playlistId, trackId, trackNumber) VALUES (9, " + a + ", 1)", 1},
        {"into a list of another kind",
         "INSERT INTO PreparelistTrackList (playlistId, trackId, trackNumber) "
         "VALUES (5, " +
             a + ", 1)",
         1},
    };
    for (const Insert& insert : inserts) {
        SCOPED_TRACE(insert.what);
        // A refused insert returns 0 as well. The trigger leaves the row out without raising an
        // error, so a writer learns nothing from the code and only the table shows the difference.
        EXPECT_EQ(run(insert.sql), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList WHERE listId = 1 AND listType = 1"),
                  insert.entries);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 1) << "only the playlist took an entry";

    // The history keeps no number and shows its date as 0; crates store zeros for what they lack.
    ASSERT_EQ(run("INSERT INTO HistorylistTrackList (historylistId, trackId, trackIdInOriginDatabase, "
                  "databaseUuid, date) VALUES (1, " +
                  b + ", 0, 'u', 1234)"),
              0);
    // The number is stored as 0 because the history view has none to pass on. The date given in
    // the insert is not kept either and reads back as 0.
    EXPECT_EQ(count("SELECT trackNumber FROM ListTrackList WHERE listType = 2"), 0);
    EXPECT_EQ(count("SELECT date FROM HistorylistTrackList WHERE historylistId = 1"), 0);
    // This view takes just a crate and a track. The columns of the shared table that it lacks are
    // filled with 0, the database id among them.
    ASSERT_EQ(run("INSERT INTO CrateTrackList (crateId, trackId) VALUES (5, " + b + ")"), 0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM ListTrackList WHERE listId = 5 AND listType = 4 AND trackNumber = 0 "
              "AND trackIdInOriginDatabase = 0 AND databaseUuid = 0"),
        1);
    EXPECT_EQ(count("SELECT trackId FROM CrateTrackList WHERE crateId = 5"), second);

    // Updates and deletes through a view touch only entries of its kind.
    ASSERT_EQ(run("UPDATE PlaylistTrackList SET trackId = " + b + " WHERE playlistId = 1"), 0);
    EXPECT_EQ(count("SELECT trackId FROM ListTrackList WHERE listId = 1 AND listType = 1"), second);
    EXPECT_EQ(count("SELECT trackId FROM ListTrackList WHERE listId = 1 AND listType = 2"), second);
    // The history list and the playlist share id 1, so this delete must also compare the type:
    // exactly one of the two entries may go.
    ASSERT_EQ(run("DELETE FROM HistorylistTrackList WHERE historylistId = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList WHERE listId = 1"), 1)
        << "the playlist keeps its entry";
    // An entry whose list is gone shows in no view.
    ASSERT_EQ(run("DELETE FROM List WHERE id = 1 AND type = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PlaylistTrackList"), 0);

    // The crate tree: a child crate under its parent, written and removed through the views.
    ASSERT_EQ(run("INSERT INTO CrateParentList (crateOriginId, crateParentId) VALUES (6, 5)"), 0);
    ASSERT_EQ(run("INSERT INTO CrateHierarchy (crateId, crateIdChild) VALUES (5, 6)"), 0);
    // The insert through the view names two ids and no types. The stored row must carry type 4 on
    // both sides, or it could be taken for a link between lists of another kind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListParentList WHERE listOriginId = 6 AND listOriginType = 4 AND "
                    "listParentId = 5 AND listParentType = 4"),
              1);
    EXPECT_EQ(count("SELECT crateIdChild FROM CrateHierarchy WHERE crateId = 5"), 6);
    ASSERT_EQ(run("DELETE FROM CrateParentList WHERE crateOriginId = 6"), 0);
    ASSERT_EQ(run("DELETE FROM CrateHierarchy WHERE crateId = 5"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListParentList WHERE listOriginId = 6 AND listParentId = 5"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListHierarchy WHERE listId = 5 AND listIdChild = 6"), 0);
}

// Adds and removes entries at different places and checks numbers, stored count and announcements
// after each step. New entries get the numbers from position + 1 on; each removal closes the gaps
// again.
TEST_F(ListDatabaseTest, MembershipKeepsNumbersAndCount)
{
    auto list = newList("Set", EListType::Playlist);
    auto first = storedTracks(12);
    ASSERT_EQ(list->addTracks(first, -1, false, false), 0);
    // An append starts after the object's own m_trackCount, not after a fresh count of the rows.
    // The test therefore keeps it current by hand; left at 0, the next append would begin at 1
    // again.
    list->m_trackCount.setValue(12);
    expectCountAgrees(*list, "12 appended");
    ASSERT_EQ(m_events->added.size(), 1u);
    EXPECT_EQ(std::get<0>(m_events->added[0]), list->universalId());
    EXPECT_EQ(std::get<2>(m_events->added[0]), 1);
    ASSERT_EQ(m_events->counts.size(), 1u);
    // A playlist is announced by its universal id. A crate is announced by path and type instead,
    // as the crate test below shows.
    EXPECT_TRUE(m_events->counts[0].byId);

    // One add of two tracks: where they go, whether the entries behind move up, the first number
    // the announcement must carry, and the numbers of the whole list afterwards.
    struct Case
    {
        int position;
        bool shift;
        int firstNumber;
        std::vector<int> numbersAfter; // of the whole list, in order
    };
    // Positions: -1 appends after trackCount; 0 with shift moves everything up; 3 without
    // shift writes beside the entries already there.
    const std::vector<Case> cases = {
        {-1, false, 13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {0, true, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {3, false, 4, {1, 2, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        auto more = storedTracks(2);
        ASSERT_EQ(list->addTracks(more, c.position, false, c.shift), 0);
        list->m_trackCount.setValue(list->countTracks());
        EXPECT_EQ(std::get<2>(m_events->added.back()), c.firstNumber) << c.position;
        std::vector<int> numbers;
        for (const auto& entry : entries(*list))
            numbers.push_back(entry.second);
        EXPECT_EQ(numbers, c.numbersAfter) << c.position;
        const auto rows = entries(*list);
        // The numbers alone would not show which track got which. This looks for the first new
        // track at the first number the case expects.
        EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_pair(more[0]->m_id.value(), c.firstNumber)),
                  rows.end())
            << c.position;
        expectCountAgrees(*list, "position " + std::to_string(c.position));
    }
    // There are 18 entries by now, but the last add only doubled 4 and 5. The highest number is
    // thus lower than the count, and one cannot stand in for the other.
    EXPECT_EQ(list->highestTrackNumber(), 16);

    // Removing by number renumbers 1..n.
    auto small = newList("Small", EListType::Playlist);
    auto three = storedTracks(3);
    ASSERT_EQ(small->addTracks(three, -1, false, false), 0);
    // Of the numbers 1, 2, 3 the middle one goes, and the third track moves from 3 to 2.
    ASSERT_EQ(small->removeTracksByTrackNumbers({2}), 0);
    EXPECT_EQ(entries(*small), (std::vector<std::pair<long long, int>>{{three[0]->m_id.value(), 1},
                                                                       {three[2]->m_id.value(), 2}}));
    expectCountAgrees(*small, "removed by number");

    // An unknown id deletes nothing, still renumbers and announces.
    const std::size_t announced = m_events->counts.size();
    ASSERT_EQ(small->removeTracksByUniversalIds({987654}), 0);
    EXPECT_EQ(entries(*small).size(), 2u);
    EXPECT_EQ(m_events->counts.size(), announced + 1);
    // This method takes universal ids from id(), while the table and entries work with the local
    // ids in m_id. The two are not interchangeable.
    ASSERT_EQ(small->removeTracksByUniversalIds({three[0]->id()}), 0);
    EXPECT_EQ(entries(*small), (std::vector<std::pair<long long, int>>{{three[2]->m_id.value(), 1}}));
    expectCountAgrees(*small, "removed by id");

    ASSERT_EQ(small->removeAllTracks(), 0);
    // The object's own count is set to 0 here without the test's help.
    EXPECT_EQ(small->m_trackCount.value(), 0);
    expectCountAgrees(*small, "cleared");
    EXPECT_EQ(small->highestTrackNumber(), 0);

    // Written from scratch: numbered in order, unknown ids skipped.
    auto written = newList("Written", EListType::Preparelist);
    // The unknown id stands between two known ones and uses up no number: the tracks end at 1 and
    // 2, not at 1 and 3.
    ASSERT_EQ(written->writeTracksByUniversalIds({three[1]->id(), 424242, three[0]->id()}), 0);
    EXPECT_EQ(entries(*written), (std::vector<std::pair<long long, int>>{{three[1]->m_id.value(), 1},
                                                                         {three[0]->m_id.value(), 2}}));
    expectCountAgrees(*written, "written");
}

// A crate holds each track once, whereas a playlist may list it several times. Tracks already held
// are dropped before anything is written or announced.
TEST_F(ListDatabaseTest, CratesDropTracksTheyHold)
{
    auto crate = newList("Techno", EListType::Crate);
    auto tracks = storedTracks(3);
    std::vector<std::shared_ptr<Track>> firstTwo = {tracks[0], tracks[1]};
    ASSERT_EQ(crate->addTracks(firstTwo, -1, false, false), 0);
    ASSERT_FALSE(m_events->counts.empty());
    // The announcement names path and type instead of one list's id, which lets it stand for the
    // crates of that path on every drive.
    const auto& byPath = std::get<ListNotification::ListByPath>(m_events->counts.back().designation);
    EXPECT_EQ(byPath.path, (std::vector<std::string>{"Techno"}));
    EXPECT_EQ(byPath.type, EListType::Crate);

    crate->m_trackCount.setValue(2);
    std::vector<std::shared_ptr<Track>> again = {tracks[1], tracks[2]};
    ASSERT_EQ(crate->addTracks(again, -1, false, false), 0);
    // Of the two tracks offered the crate already holds the first, so only the second is
    // announced. The announcement lists what was written, not what was asked for.
    EXPECT_EQ(std::get<1>(m_events->added.back()), (std::vector<long long>{tracks[2]->id()}));
    EXPECT_EQ(entries(*crate).size(), 3u);

    // Both kinds of event are added up, so the check after the call notices a single extra one of
    // either kind.
    const std::size_t events = m_events->counts.size() + m_events->added.size();
    ASSERT_EQ(crate->addTracks(tracks, -1, false, false), 0);
    EXPECT_EQ(entries(*crate).size(), 3u);
    EXPECT_EQ(m_events->counts.size() + m_events->added.size(), events) << "nothing written, nothing posted";
}

// An entry can only point to a track row of its own database. For a track of another drive the
// list therefore gets a row of its own here, marked external, that holds the other database's uuid
// and the id the track has there.
TEST_F(ListDatabaseTest, TracksOfOtherDatabasesBecomeReferences)
{
    auto other = m_librarian->databaseForPathAndType(media("usb2/Music/b.mp3"), EDatabaseType::Library);
    ASSERT_NE(other, nullptr);
    auto otherConnection = other->connection();
    auto foreign = std::make_shared<Track>();
    foreign->m_path.setValue(media("usb2/Music/b.mp3"));
    foreign->m_title.setValue("Far");
    ASSERT_EQ(foreign->store(false, *otherConnection), 0);

    auto list = newList("Mixed", EListType::Playlist);
    std::vector<std::shared_ptr<Track>> tracks = {foreign};
    ASSERT_EQ(list->addTracks(tracks, -1, false, false), 0);
    // Finds that row by the pair of origin id and uuid, since its local id is not known to the
    // test.
    const long long reference = count("SELECT id FROM Track WHERE isExternalTrack = 1 AND "
                                      "idTrackInExternalDatabase = ? AND uuidOfExternalDatabase = ?",
                                      {foreign->m_id.value(), otherConnection->databaseUuid()});
    ASSERT_GT(reference, 0);
    EXPECT_EQ(entries(*list), (std::vector<std::pair<long long, int>>{{reference, 1}}));
    ASSERT_FALSE(m_events->added.empty());
    // Listeners are told the universal id of the local reference row. It differs from the id of
    // the track that was passed in, so a listener cannot match the two by id.
    EXPECT_EQ(std::get<1>(m_events->added.back()),
              (std::vector<long long>{m_database->universalTrackId(reference)}));
    EXPECT_NE(m_database->universalTrackId(reference), foreign->id());

    // A second add reuses the reference row.
    ASSERT_EQ(list->addTracks(tracks, -1, false, false), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE isExternalTrack = 1"), 1);

    // A reference whose target is gone is skipped without using a number.
    auto dangling = std::make_shared<Track>();
    dangling->m_path.setValue(media("usb1/Music/gone.mp3"));
    dangling->m_isExternalTrack.setValue(true);
    dangling->m_idTrackInExternalDatabase.setValue(999);
    // No database with this uuid is there, so the reference cannot be followed to its track.
    dangling->m_uuidOfExternalDatabase.setValue("no-such-database");
    ASSERT_EQ(dangling->store(false, *m_connection), 0);
    auto local = storedTracks(1);
    std::vector<std::shared_ptr<Track>> mixed = {dangling, local[0]};
    // Position 10 makes 11 the first number. The dangling reference is left out with a log line
    // and takes no number, so the local track behind it gets 11 and not 12. The call as a whole
    // still returns 0.
    ASSERT_EQ(list->addTracks(mixed, 10, false, false), 0);
    EXPECT_EQ(m_log.count("Unable to add track to list - referenced track not found. ("), 1);
    EXPECT_EQ(entries(*list).back(), std::make_pair(local[0]->m_id.value(), 11));
}

// Appending to a history list differs from addTracks: the entry gets the number 0, keeps where the
// track came from, and is announced with -1 in place of a first number.
TEST_F(ListDatabaseTest, AppendTrackStoresOriginAndAnnounces)
{
    auto history = newList("History", EListType::Historylist);
    auto external = std::make_shared<Track>();
    external->m_path.setValue(media("usb1/Music/ext.mp3"));
    external->m_isExternalTrack.setValue(true);
    external->m_idTrackInExternalDatabase.setValue(77);
    external->m_uuidOfExternalDatabase.setValue("origin-uuid");
    ASSERT_EQ(external->store(false, *m_connection), 0);

    // The track is a reference, so the entry stores the origin the reference names, 77 and
    // origin-uuid, and not the local id and database it was read from.
    ASSERT_EQ(history->appendTrack(external->id(), 1700000000), 0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM ListTrackList WHERE trackId = ? AND trackIdInOriginDatabase = 77 AND "
              "databaseUuid = 'origin-uuid' AND trackNumber = 0",
              {external->m_id.value()}),
        1);
    ASSERT_EQ(m_events->counts.size(), 1u);
    EXPECT_EQ(std::get<long long>(m_events->counts[0].designation), history->universalId());
    ASSERT_EQ(m_events->added.size(), 1u);
    EXPECT_EQ(m_events->added[0],
              std::make_tuple(history->universalId(), std::vector<long long>{external->id()}, -1));

    // Codes before any write, then the gone Librarian after the insert.
    auto unbound = std::make_shared<List>();
    EXPECT_EQ(unbound->appendTrack(external->id(), 0), error::NoDatabaseOfType);
    EXPECT_EQ(history->appendTrack(123456, 0), error::TrackNotInDatabase);
    history->setLibrarian({}, EDatabaseType::Library);
    // The entry is already written when the missing Librarian is noticed. The call returns an
    // error and announces nothing, yet the table has two rows afterwards, so this code does not
    // mean that nothing was stored.
    EXPECT_EQ(history->appendTrack(external->id(), 0), error::NoLibrarianOfList);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 2);
    EXPECT_EQ(m_events->added.size(), 1u);
}

// Sends more rows and keys than go into one statement. The first half checks that a sliced delete
// covers all of them, the second that a sliced insert is taken back as a whole when a later slice
// fails.
TEST_F(ListDatabaseTest, KeyTupleDeleteRunsInSlices)
{
    auto list = newList("Large", EListType::Playlist);
    auto track = storedTracks(1)[0];
    std::vector<std::shared_ptr<ListTrackList>> rows;
    // All 1600 entries hold the same track and differ only in number, so the number is what picks
    // a row out.
    for (int i = 1; i <= 1600; ++i) {
        auto entry = std::make_shared<ListTrackList>();
        entry->m_listId.setValue(list->m_id.value());
        entry->m_listType.setValue(list->m_type.value());
        entry->m_trackId.setValue(track->m_id.value());
        entry->m_trackNumber.setValue(i);
        rows.push_back(entry);
    }
    ASSERT_EQ(ListTrackList::insertEntries(*m_connection, rows), 0);
    ASSERT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 1600);

    // Supplies nothing but its column definitions: the delete takes the column names from these
    // fields and the values from the tuples.
    const ListTrackList prototype;
    std::vector<std::vector<ValueVariant>> tuples;
    // Covers the numbers 1 to 1500 with three values each, 4500 values to bind. The entries 1501
    // to 1600 have to survive.
    for (int i = 1; i <= 1500; ++i)
        tuples.push_back({list->m_id.value(), list->m_type.value(), i});
    EXPECT_EQ(
        MappingClassBase::deleteByKeyTuples(
            *m_connection, {&prototype.m_listId, &prototype.m_listType, &prototype.m_trackNumber}, tuples),
        0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 100);
    EXPECT_EQ(count("SELECT MIN(trackNumber) FROM ListTrackList"), 1501);
    // The trigger has counted down over all slices, so the stored count agrees with the 100
    // entries left.
    EXPECT_EQ(count("SELECT trackCount FROM List WHERE id = ?", {list->m_id.value()}), 100);
    // Without key columns there is nothing to compare. The call returns 0 and deletes no entry;
    // the count of 100 further down still holds.
    EXPECT_EQ(MappingClassBase::deleteByKeyTuples(*m_connection, {}, tuples), 0);

    // A range that fails in its third slice writes none of it, in a caller's transaction
    // or without one.
    const auto failingRange = [&] {
        std::vector<std::shared_ptr<ListTrackList>> range;
        for (int i = 1; i <= 250; ++i) {
            auto entry = std::make_shared<ListTrackList>();
            entry->m_listId.setValue(list->m_id.value());
            entry->m_listType.setValue(list->m_type.value());
            // Entry 240 of 250 points to a track id that is not stored, which breaks the foreign
            // key. It stands near the end so that earlier slices have been written when the
            // failure comes.
            entry->m_trackId.setValue(i == 240 ? track->m_id.value() + 1000 : track->m_id.value());
            entry->m_trackNumber.setValue(2000 + i);
            range.push_back(entry);
        }
        return range;
    };
    EXPECT_NE(ListTrackList::insertEntries(*m_connection, failingRange()), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 100);
    // The same range again, this time inside a transaction the caller opened. The caller still has
    // to end it after the failure, hence the rollback.
    ASSERT_EQ(m_connection->beginTransaction(), 0);
    EXPECT_NE(ListTrackList::insertEntries(*m_connection, failingRange()), 0);
    m_connection->rollbackTransaction();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 100);
}

// Lets lists in memory hear about changes made elsewhere. The entries are written with raw SQL,
// which announces nothing, so each count stays at its old value until a notification reaches the
// list and makes it count its rows.
TEST_F(ListDatabaseTest, SubscribedListsFollowTheirCount)
{
    // Lists read from the file, found without a Librarian: attaching subscribes them.
    auto readList = [this](long long id, int type) {
        // Builds the object from id and type alone, without reading its row. Path and count are
        // therefore set by hand afterwards; the path matters because crates are matched by it.
        auto list = std::make_shared<List>();
        list->m_id.setValue(id);
        list->m_type.setValue(type);
        list->setDatabase(m_database);
        list->setLibrarian({}, EDatabaseType::Library);
        list->attachLibrarian(m_librarian);
        list->attachLibrarian(m_librarian);
        return list;
    };
    // Crate 1 and playlist 1 share both id and path, Techno is the crate above, and Odd has a path
    // without its closing semicolon, which cannot be split. Each is a near miss for the crate that
    // is named below.
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO List (id, type, title, path) VALUES (1, 4, 'House', 'Techno;House;'), (2, 4, "
                  "'Techno', 'Techno;'), (1, 1, 'House', 'Techno;House;'), (3, 4, 'Odd', 'Odd')",
                  {}),
              0);
    auto crate = readList(1, 4);
    auto parent = readList(2, 4);
    auto playlist = readList(1, 1);
    auto odd = readList(3, 4);
    crate->m_path.setValue("Techno;House;");
    parent->m_path.setValue("Techno;");
    playlist->m_path.setValue("Techno;House;");
    odd->m_path.setValue("Odd");
    // Removes the marks left by building the objects, so that a mark seen later can only come from
    // a notification.
    for (const auto& list : {crate, parent, playlist, odd})
        list->m_trackCount.clearDirty();

    auto tracks = storedTracks(2);
    for (const auto& track : tracks) {
        // Each of the two tracks goes into all four lists, so each list has two rows to find. A
        // count still at 0 after the event proves that the list was not addressed.
        for (const char* list : {"(1, 4, ?)", "(2, 4, ?)", "(1, 1, ?)", "(3, 4, ?)"})
            ASSERT_EQ(m_connection->executeWithValues(
                          std::string("INSERT INTO ListTrackList (listId, listType, trackId) VALUES ") + list,
                          {track->m_id.value()}),
                      0);
    }
    // A crate named by path reaches only the crate of that path and type; the odd path
    // written by another program is no match and does not throw into the poster.
    EXPECT_NO_THROW(m_librarian->postListEvent({"Techno", "House"}, EListType::Crate, 0, false));
    EXPECT_EQ(crate->m_trackCount.value(), 2);
    EXPECT_TRUE(crate->m_trackCount.isDirty());
    EXPECT_EQ(parent->m_trackCount.value(), 0);
    EXPECT_EQ(playlist->m_trackCount.value(), 0);
    EXPECT_EQ(odd->m_trackCount.value(), 0);

    // By id: only the list of that universal id; an unchanged count stays clean.
    ListNotification::TrackCountChanged byId;
    byId.byId = true;
    // The playlist shares its id with the crate, but its universal id includes the type and so
    // names only this one.
    byId.designation = playlist->universalId();
    m_librarian->notifier()->notify(byId);
    EXPECT_EQ(playlist->m_trackCount.value(), 2);
    // The crate counts its rows again and finds 2 as before. Setting an equal value leaves no
    // mark, so no needless write follows.
    crate->m_trackCount.clearDirty();
    m_librarian->postListEvent({"Techno", "House"}, EListType::Crate, 0, false);
    EXPECT_FALSE(crate->m_trackCount.isDirty());

    // A null Librarian detaches the list. bindAll then brings it back through the database, passes
    // over the null entry and needs a database to do so.
    crate->attachLibrarian(nullptr);
    EXPECT_EQ(crate->librarian(), nullptr);
    EXPECT_EQ(List::bindAll(nullptr, {crate}), error::NoDatabaseOfType);
    EXPECT_EQ(List::bindAll(m_database, {nullptr, crate}), 0);
    EXPECT_EQ(crate->librarian(), m_librarian);
}

// Covers the operations that change or look up rows by path: a rename that has to carry the lists
// below along, the lookup with its special case for the crate root, and moves within the ordering.
TEST_F(ListDatabaseTest, RenameFindAndShift)
{
    // AB begins with the same letter as A but is no list below it, and the crate A has the same
    // path as the playlist. Neither may be touched when playlist A is renamed.
    ASSERT_EQ(
        m_connection->executeWithValues(
            "INSERT INTO List (id, type, title, path, ordering) VALUES (1, 1, 'A', 'A;', 1), (2, 1, 'B', "
            "'A;B;', 2), (3, 1, 'AB', 'AB;', 3), (4, 1, 'D', 'D;', 4), (5, 1, 'E', 'E;', 5), (6, 4, 'A', "
            "'A;', 3)",
            {}),
        0);
    // Reads title and path of the playlists as one text, in id order, so a single comparison
    // covers all rows.
    auto paths = [this] {
        std::vector<std::string> found;
        std::shared_ptr<StatementInterface> statement;
        m_connection->createStatement("SELECT title || '=' || path FROM List WHERE type = 1 ORDER BY id",
                                      statement);
        while (statement->executeForNextResult() == 0) {
            std::string text;
            statement->readString(0, text);
            found.push_back(text);
        }
        return found;
    };
    const std::vector<std::string> before = paths();
    for (const char* invalid : {"", "C;D"})
        EXPECT_EQ(List::renameByPath(*m_connection, 1, {"A"}, invalid), error::InvalidListPath) << invalid;
    EXPECT_EQ(paths(), before) << "an invalid title writes nothing";
    // An empty path names no list. The call returns 0 and changes nothing, so success alone does
    // not tell that a row was renamed.
    EXPECT_EQ(List::renameByPath(*m_connection, 1, {}, "C"), 0);
    EXPECT_EQ(paths(), before);

    // Replaces the beginning A; and not just A, so A;B; becomes C;B; while AB; stays. The list
    // below keeps its own title B, since only its path contains the renamed level.
    ASSERT_EQ(List::renameByPath(*m_connection, 1, {"A"}, "C"), 0);
    EXPECT_EQ(paths(), (std::vector<std::string>{"C=C;", "B=C;B;", "AB=AB;", "D=D;", "E=E;"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE type = 4 AND path = 'A;'"), 1) << "other types stay";

    List found;
    ASSERT_EQ(List::findByPath(*m_connection, 1, {"C", "B"}, found), 0);
    EXPECT_EQ(found.m_id.value(), 2);
    EXPECT_EQ(found.database(), m_database);
    List missing;
    // Paths are compared with regard to case: c;b; does not find C;B;.
    EXPECT_EQ(List::findByPath(*m_connection, 1, {"c", "b"}, missing), error::Done);
    EXPECT_EQ(List::findByPath(*m_connection, 1, {}, missing), error::Done);
    List root;
    root.m_title.setValue("x");
    // For crates the empty path stands for the root above all crates. It has no row: the object is
    // filled with the id -1, which is set and not null, and the title it had before is cleared.
    ASSERT_EQ(List::findByPath(*m_connection, 4, {}, root), 0);
    EXPECT_EQ(root.m_id.value(), -1);
    EXPECT_FALSE(root.m_id.isNull());
    EXPECT_EQ(root.m_type.value(), 4);
    EXPECT_EQ(root.m_title.value(), "");
    EXPECT_EQ(root.m_path.value(), "");
    List loaded;
    ASSERT_EQ(List::loadByIdAndType(6, 4, *m_connection, loaded), 0);
    EXPECT_EQ(loaded.m_path.value(), "A;");
    // Id 6 is stored only as a crate. Asked for as a playlist it gives no row, because both
    // columns make up the key.
    EXPECT_EQ(List::loadByIdAndType(6, 1, *m_connection, loaded), error::Done);

    // Ordering shifts: bounded and unbounded; loaded objects follow.
    auto orderings = [this] {
        std::vector<long long> values;
        for (int id = 1; id <= 5; ++id)
            values.push_back(count("SELECT ordering FROM List WHERE type = 1 AND id = ?", {id}));
        return values;
    };
    // After the type come the amount, the first ordering and the last one. Moving 3 to 5 by -1
    // turns 1, 2, 3, 4, 5 into 1, 2, 2, 3, 4; the call does not keep the places unique.
    ASSERT_EQ(List::shiftOrdering(*m_connection, 1, -1, 3, 5), 0);
    EXPECT_EQ(orderings(), (std::vector<long long>{1, 2, 2, 3, 4}));
    auto fifth = List::createForDatabase(1, m_database);
    ASSERT_EQ(List::loadByIdAndType(5, 1, *m_connection, *fifth), 0);
    // With -1 as the end the range has no upper limit: the orderings 3 and 4 become 8 and 9, while
    // the two lists at 2 stay. The crate at 3 is of another type and keeps its place.
    ASSERT_EQ(List::shiftOrdering(*m_connection, 1, 5, 3, -1), 0);
    EXPECT_EQ(orderings(), (std::vector<long long>{1, 2, 2, 8, 9}));
    EXPECT_EQ(count("SELECT ordering FROM List WHERE type = 4"), 3);

    auto gone = List::createForDatabase(1, m_database);
    gone->m_id.setValue(5);
    // Reads the ordering of the row by id and type, so an object that was never loaded gets 9
    // here. Once the row is gone the call returns an error and not an old value.
    ASSERT_EQ(gone->refreshOrdering(), 0);
    EXPECT_EQ(gone->m_ordering.value(), 9);
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM List WHERE id = 5 AND type = 1", {}), 0);
    EXPECT_EQ(gone->refreshOrdering(), error::RowNotFoundOnce);
}

namespace {

// Entries appended to a collection, batch by batch.
struct BatchLog
{
    // The callback holds a pointer to this object, so the log must stay where it is for as long as
    // entries are appended to the collection.
    explicit BatchLog(TrackCollection& collection)
    {
        collection.addObserver([this](const std::vector<long long>& ids) { sizes.push_back(ids.size()); });
    }
    std::vector<std::size_t> sizes;
};

} // namespace

// Checks the text and the bound values of the list track query first and then runs it. In
// composeTrackQuery the flag before the connections groups by track, and the one after the sort
// keys includes the lists below the path.
TEST_F(ListDatabaseTest, TrackQueryTextAndMatches)
{
    auto all = m_librarian->multipleDatabaseConnection();
    ASSERT_NE(all, nullptr);
    const Track catalogue;
    const std::vector<std::shared_ptr<DatabaseConnectionInterface>> own = {m_connection};

    // The texts name the database by its position and alias on the connection; the
    // expected texts are those of position 0 without an alias.
    int position = -1;
    // The position of this database among the attached ones is not fixed, so it is looked up. Only
    // the attachment of file kind 0 counts, as a database can be attached through more than one
    // file.
    for (int p = 0; p < all->attachedDatabaseCount(); ++p) {
        if (all->attachedDatabase(p) == m_database && all->attachedFileKind(p) == 0)
            position = p;
    }
    ASSERT_GE(position, 0);
    // Rewrites the text as if the database stood at position 0 without a schema name. Otherwise
    // the expected texts would depend on how many databases happen to be attached.
    const auto canonical = [all, position](std::string text) {
        const std::string schema = all->schemaName(position);
        const std::string p = std::to_string(position);
        // An empty schema name would give an empty search text, which find matches at every place.
        // The control character is used instead because no query contains it.
        const std::vector<std::pair<std::string, std::string>> replacements = {
            {schema.empty() ? std::string("\x01") : " " + schema + ".", " "},
            {"TrackId" + p, "TrackId0"},
            {", " + p + " AS SourceDatabase", ", 0 AS SourceDatabase"}};
        for (const auto& [from, to] : replacements) {
            // Continues behind the inserted text, so a replacement that contains the searched text
            // again is not replaced a second time.
            for (std::size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        return text;
    };

    const ListTrackQueryText example =
        List::composeTrackQuery(*all, 1, {"Party"}, false, own, {{4, 0}}, true, {});
    EXPECT_EQ(
        canonical(example.text),
        "SELECT t.trackId AS TrackId0, 0 AS SourceDatabase, t.id, ROW_NUMBER() OVER(ORDER BY t.listId << 32 "
        "| "
        "t.trackNumber) AS trackNumber, NULL as ParentId, j1.value AS v1 FROM ListTrackList AS t INNER JOIN "
        "MetaDataInteger AS j1 ON j1.id = t.trackId AND j1.type = ?  WHERE t.listType = ? AND t.listId IN ( "
        "SELECT id FROM List WHERE path LIKE ?  ) AND ParentId is NULL  ORDER BY v1 ASC ");
    // The values follow the question marks from left to right: the join comes before the
    // conditions, so its category is first, then the list type and the path pattern. Party;% ends
    // with a wildcard because lists below are included.
    EXPECT_EQ(example.values,
              (std::vector<ValueVariant>{catalogue.m_key.referenceCategory(), 1, std::string("Party;%")}));

    // Two plain Track keys share one join and one sort value; the position key adds only
    // an ORDER BY item; folders group by track; null filters.
    const ListTrackQueryText plain =
        List::composeTrackQuery(*all, 1, {"P%"}, true, own, {{7, 1}, {13, 0}, {24, 0}}, false,
                                {{7, {ValueVariant(NullValue())}},
                                 {13, {ValueVariant(NullValue()), ValueVariant(1999), ValueVariant(2001)}}});
    EXPECT_EQ(
        canonical(plain.text),
        "SELECT t.trackId AS TrackId0, 0 AS SourceDatabase, t.id, ROW_NUMBER() OVER(ORDER BY t.listId << 32 "
        "| "
        "t.trackNumber) AS trackNumber, NULL as ParentId, jt.bpm AS v1 FROM ListTrackList AS t INNER JOIN "
        "Track AS jt ON jt.id = t.trackId WHERE t.listType = ? AND t.listId IN ( SELECT id FROM List WHERE "
        "path LIKE ? ESCAPE \"\\\" ) AND ParentId is NULL AND ( jt.bpm IS NULL ) AND ( jt.year IS NULL OR "
        "jt.year IN (?, ? ) ) GROUP BY TrackId0  ORDER BY v1 DESC , trackNumber ASC ");
    // The percent sign belongs to the title P% and is escaped, and only then does the text need an
    // ESCAPE clause. Without lists below, the pattern ends at the semicolon.
    EXPECT_EQ(plain.values, (std::vector<ValueVariant>{1, std::string("P\\%;"), 1999, 2001}));
    // Without a connection there is nothing to select from and the text stays empty. A title that
    // contains the separator throws instead of returning a code.
    EXPECT_TRUE(List::composeTrackQuery(*all, 1, {"A"}, false, {}, {}, true, {}).text.empty());
    EXPECT_THROW(List::composeTrackQuery(*all, 1, {"A;"}, false, own, {}, true, {}), exception);

    // Matching by path: with sub-lists A;B;% takes A;B; and A;B;C;, never AB;.
    ASSERT_EQ(
        m_connection->executeWithValues(
            "INSERT INTO List (id, type, title, path) VALUES (1, 1, 'B', 'A;B;'), (2, 1, 'C', 'A;B;C;'), (3, "
            "1, 'AB', 'AB;'), (4, 4, 'B', 'A;B;')",
            {}),
        0);
    auto tracks = storedTracks(3);
    // (list id, list type, track) of each entry.
    for (const auto& [listId, type, track] :
         std::vector<std::tuple<int, int, int>>{{1, 1, 0}, {2, 1, 1}, {3, 1, 2}, {4, 4, 2}})
        ASSERT_EQ(
            m_connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (?, ?, ?, 1)",
                {listId, type, tracks[static_cast<std::size_t>(track)]->m_id.value()}),
            0);
    const auto ids = [](const TrackCollection& collection) {
        std::vector<long long> found;
        for (const auto& entry : collection.entries())
            found.push_back(entry.trackId);
        return found;
    };
    auto withSubLists = TrackCollection::create(m_librarian, 16, true);
    ASSERT_EQ(List::buildTrackQuery(*all, 1, {"A", "B"}, false, own, {{24, 0}}, true, withSubLists,
                                    DatabaseInterruptor()),
              0);
    // Both entries have the number 1. The position is made of the list id shifted by 32 bits and
    // the number, so list 1 comes before list 2 whatever the numbers are.
    EXPECT_EQ(ids(*withSubLists), (std::vector<long long>{tracks[0]->id(), tracks[1]->id()}));
    EXPECT_TRUE(withSubLists->isComplete());
    auto exact = TrackCollection::create(m_librarian, 16, true);
    ASSERT_EQ(List::buildTrackQuery(*all, 1, {"A", "B"}, false, own, {}, false, exact, DatabaseInterruptor()),
              0);
    ASSERT_EQ(exact->entries().size(), 1u);
    EXPECT_EQ(exact->entries()[0].trackId, tracks[0]->id());
    auto none = TrackCollection::create(m_librarian, 16, true);
    ASSERT_EQ(List::buildTrackQuery(*all, 1, {"A", "B"}, false, {}, {}, false, none, DatabaseInterruptor()),
              0);
    // The call returns 0 although no query ran. Only isComplete tells an empty result from one
    // that was never fetched.
    EXPECT_FALSE(none->isComplete()) << "no database: nothing ran";
}

// Reads a long list through both ways of loading, then writes a new order back. The second half
// uses a list that holds one track twice, since a track id does not say there which entry is
// meant.
TEST_F(ListDatabaseTest, TrackQueryDeliversInBatchesAndOrderWritesBack)
{
    auto list = newList("Big", EListType::Playlist);
    auto track = storedTracks(1)[0];
    std::vector<std::shared_ptr<ListTrackList>> rows;
    for (int i = 0; i < 1234; ++i) {
        auto entry = std::make_shared<ListTrackList>();
        entry->m_listId.setValue(list->m_id.value());
        entry->m_listType.setValue(1);
        entry->m_trackId.setValue(track->m_id.value());
        entry->m_trackNumber.setValue(i + 1);
        rows.push_back(entry);
    }
    ASSERT_EQ(ListTrackList::insertEntries(*m_connection, rows), 0);
    std::shared_ptr<TrackCollection> collection = TrackCollection::create(m_librarian, 16, true);
    BatchLog batches(*collection);
    ASSERT_EQ(list->fillTrackCollection(collection, List::listOrdering(), DatabaseInterruptor()), 0);
    // Entries arrive in groups of 500: 1234 = 500 + 500 + 234. Observers are called once per group
    // and must cope with a shorter last one.
    EXPECT_EQ(batches.sizes, (std::vector<std::size_t>{500, 500, 234}));
    std::shared_ptr<TrackCollection> empty;
    // The collection has to exist already; a null one is refused and not created.
    EXPECT_EQ(list->fillTrackCollection(empty, {}, DatabaseInterruptor()), error::NoCollectionGiven);

    // The same entries loaded through one connection; a crate collection is refused.
    auto loaded = TrackCollection::create(m_librarian, 16, true);
    loaded->setList(list);
    BatchLog loadedBatches(*loaded);
    ASSERT_EQ(list->queryTrackCollection(*m_connection, loaded, DatabaseInterruptor()), 0);
    EXPECT_EQ(loadedBatches.sizes, (std::vector<std::size_t>{500, 500, 234}));
    EXPECT_EQ(loaded->entries().back().trackNumber, 1234);
    auto crateCollection = TrackCollection::create(m_librarian, 4, true);
    crateCollection->setList(list);
    // Flag 4 marks a collection of crate tracks. This query reads a list from a single connection
    // and refuses such a collection before any entry is added.
    crateCollection->setFlags(4);
    EXPECT_EQ(list->queryTrackCollection(*m_connection, crateCollection, DatabaseInterruptor()),
              error::NotAListCollection);
    EXPECT_EQ(crateCollection->count(), 0u);

    // Order write-back: by entry id, so a track listed twice keeps unique numbers.
    auto small = newList("Small", EListType::Playlist);
    auto three = storedTracks(2);
    // The first track is entered as 5 and as 9, the second as 3. The numbers have gaps and are not
    // in the order of insertion, so row order, number order and the order saved below all differ.
    for (const auto& [trackIndex, number] : std::vector<std::pair<int, int>>{{0, 5}, {1, 3}, {0, 9}})
        ASSERT_EQ(
            m_connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (?, 1, ?, ?)",
                {small->m_id.value(), three[trackIndex]->m_id.value(), number}),
            0);
    auto shown = small->trackCollection(DatabaseInterruptor());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->entries().size(), 3u);
    // A collection in the order 5, 3, 9 of the three entries.
    const long long firstEntry =
        count("SELECT MIN(id) FROM ListTrackList WHERE listId = ?", {small->m_id.value()});
    std::shared_ptr<TrackCollection> reordered = TrackCollection::create(m_librarian, 16, true);
    reordered->setList(small);
    // Each entry carries universal track id, number and entry id. The entry id makes it clear
    // which of the two rows of the first track is meant.
    reordered->appendEntries({{three[0]->id(), 5, firstEntry},
                              {three[1]->id(), 3, firstEntry + 1},
                              {three[0]->id(), 9, firstEntry + 2}});
    ASSERT_EQ(small->saveTrackOrder(reordered), 0);
    EXPECT_EQ(entries(*small),
              (std::vector<std::pair<long long, int>>{
                  {three[0]->m_id.value(), 1}, {three[1]->m_id.value(), 2}, {three[0]->m_id.value(), 3}}));
    // Saving also renumbers the entries held in memory. A second save from this collection thus
    // starts from the numbers that are now stored.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(reordered->entries()[i].trackNumber, static_cast<int>(i) + 1);

    // The twin has the same id and type, but the collection was made for the other object.
    // Ownership is decided by the object and not by the key, and a collection without a list is
    // refused too.
    auto twin = std::make_shared<List>(*small);
    EXPECT_EQ(twin->saveTrackOrder(reordered), error::NotThisListsCollection) << "same key, other object";
    EXPECT_EQ(small->saveTrackOrder(TrackCollection::create(m_librarian, 16, true)),
              error::NotThisListsCollection);

    // Sorting keeps the origin columns and touches only this list's entries.
    ASSERT_EQ(m_connection->executeWithValues("UPDATE ListTrackList SET trackIdInOriginDatabase = 77, "
                                              "databaseUuid = 'origin' WHERE listId = ?",
                                              {small->m_id.value()}),
              0);
    // Sorting by position in descending order reverses the list.
    ASSERT_EQ(small->sortTracks(24, 1), 0);
    EXPECT_EQ(entries(*small),
              (std::vector<std::pair<long long, int>>{
                  {three[0]->m_id.value(), 1}, {three[1]->m_id.value(), 2}, {three[0]->m_id.value(), 3}}));
    // The tracks read first, second, first, which looks the same backwards. Only the entry id
    // shows the reversal: the row that was last now has number 1.
    EXPECT_EQ(count("SELECT trackNumber FROM ListTrackList WHERE id = ?", {firstEntry + 2}), 1);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM ListTrackList WHERE listId = ? AND trackIdInOriginDatabase = 77 AND "
              "databaseUuid = 'origin'",
              {small->m_id.value()}),
        3);
    // The large list lies in the same table and must keep all of its entries.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList WHERE listId = ?", {list->m_id.value()}), 1234);
    expectCountAgrees(*small, "sorted");

    // By a track column: the list track query orders, the entries are renumbered.
    ASSERT_EQ(small->sortTracks(TrackColumnTitle, 1), 0);
    EXPECT_EQ(entries(*small).front(), (std::pair<long long, int>{three[1]->m_id.value(), 1}))
        << "the later title first";
    ASSERT_EQ(small->sortTracks(TrackColumnTitle, 0), 0);
    EXPECT_EQ(entries(*small).back(), (std::pair<long long, int>{three[1]->m_id.value(), 3}));
    expectCountAgrees(*small, "sorted by title");

    // A failure in the middle of the renumbering leaves every number as it was.
    ASSERT_EQ(m_connection->executeWithValues("CREATE TRIGGER refuse BEFORE UPDATE ON ListTrackList WHEN "
                                              "NEW.trackNumber = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                              {}),
              0);
    const auto before = entries(*small);
    EXPECT_NE(small->sortTracks(24, 1), 0) << "the first entry was renumbered before the failure";
    EXPECT_EQ(entries(*small), before);
    EXPECT_EQ(count("SELECT trackNumber FROM ListTrackList WHERE id = ?", {firstEntry + 2}), 1);
}

// Asks for the lists of one path over three databases. Each stores its list under the same id, so
// only the universal ids can tell the results apart.
TEST_F(ListDatabaseTest, ListsOfAPathAcrossDatabases)
{
    auto second = m_librarian->databaseForPathAndType(media("usb2/Music/a.mp3"), EDatabaseType::Library);
    auto third = m_librarian->databaseForPathAndType(media("usb3/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_TRUE(second && third);
    // The titles mix upper and lower case to fix the order of the result: A, b, C when case is
    // ignored. Compared byte by byte b would come last.
    const std::vector<std::pair<std::shared_ptr<Database>, const char*>> titled = {
        {m_database, "b"}, {second, "A"}, {third, "C"}};
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections;
    for (const auto& [database, title] : titled) {
        auto connection = database->connection();
        // The second row lies below the path. It must not appear in the result, which is for the
        // exact path only.
        ASSERT_EQ(connection->executeWithValues("INSERT INTO List (id, type, title, path) VALUES (4, 1, ?, "
                                                "'Techno;'), (5, 1, 'Below', 'Techno;Below;')",
                                                {std::string(title)}),
                  0);
        connections.push_back(connection);
    }
    auto all = m_librarian->multipleDatabaseConnection();
    ASSERT_NE(all, nullptr);
    std::vector<long long> ids;
    ASSERT_EQ(List::universalIdsByPath(*all, connections, 1, {"Techno"}, ids), 0);
    EXPECT_EQ(ids, (std::vector<long long>{second->universalListId(4, 1), m_database->universalListId(4, 1),
                                           third->universalListId(4, 1)}));
    std::vector<long long> again;
    ASSERT_EQ(List::universalIdsByPath(*all, connections, 1, {"Techno"}, again), 0);
    EXPECT_EQ(again, ids);

    // Holds a value beforehand to show that a failed call leaves the caller's vector alone and
    // does not clear it.
    std::vector<long long> untouched = {7};
    EXPECT_EQ(List::universalIdsByPath(*all, {}, 1, {"Techno"}, untouched), error::NoAttachedDatabase);
    EXPECT_EQ(untouched, std::vector<long long>{7});
    EXPECT_EQ(m_log.count("no database connection found to include in multi-connection."), 1);
    EXPECT_EQ(List::universalIdsByPath(*all, connections, 1, {""}, untouched), error::InvalidListPath);
}

// Builds the parts of a search in two calls that share one statement. The alias map and the
// counter are passed from call to call, so a table joined once is used again and no alias is given
// twice.
TEST_F(ListDatabaseTest, SearchConditionsShareJoinsAcrossCalls)
{
    const auto occurrences = [](const std::string& text, const std::string& part) {
        std::size_t found = 0;
        // Moves on by a single character after a hit, so overlapping occurrences are counted as
        // well.
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    };
    std::ostringstream joins;
    std::ostringstream all;
    std::map<std::string, std::string> aliases;
    int counter = 0;
    std::vector<ValueVariant> conditionValues;
    std::vector<ValueVariant> joinValues;
    ASSERT_EQ(Track::searchConditions(true, *m_connection, joins, all, {"deep", "50%"}, {}, aliases, counter,
                                      conditionValues, joinValues, 1),
              0);
    // Each text is compared with every searched column and binds one value per comparison. With
    // two texts, half of the values is the number of columns.
    const std::size_t columns = conditionValues.size() / 2;
    ASSERT_GT(columns, 10u);
    // The text begins with AND because it is appended to a statement that already has a condition.
    // Each search text makes one group in brackets, joined by AND here and by OR in the second
    // call.
    EXPECT_EQ(all.str().rfind(" AND ( ( ", 0), 0u) << all.str();
    EXPECT_EQ(occurrences(all.str(), ")  AND  ( "), 1u);
    EXPECT_EQ(all.str().substr(all.str().size() - 4), ") ) ");
    EXPECT_EQ(occurrences(all.str(), " LIKE ?"), 2 * columns);
    EXPECT_EQ(occurrences(joins.str(), "LEFT JOIN Track AS "), 1u) << "one join serves all plain columns";
    EXPECT_EQ(occurrences(all.str(), "tl.trackNumber LIKE ?"), 2u) << "positions compare without a join";
    // All columns of the first text come before those of the second, so the second begins at the
    // index columns. The percent sign of 50% is escaped, while the ones around the text remain
    // wildcards.
    EXPECT_EQ(conditionValues[0], ValueVariant(std::string("%deep%")));
    EXPECT_EQ(conditionValues[columns], ValueVariant(std::string("%50\\%%")));
    EXPECT_NE(all.str().find("ESCAPE '\\'"), std::string::npos);
    EXPECT_EQ(static_cast<std::size_t>(counter), aliases.size());
    // A join on a category binds that category, the join on Track binds nothing. There is
    // therefore one join more than there are bound values.
    EXPECT_EQ(occurrences(joins.str(), "LEFT JOIN"), joinValues.size() + 1);

    // The second call (one text must match) reuses every alias; an excluded column is
    // not searched.
    std::ostringstream moreJoins;
    std::ostringstream any;
    const int before = counter;
    const Track catalogue;
    std::vector<ValueVariant> moreValues;
    std::vector<ValueVariant> moreJoinValues;
    ASSERT_EQ(Track::searchConditions(false, *m_connection, moreJoins, any, {"a", "b"}, {&catalogue.m_title},
                                      aliases, counter, moreValues, moreJoinValues, 1),
              0);
    // Every table needed is already in the alias map, so the second call adds no join text and
    // leaves the counter as it was.
    EXPECT_EQ(moreJoins.str(), "");
    EXPECT_EQ(counter, before);
    EXPECT_EQ(occurrences(any.str(), ")  OR  ( "), 1u);
    // Two texts over one column less, because the title is excluded.
    EXPECT_EQ(moreValues.size(), 2 * (columns - 1));
}

// A drive can hold copies of tracks from the main library. When a list is read over both
// databases, a copy is left out if its source is in the result itself; otherwise the same track
// would be listed twice.
TEST_F(ListDatabaseTest, CopiesOfMainLibraryEntriesAreListedOnce)
{
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    std::shared_ptr<Database> main;
    // The default device may have several databases; the one of type Library is the one whose
    // tracks are copied here.
    for (const auto& database : m_librarian->currentDevice()->databases()) {
        if (database->type() == EDatabaseType::Library)
            main = database;
    }
    ASSERT_NE(main, nullptr);
    auto mainConnection = main->connection();
    const std::string mainUuid = mainConnection->databaseUuid();
    auto store = [](DatabaseConnectionInterface& connection, const std::string& path) {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(path);
        EXPECT_EQ(track->store(false, connection), 0);
        return track->m_id.value();
    };
    // Each track stands for one case: held is in the main list and has a copy, elsewhere is in the
    // main library but not in the list, and own comes from no other database.
    const long long held = store(*mainConnection, "Music/held.mp3");
    const long long elsewhere = store(*mainConnection, "Music/elsewhere.mp3");
    const long long copy = store(*m_connection, media("usb1/Music/copy.mp3"));
    const long long copyOfOther = store(*m_connection, media("usb1/Music/other.mp3"));
    const long long own = store(*m_connection, media("usb1/Music/own.mp3"));
    for (auto* connection : {static_cast<DatabaseConnectionInterface*>(mainConnection.get()),
                             static_cast<DatabaseConnectionInterface*>(m_connection.get())})
        ASSERT_EQ(connection->executeWithValues(
                      "INSERT INTO List (id, type, title, path) VALUES (1, 1, 'Set', 'Set;')", {}),
                  0);
    ASSERT_EQ(
        mainConnection->executeWithValues(
            "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (1, 1, ?, 1)", {held}),
        0);
    for (const long long id : {copy, copyOfOther, own})
        ASSERT_EQ(
            m_connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (1, 1, ?, 1)",
                {id}),
            0);
    // Records copy as made from held and copyOfOther as made from elsewhere. The pair of source
    // uuid and source id is what the query matches against the entries of the main database.
    ASSERT_EQ(m_connection->executeWithValues("INSERT INTO CopiedTrack (trackId, uuidOfSourceDatabase, "
                                              "idOfTrackInSourceDatabase) VALUES (?, ?, ?), (?, ?, ?)",
                                              {copy, mainUuid, held, copyOfOther, mainUuid, elsewhere}),
              0);

    auto all = m_librarian->multipleDatabaseConnection();
    auto collection = TrackCollection::create(m_librarian, 16, true);
    ASSERT_EQ(List::buildTrackQuery(*all, 1, {"Set"}, false, {mainConnection, m_connection}, {{24, 0}}, true,
                                    collection, DatabaseInterruptor()),
              0);
    std::set<long long> ids;
    for (const auto& entry : collection->entries())
        ids.insert(entry.trackId);
    // Only copy is missing, since its source held is listed. copyOfOther stays: its source exists
    // in the main library but not in this list, and dropping it would lose the track altogether.
    EXPECT_EQ(ids,
              (std::set<long long>{main->universalTrackId(held), m_database->universalTrackId(copyOfOther),
                                   m_database->universalTrackId(own)}));
}

// A crate with the same path on several drives is shown as one. The object is loaded from one
// database, but its collection gathers the tracks of all drives or of the devices in
// m_deviceLimit.
TEST_F(ListDatabaseTest, CrateCollectionsSpanTheLibraryOrTheirDevices)
{
    auto second = m_librarian->databaseForPathAndType(media("usb2/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_NE(second, nullptr);
    std::vector<long long> expected;
    for (const auto& database : {m_database, second}) {
        auto connection = database->connection();
        auto track = std::make_shared<Track>();
        // Both drives use the same relative path. The tracks are still two, because each has a row
        // and a universal id of its own.
        track->m_path.setValue("Music/crated.mp3");
        ASSERT_EQ(track->store(false, *connection), 0);
        ASSERT_EQ(
            connection->executeWithValues("INSERT INTO List (id, type, title, path) VALUES (1, 4, 'Techno', "
                                          "'Techno;')",
                                          {}),
            0);
        ASSERT_EQ(
            connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (1, 4, ?, 1)",
                {track->m_id.value()}),
            0);
        expected.push_back(track->id());
    }
    auto crate = List::createForDatabase(EListType::Crate, m_database);
    ASSERT_EQ(List::loadByIdAndType(1, 4, *m_connection, *crate), 0);
    auto all = crate->trackCollection(DatabaseInterruptor());
    ASSERT_NE(all, nullptr);
    // Flag 4 is the mark of crate collections, which queryTrackCollection refuses.
    EXPECT_EQ(all->flags() & 4, 4);
    const std::vector<long long> found = all->ids();
    const std::set<long long> ids(found.begin(), found.end());
    EXPECT_EQ(ids, std::set<long long>(expected.begin(), expected.end()));

    // Limits the crate to the second drive although the object itself was loaded from the first.
    // Only the second track remains.
    crate->m_deviceLimit.push_back(m_librarian->deviceOfDatabase(*second));
    auto limited = crate->trackCollection(DatabaseInterruptor());
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(limited->ids(), std::vector<long long>{expected[1]});

    // By path: the crates of the path on every drive are one crate, which takes the track
    // once.
    auto local = storedTracks(1);
    ASSERT_EQ(crate->addTracks(local, -1, true, false), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList WHERE trackId = ?", {local[0]->m_id.value()}), 1);
    EXPECT_EQ(testsupport::scalar<long long>(*second->connection(), "SELECT COUNT(*) FROM ListTrackList"), 1);
    // Removes the added track again, so that the count at the end speaks only about the add that
    // follows.
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM ListTrackList WHERE trackId = ?",
                                              {local[0]->m_id.value()}),
              0);

    // A track the crate holds on another drive is not added again.
    crate->m_deviceLimit.clear();
    std::vector<std::shared_ptr<Track>> heldElsewhere = {m_librarian->track(expected[1])};
    ASSERT_NE(heldElsewhere[0], nullptr);
    ASSERT_EQ(crate->addTracks(heldElsewhere, -1, false, false), 0);
    // The track is held by the crate of the same path on the second drive, so no reference row is
    // entered here. The call returns 0, and the single entry is the one from the start.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 1);
}

// Compares the crate root, which shows all tracks, with a single crate, which shows only its own,
// both over two drives. The second part covers the free functions that fill a collection handed to
// them and return it.
TEST_F(ListDatabaseTest, CrateRootAndCrateTracksOverTheDrives)
{
    auto second = m_librarian->databaseForPathAndType(media("usb2/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_NE(second, nullptr);
    std::vector<long long> crated;
    std::vector<long long> everything;
    for (const auto& database : {m_database, second}) {
        auto connection = database->connection();
        // The order matters below: everything becomes crated and loose of the first drive, then
        // crated and loose of the second, at the indices 0 to 3.
        for (const char* name : {"Music/crated.mp3", "Music/loose.mp3"}) {
            auto track = std::make_shared<Track>();
            track->m_path.setValue(name);
            ASSERT_EQ(track->store(false, *connection), 0);
            everything.push_back(track->id());
        }
        // At this point the last two elements belong to the current drive, and the first of them
        // is the track that goes into the crate.
        crated.push_back(everything[everything.size() - 2]);
        ASSERT_EQ(connection->executeWithValues(
                      "INSERT INTO List (id, type, title, path) VALUES (1, 4, 'Techno', 'Techno;')", {}),
                  0);
        // Picks the smallest track id, which is the one stored first on this drive.
        ASSERT_EQ(connection->executeWithValues("INSERT INTO ListTrackList (listId, listType, trackId, "
                                                "trackNumber) SELECT 1, 4, MIN(id), 1 FROM Track",
                                                {}),
                  0);
    }
    const auto asSet = [](const std::vector<long long>& ids) {
        return std::set<long long>(ids.begin(), ids.end());
    };

    // The crate root shows every track of the library, or of the devices it is limited to.
    auto root = List::createForDatabase(EListType::Crate, m_database);
    ASSERT_EQ(List::findByPath(*m_connection, EListType::Crate, {}, *root), 0);
    auto shown = root->trackCollection(DatabaseInterruptor());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(asSet(shown->ids()), asSet(everything));
    EXPECT_EQ(shown->list(), root);
    // The second drive's tracks are at the indices 2 and 3. The loose one counts as well, since
    // the root does not ask for membership in a crate.
    root->m_deviceLimit.push_back(m_librarian->deviceOfDatabase(*second));
    shown = root->trackCollection(DatabaseInterruptor());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(asSet(shown->ids()), asSet({everything[2], everything[3]}));

    // The crate's tracks over the databases of a type mask, handed back in the collection.
    auto crate = List::createForDatabase(EListType::Crate, m_database);
    ASSERT_EQ(List::loadByIdAndType(1, 4, *m_connection, *crate), 0);
    auto result = tracksOfCrate(*m_librarian, *crate, List::listOrdering(), EDatabaseType::Library,
                                TrackCollection::create(m_librarian, 4, true), DatabaseInterruptor());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(asSet(result->ids()), asSet(crated));
    EXPECT_EQ(result->list(), crate);
    auto ofCrate = crate->crateTrackCollection(EDatabaseType::Library, nullptr, List::listOrdering(),
                                               DatabaseInterruptor());
    ASSERT_NE(ofCrate, nullptr);
    EXPECT_EQ(asSet(ofCrate->ids()), asSet(crated));
    EXPECT_EQ(ofCrate->flags() & 4, 4);
    // The method works for crates only; a playlist gets a null pointer and no empty collection.
    EXPECT_EQ(newList("Set", EListType::Playlist)
                  ->crateTrackCollection(EDatabaseType::Library, nullptr, {}, DatabaseInterruptor()),
              nullptr);
    // Here the caller chooses the connections. With the first one alone, only the crated track of
    // that drive is found.
    result = tracksOfCrateInConnections(*m_librarian, *crate, {}, {m_connection},
                                        TrackCollection::create(m_librarian, 4, true), DatabaseInterruptor());
    EXPECT_EQ(result->ids(), std::vector<long long>{crated[0]});

    // The result is passed back in the collection given. Without one there is nothing to fill, and
    // the call logs a warning and returns null.
    EXPECT_EQ(tracksOfCrate(*m_librarian, *crate, {}, EDatabaseType::Library, nullptr, DatabaseInterruptor()),
              nullptr);
    EXPECT_EQ(m_log.count("Unable to pass result back, pointer was empty!", LoggingObject::Warning), 1);
    DatabaseInterruptor stopped;
    // Interrupted before the start, so the query stops at its first check. Null stands for a
    // missing collection and not for an interruption, which is noted in the log instead.
    stopped.interrupt();
    result = tracksOfCrate(*m_librarian, *crate, {}, EDatabaseType::Library,
                           TrackCollection::create(m_librarian, 4, true), stopped);
    EXPECT_NE(result, nullptr) << "the collection comes back when interrupted";
    EXPECT_EQ(m_log.count("Retrieving tracks of crate was interrupted", LoggingObject::Info), 1);

    // Adding by path: each track goes to the crate of its own database.
    const std::vector<std::shared_ptr<Track>> added = {storedTrack("first.mp3", *m_connection),
                                                       storedTrack("second.mp3", *second->connection())};
    // The list is given by path, so each track can be entered in the crate of its own database. No
    // reference rows are needed, unlike when a list object takes a track from another drive.
    ASSERT_EQ(m_librarian->addTracksToList(added, {"Techno"}, EDatabaseType::Library, -1), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList WHERE listId = 1 AND trackId = ?",
                    {added[0]->m_id.value()}),
              1);
    EXPECT_EQ(
        testsupport::scalar<long long>(*second->connection(),
                                       "SELECT COUNT(*) FROM ListTrackList WHERE listId = 1 AND trackId = ?",
                                       {added[1]->m_id.value()}),
        1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 2) << "nothing of the second drive here";
    // A null track among valid ones is answered with an error, while an empty path returns 0 and
    // adds nothing.
    EXPECT_EQ(m_librarian->addTracksToList({added[0], nullptr}, {"Techno"}, EDatabaseType::Library, -1),
              error::TrackNotFound);
    EXPECT_EQ(m_librarian->addTracksToList(added, {}, EDatabaseType::Library, -1), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList"), 2);
}

// A collection remembers how it was asked for, by search or by list, and can run that request
// again with another order. The result is moved out of the slot the caller passes, which is empty
// afterwards.
TEST_F(ListDatabaseTest, RequeryRunsTheStoredRequestAgain)
{
    std::vector<std::shared_ptr<Track>> tracks;
    for (const char* title : {"Deep House", "Deep Techno", "Acid"}) {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(media(std::string("usb1/Music/") + title + ".mp3"));
        track->m_title.setValue(title);
        ASSERT_EQ(track->store(false, *m_connection), 0);
        tracks.push_back(track);
    }
    const TrackCollection::SortOrder byTitle = {{TrackColumnTitle, 1}};

    // No result collection yet: a new one of the same kind.
    auto request = TrackCollection::create(m_librarian, 1, true);
    std::shared_ptr<TrackCollection> slot;
    // The request has neither words nor a list yet, so the new collection has the same flags and
    // no entries.
    auto fresh = request->requery(byTitle, slot, DatabaseInterruptor());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->flags(), 1);
    EXPECT_EQ(fresh->count(), 0u);

    // A search: the words and columns go with the result.
    request->setSearch({"deep"}, {TrackColumnTitle});
    slot = TrackCollection::create(m_librarian, 1, true);
    auto found = request->requery(byTitle, slot, DatabaseInterruptor());
    EXPECT_EQ(slot, nullptr) << "handed back";
    ASSERT_NE(found, nullptr);
    // The word is lower case and the titles are not, so the search ignores case. Descending by
    // title puts Deep Techno before Deep House.
    EXPECT_EQ(found->ids(), (std::vector<long long>{tracks[1]->id(), tracks[0]->id()}));
    EXPECT_EQ(found->searchWords(), std::vector<std::string>{"deep"});
    EXPECT_EQ(found->sortOrder(), byTitle);
    request->setSearch({"nothing"}, {TrackColumnTitle});
    slot = TrackCollection::create(m_librarian, 1, true);
    found = request->requery(byTitle, slot, DatabaseInterruptor());
    // Without a match a collection still comes back, and it carries the new order, so a view can
    // show the sorting even when it is empty.
    EXPECT_EQ(found->count(), 0u);
    EXPECT_EQ(found->sortOrder(), byTitle);

    // A shown list answers with its own collection.
    auto list = newList("Set", EListType::Playlist);
    std::vector<std::shared_ptr<Track>> two = {tracks[2], tracks[0]};
    ASSERT_EQ(list->addTracks(two, -1, false, false), 0);
    list->attachLibrarian(m_librarian);
    // With a list set, the list's entries are returned in list order. The words set last would
    // match neither title, yet both tracks come back.
    request->setList(list);
    slot = TrackCollection::create(m_librarian, 1, true);
    found = request->requery(List::listOrdering(), slot, DatabaseInterruptor());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->list(), list);
    EXPECT_EQ(found->ids(), (std::vector<long long>{tracks[2]->id(), tracks[0]->id()}));
}

TEST_F(ListDatabaseTest, BusyWritesAreRetriedUntilTheOtherWriterEnds)
{
    auto list = newList("Busy", EListType::Playlist);
    auto tracks = storedTracks(2);
    // Another connection of the same file holds the write lock.
    auto other = std::make_shared<UniqueDatabaseConnection>(m_log.logger(), m_database->mainPool());
    // Two wrappers on the same pooled connection would not lock each other out, and the test would
    // prove nothing.
    ASSERT_NE(&other->pooled(), &m_connection->pooled());
    // Starts the transaction as a plain statement and not with beginTransaction. The latter marks
    // it as this thread's own, and the add would fail at once, as the next test shows, instead of
    // waiting.
    ASSERT_EQ(other->executeWithValues("BEGIN IMMEDIATE", {}), 0);
    // The connection's busy handler gives up after 600 pauses; the writer ends during the
    // second round, so the list must have been answered busy once and tried again.
    int pauses = 0;
    // Replaces the waiting itself, so no real time passes. With 600 pauses per round, pause 900 is
    // the 300th of the second round; the commit there frees the lock from within the wait.
    librarian::setSleepFunction([&](std::chrono::nanoseconds) {
        if (++pauses == 900)
            other->executeWithValues("COMMIT", {});
    });
    const int result = list->addTracks(tracks, 0, false, true);
    // The function refers to locals of this test, so it is reset before the checks and before
    // those locals go out of scope.
    librarian::setSleepFunction({});
    EXPECT_EQ(result, 0);
    EXPECT_GE(pauses, 900);
    EXPECT_EQ(entries(*list).size(), 2u);
}

TEST_F(ListDatabaseTest, AWriteBlockedByAnotherTransactionOfTheSameThreadFailsAtOnce)
{
    auto list = newList("Own", EListType::Playlist);
    auto tracks = storedTracks(2);
    // This thread's own transaction on another connection of the file holds its lock.
    auto other = std::make_shared<UniqueDatabaseConnection>(m_log.logger(), m_database->mainPool());
    ASSERT_NE(&other->pooled(), &m_connection->pooled());
    // beginTransaction lets the library know which thread holds the lock. Waiting would never end
    // here, because the thread that would have to finish the other transaction is the one that
    // waits.
    ASSERT_EQ(other->beginTransaction(), 0);
    int pauses = 0;
    librarian::setSleepFunction([&](std::chrono::nanoseconds) { ++pauses; });
    // Adding with and without shift starts with different writes, and both must notice the lock
    // before they pause.
    for (const bool shift : {true, false}) {
        SCOPED_TRACE(shift ? "shifting the entries behind" : "appending");
        EXPECT_EQ(list->addTracks(tracks, 0, false, shift), error::LockedByOwnThread);
    }
    librarian::setSleepFunction({});
    EXPECT_EQ(pauses, 0) << "nothing to wait for";
    // Once the own transaction has ended, the same add works. The two refused calls left nothing
    // behind, as the two entries at the end show.
    ASSERT_EQ(other->rollbackTransaction(), 0);
    EXPECT_EQ(list->addTracks(tracks, 0, false, true), 0);
    EXPECT_EQ(entries(*list).size(), 2u);
}

// Searches inside one list. Each text has to be found in a track, case does not matter, and the
// order follows the keys given, the list positions among them.
TEST_F(ListDatabaseTest, ListsOwnQueryFindsTracksHoldingEveryText)
{
    auto list = newList("Search", EListType::Playlist);
    std::vector<std::shared_ptr<Track>> tracks;
    for (const char* title : {"Deep House", "Deep Techno", "House 50%"}) {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(media(std::string("usb1/Music/") + title + ".mp3"));
        track->m_title.setValue(title);
        ASSERT_EQ(track->store(false, *m_connection), 0);
        tracks.push_back(track);
    }
    ASSERT_EQ(list->addTracks(tracks, -1, false, false), 0);
    // Runs one search in list order into a new collection. The target's filters stay empty here;
    // the second helper below sets them.
    const auto found = [&](const std::vector<std::string>& texts) {
        auto target = TrackCollection::create(m_librarian, 16, true);
        EXPECT_EQ(list->findTracksWithOrder(*m_connection, texts, {}, {}, {{24, 0}},
                                            *TrackCollection::create(m_librarian, 16, true), target,
                                            DatabaseInterruptor()),
                  0);
        return target->ids();
    };
    EXPECT_EQ(found({}), (std::vector<long long>{tracks[0]->id(), tracks[1]->id(), tracks[2]->id()}));
    EXPECT_EQ(found({"deep", "house"}), std::vector<long long>{tracks[0]->id()});
    EXPECT_EQ(found({"50%"}), std::vector<long long>{tracks[2]->id()});
    // Read as a pattern, 5_% would match 50%. Here the underscore and the percent sign stand for
    // themselves, so nothing is found.
    EXPECT_EQ(found({"5_%"}), std::vector<long long>{});

    // Sorted by a track column, and narrowed by the target's filters.
    const auto shown = [&](const std::vector<std::string>& texts,
                           const std::vector<std::pair<int, int>>& keys,
                           const TrackCollection::FilterValues& filters) {
        auto target = TrackCollection::create(m_librarian, 16, true);
        // The filters are taken from the target collection and not from an argument, so they have
        // to be set before the call.
        target->setFilterValues(filters);
        EXPECT_EQ(list->findTracksWithOrder(*m_connection, texts, {}, {}, keys,
                                            *TrackCollection::create(m_librarian, 16, true), target,
                                            DatabaseInterruptor()),
                  0);
        return target->ids();
    };
    EXPECT_EQ(shown({"deep"}, {{TrackColumnTitle, 1}}, {}),
              (std::vector<long long>{tracks[1]->id(), tracks[0]->id()}));
    EXPECT_EQ(shown({}, {{24, 1}}, {}),
              (std::vector<long long>{tracks[2]->id(), tracks[1]->id(), tracks[0]->id()}));
    // The word deep matches two titles, and the filter, which compares the whole title, leaves one
    // of them.
    EXPECT_EQ(shown({"deep"}, {}, {{TrackColumnTitle, {ValueVariant(std::string("Deep House"))}}}),
              std::vector<long long>{tracks[0]->id()});

    // The library's track query hands a search restricted to a shown list over to it.
    auto source = list->trackCollection(DatabaseInterruptor());
    ASSERT_NE(source, nullptr);
    auto target = TrackCollection::create(m_librarian, 16, true);
    auto all = m_librarian->multipleDatabaseConnection();
    ASSERT_EQ(Track::findAllContainingTextWithOrderGetUniversalIds(*all, *m_librarian, {"deep", "house"}, {},
                                                                   {}, {m_connection}, *source, true, target,
                                                                   DatabaseInterruptor()),
              0);
    EXPECT_EQ(target->ids(), std::vector<long long>{tracks[0]->id()});
    EXPECT_EQ(target->list(), list);
}

// A list read through its own connection: in the caller's order, narrowed by its search, and
// with names and drive roots that hold quotes or wildcards kept out of the statement's text.
TEST_F(ListDatabaseTest, ListTrackQueryTakesTheCallersOrderAndSearch)
{
    // 50%_off read as a pattern would match 50xyoff too, and the last title holds double quotes.
    // Both show whether the path is bound and escaped or pasted into the statement.
    ASSERT_EQ(
        m_connection->executeWithValues(
            "INSERT INTO List (id, type, title, path) VALUES (10, 1, 'Party', 'Party;'), (11, 1, 'Sub', "
            "'Party;Sub;'), (12, 1, '50%_off', '50%_off;'), (13, 1, '50xyoff', '50xyoff;'), (14, 1, "
            "'Say \"hi\"', 'Say \"hi\";')",
            {}),
        0);
    // alpha is lower case and stands between names with capitals, so a sort that regards case
    // would put it after them.
    const std::vector<std::shared_ptr<Track>> tracks = {
        storedTrack("Charlie", *m_connection), storedTrack("alpha", *m_connection),
        storedTrack("Bravo", *m_connection), storedTrack("Delta dub", *m_connection)};
    // (list id, track, number): Party holds Charlie, alpha, Bravo; its sub-list Delta dub.
    for (const auto& [listId, track, number] : std::vector<std::tuple<int, int, int>>{
             {10, 0, 1}, {10, 1, 2}, {10, 2, 3}, {11, 3, 1}, {12, 0, 1}, {13, 1, 1}, {14, 2, 1}})
        ASSERT_EQ(
            m_connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (?, 1, ?, ?)",
                {listId, tracks[static_cast<std::size_t>(track)]->m_id.value(), number}),
            0);
    // Loads a list, runs its query with the given order and words, and returns titles in the order
    // found. The words are matched without naming columns.
    const auto titlesOf = [&](long long listId, const TrackCollection::SortOrder& order,
                              std::vector<std::string> words = {}) {
        auto list = std::make_shared<List>();
        EXPECT_EQ(List::loadByIdAndType(listId, 1, *m_connection, *list), 0);
        list->setDatabase(m_database);
        auto collection = TrackCollection::create(m_librarian, 16, true);
        collection->setList(list);
        collection->setSortOrder(order);
        collection->setSearch(std::move(words), {});
        std::vector<std::string> titles;
        EXPECT_EQ(list->queryTrackCollection(*m_connection, collection, DatabaseInterruptor()), 0);
        for (const TrackCollection::Entry& entry : collection->entries()) {
            // Entries carry universal ids, so each stored track is mapped to its own before
            // comparing. An entry that belongs to none of the four tracks adds no title.
            for (const auto& track : tracks)
                if (m_database->addTrackIdMapping(track->m_id.value()) == entry.trackId)
                    titles.push_back(track->m_title.value());
        }
        return titles;
    };
    using Titles = std::vector<std::string>;
    // Delta dub from the list below does not appear: this query reads the list itself and not what
    // lies under it.
    EXPECT_EQ(titlesOf(10, {}), (Titles{"Charlie", "alpha", "Bravo"})) << "no order: the positions";
    EXPECT_EQ(titlesOf(10, {{TrackColumnTitle, 0}}), (Titles{"alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(titlesOf(10, {{TrackColumnTitle, 1}}), (Titles{"Charlie", "Bravo", "alpha"}));
    EXPECT_EQ(titlesOf(10, {{TrackColumnListTrackNumber1, 1}}), (Titles{"Bravo", "alpha", "Charlie"}));
    EXPECT_EQ(titlesOf(10, {{TrackColumnTitle, 0}}, {"a"}), (Titles{"alpha", "Bravo", "Charlie"}))
        << "every title holds an a";
    EXPECT_EQ(titlesOf(10, {{TrackColumnTitle, 0}}, {"ar"}), (Titles{"Charlie"}));
    EXPECT_EQ(titlesOf(10, {{TrackColumnTitle, 0}}, {"zz"}), Titles{}) << "no match: an empty list, no error";
    // List 13 holds alpha. If the wildcards in the name were active, alpha would be here as well.
    EXPECT_EQ(titlesOf(12, {{TrackColumnTitle, 0}}), (Titles{"Charlie"})) << "% and _ match only themselves";
    EXPECT_EQ(titlesOf(14, {{TrackColumnDrive, 0}, {TrackColumnTitle, 0}}), (Titles{"Bravo"}));

    // The statement itself: a plain path gives the text as ever, without an ESCAPE clause.
    auto party = std::make_shared<List>();
    ASSERT_EQ(List::loadByIdAndType(10, 1, *m_connection, *party), 0);
    auto shown = TrackCollection::create(m_librarian, 16, true);
    shown->setList(party);
    std::string text;
    std::vector<ValueVariant> values;
    // The path P is used as it is given, without adding a semicolon, and the flag behind the type
    // appends the wildcard. A caller that wants one list must pass its path with the closing
    // semicolon.
    ASSERT_EQ(buildListTrackQuery(*m_connection, {}, {}, {}, {{TrackColumnFilename, 0}}, *shown, "P", 1, true,
                                  text, values),
              0);
    // A plain column of Track needs one join and no bound category, so only the path and the list
    // type are bound.
    EXPECT_EQ(text,
              "SELECT tl.trackId, tl.trackNumber, tl.id FROM ListTrackList AS tl LEFT JOIN Track AS j0 ON "
              "j0.id = tl.trackId WHERE tl.listId IN (SELECT id FROM List WHERE path LIKE ?) AND "
              "tl.listType = ? ORDER BY UPPER( j0.filename ) ASC");
    EXPECT_EQ(values, (std::vector<ValueVariant>{std::string("P%"), 1}));
    // The title is a category: its join binds the category before the path.
    ASSERT_EQ(buildListTrackQuery(*m_connection, {}, {}, {}, {{TrackColumnTitle, 0}}, *shown, "P", 1, true,
                                  text, values),
              0);
    EXPECT_EQ(text,
              "SELECT tl.trackId, tl.trackNumber, tl.id FROM ListTrackList AS tl LEFT JOIN MetaData AS j0 "
              "ON j0.id = tl.trackId AND j0.type = ?  WHERE tl.listId IN (SELECT id FROM List WHERE path "
              "LIKE ?) AND tl.listType = ? ORDER BY UPPER( j0.text ) ASC");
    EXPECT_EQ(values, (std::vector<ValueVariant>{Track().m_title.referenceCategory(), std::string("P%"), 1}));
    // Without sort keys there is no join and no ORDER BY, and without the flag the path is bound
    // with no wildcard.
    ASSERT_EQ(buildListTrackQuery(*m_connection, {}, {}, {}, {}, *shown, "P", 1, false, text, values), 0);
    EXPECT_EQ(text, "SELECT tl.trackId, tl.trackNumber, tl.id FROM ListTrackList AS tl WHERE tl.listId IN "
                    "(SELECT id FROM List WHERE path LIKE ?) AND tl.listType = ? ");
    EXPECT_EQ(values, (std::vector<ValueVariant>{std::string("P"), 1}));
    // Both special characters of the name get a backslash, and the ESCAPE clause that gives it its
    // meaning appears only in this case.
    ASSERT_EQ(buildListTrackQuery(*m_connection, {}, {}, {}, {}, *shown, "50%_off;", 1, false, text, values),
              0);
    EXPECT_NE(text.find("path LIKE ? ESCAPE '\\')"), std::string::npos) << text;
    EXPECT_EQ(values, (std::vector<ValueVariant>{std::string("50\\%\\_off;"), 1}));

    // The drive is the drive's root between quotes, and orders by name; the title after it
    // joins the track table of its own.
    ASSERT_EQ(buildListTrackQuery(*m_connection, {}, {}, {},
                                  {{TrackColumnDrive, 0}, {TrackColumnFilename, 1}}, *shown, "P", 1, false,
                                  text, values),
              0);
    const std::shared_ptr<Device> device = m_librarian->deviceOfDatabase(*m_database);
    ASSERT_NE(device, nullptr);
    // The alias of the title's join is j1 and not j0: aliases follow the place of the sort key,
    // and the drive at place 0 needs no table.
    EXPECT_EQ(text.rfind("SELECT tl.trackId, tl.trackNumber, tl.id, \"" + device->path() +
                             "\" AS drive  FROM "
                             "ListTrackList AS tl LEFT JOIN Track AS j1 ON j1.id = tl.trackId ",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.substr(text.find(" ORDER BY")), " ORDER BY drive ASC, UPPER( j1.filename ) DESC");
    // A copy row orders by whether it exists, and binds no category.
    ASSERT_EQ(buildListTrackQuery(*m_connection, {}, {}, {}, {{TrackColumnIsInCopiedTrack, 0}}, *shown, "P",
                                  1, false, text, values),
              0);
    EXPECT_NE(text.find("LEFT JOIN CopiedTrack AS j0 ON j0.trackId = tl.trackId WHERE"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ORDER BY ( j0."), std::string::npos) << text;
    // The 18 characters compared are the end of the statement. Path and type are the only values,
    // since this join names no category.
    EXPECT_EQ(text.substr(text.size() - 18), " IS NOT NULL ) ASC");
    EXPECT_EQ(values.size(), 2u);
    // None of the tracks is a copy, so the first key makes all of them equal and the title
    // decides.
    EXPECT_EQ(titlesOf(10, {{TrackColumnIsInCopiedTrack, 0}, {TrackColumnTitle, 0}}),
              (Titles{"alpha", "Bravo", "Charlie"}));
    // A second sort on the same category shares its join; a search joins after the sort items.
    ASSERT_EQ(buildListTrackQuery(*m_connection, {"dub"}, {}, {}, {{1, 0}, {1, 1}}, *shown, "P", 1, false,
                                  text, values),
              0);
    // The second key shares the join of the first but still uses up its place. No j1 appears, and
    // the search that follows begins with j2.
    EXPECT_EQ(text.find("AS j1 "), std::string::npos) << text;
    EXPECT_NE(text.find("ORDER BY UPPER( j0.text ) ASC, UPPER( j0.text ) DESC"), std::string::npos) << text;
    EXPECT_NE(text.find("LEFT JOIN Track AS j2 "), std::string::npos) << text;
}

// A drive whose root holds a double quote: the root stays one text of the statement.
TEST_F(ListDatabaseTest, ADriveRootWithAQuoteStaysOneTextOfTheListQuery)
{
    // The quote is part of the folder name and so ends up in the path of the device.
    const std::shared_ptr<Database> odd =
        m_librarian->databaseForPathAndType(media("a\"b/Music/x.mp3"), EDatabaseType::Library);
    ASSERT_NE(odd, nullptr);
    Database::ThreadConnectionScope scope(odd);
    const std::shared_ptr<UniqueDatabaseConnection> connection = odd->connection();
    ASSERT_NE(connection, nullptr);
    const std::shared_ptr<Track> track = storedTrack("Echo", *connection);
    ASSERT_EQ(connection->executeWithValues(
                  "INSERT INTO List (id, type, title, path) VALUES (5, 1, 'L', 'L;')", {}),
              0);
    ASSERT_EQ(connection->executeWithValues(
                  "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (5, 1, ?, 1)",
                  {track->m_id.value()}),
              0);
    auto list = std::make_shared<List>();
    ASSERT_EQ(List::loadByIdAndType(5, 1, *connection, *list), 0);
    auto collection = TrackCollection::create(m_librarian, 16, true);
    collection->setList(list);
    collection->setSortOrder({{TrackColumnDrive, 0}});
    std::string text;
    std::vector<ValueVariant> values;
    ASSERT_EQ(buildListTrackQuery(*connection, {}, {}, {}, {{TrackColumnDrive, 0}}, *collection, "L;", 1,
                                  false, text, values),
              0);
    const std::shared_ptr<Device> device = m_librarian->deviceOfDatabase(*odd);
    ASSERT_NE(device, nullptr);
    // Inside quoted text SQL writes a double quote as two. Left single, it would end the text
    // early and the rest of the root would be read as SQL.
    std::string doubled = device->path();
    doubled.replace(doubled.find('"'), 1, "\"\"");
    EXPECT_NE(text.find(", \"" + doubled + "\" AS drive"), std::string::npos) << text;
    // Runs the statement as well, because a text that looks right may still not parse.
    ASSERT_EQ(list->queryTrackCollection(*connection, collection, DatabaseInterruptor()), 0);
    ASSERT_EQ(collection->entries().size(), 1u);
}

// The older layout has its own class but writes the same entry table, so entries and the listener
// work for it too. The steps build on each other: each starts from the numbers the one before
// left.
TEST_F(ListDatabaseTest, OlderListLayoutAddsNumbersAndRemovesItsEntries)
{
    const std::vector<std::shared_ptr<Track>> t = storedTracks(5);
    List_1_9_1 mix, other;
    olderPlaylist(mix, 1, "Mix");
    olderPlaylist(other, 2, "Other");
    EXPECT_EQ(mix.m_path.value(), "Mix;");
    const auto local = [&](int i) { return t[i]->m_id.value(); };
    using Entries = std::vector<std::pair<long long, int>>;

    ASSERT_EQ(mix.addTracks({t[0], t[1], t[2]}, -1, false, false), 0);
    // Three entries are there, so the append begins at 4. The null track is passed over before
    // numbers are given out, and the fourth track gets 4 and not 5.
    ASSERT_EQ(mix.addTracks({nullptr, t[3]}, -1, false, false), 0);
    EXPECT_EQ(entries(mix), (Entries{{local(0), 1}, {local(1), 2}, {local(2), 3}, {local(3), 4}}))
        << "appended from 4; a null track takes no number";
    // Position 0 with shift moves the four entries from 1 to 4 up to 2 to 5 and frees 1.
    ASSERT_EQ(mix.addTracks({t[4]}, 0, false, true), 0);
    EXPECT_EQ(entries(mix),
              (Entries{{local(4), 1}, {local(0), 2}, {local(1), 3}, {local(2), 4}, {local(3), 5}}));
    EXPECT_EQ(mix.trackCount(), 5);
    EXPECT_EQ(mix.highestTrackNumber(), 5);
    // The second playlist lies in the same table and must not notice the adds and shifts of the
    // first.
    EXPECT_TRUE(entries(other).empty());
    ASSERT_FALSE(m_events->added.empty());
    EXPECT_EQ(m_events->added.back(),
              std::make_tuple(mix.librarianId(), std::vector<long long>{t[4]->id()}, 1));
    EXPECT_EQ(mix.addTracks({}, -1, false, false), 0);

    // Takes out the numbers 2 and 4 of five. The rest, formerly 1, 3 and 5, are numbered 1, 2, 3
    // again.
    ASSERT_EQ(mix.removeTracks({t[0]->id(), t[2]->id()}), 0);
    EXPECT_EQ(entries(mix), (Entries{{local(4), 1}, {local(1), 2}, {local(3), 3}}));
    // The argument is the number as stored, counted from 1, so this removes the first entry.
    ASSERT_EQ(mix.removeTracksAtPositions({1}), 0);
    EXPECT_EQ(entries(mix), (Entries{{local(1), 1}, {local(3), 2}}));

    // The unknown id in the middle is passed over and leaves no gap: the two known tracks get 1
    // and 2, and the append that follows continues with 3.
    ASSERT_EQ(other.writeTracksById({t[0]->id(), 987654, t[2]->id()}), 0);
    EXPECT_EQ(entries(other), (Entries{{local(0), 1}, {local(2), 2}}));
    ASSERT_EQ(other.addTracksById({t[3]->id()}, -1), 0);
    EXPECT_EQ(entries(other), (Entries{{local(0), 1}, {local(2), 2}, {local(3), 3}}));

    ASSERT_EQ(mix.removeAllTracks(), 0);
    EXPECT_TRUE(entries(mix).empty());
    // Asked twice, a list gives the same id, while the two lists have different ones. -1 is what a
    // list without a database answers elsewhere.
    EXPECT_EQ(mix.librarianId(), mix.librarianId());
    EXPECT_NE(mix.librarianId(), other.librarianId());
    EXPECT_NE(mix.librarianId(), -1);
}

TEST_F(ListDatabaseTest, OlderListLayoutUndoesOnlyItsOwnFailedAdd)
{
    const std::vector<std::shared_ptr<Track>> t = storedTracks(3);
    List_1_9_1 mix;
    olderPlaylist(mix, 1, "Mix");
    ASSERT_EQ(mix.addTracks({t[0]}, -1, false, false), 0);
    const auto before = entries(mix);
    // Refuses only the third track. The add below fails at its second new entry, after the shift
    // and the first entry were written, which is the state that has to be undone.
    ASSERT_EQ(m_connection->executeWithValues(
                  "CREATE TEMP TRIGGER refuse BEFORE INSERT ON ListTrackList WHEN "
                  "NEW.trackId = " +
                      std::to_string(t[2]->m_id.value()) + " BEGIN SELECT RAISE(ABORT, 'refused'); END",
                  {}),
              0);

    // A migration step's transaction, with its own work done before the call.
    ASSERT_EQ(m_connection->executeWithValues("BEGIN TRANSACTION", {}), 0);
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO List (id, type, title, path, isFolder) VALUES (5, 1, 'Kept', 'Kept;', 0)", {}),
              0);
    // Only this call's own work may be taken back. A rollback of the whole transaction would also
    // lose the list Kept and leave no open transaction, so the COMMIT below would fail.
    EXPECT_NE(mix.addTracks({t[1], t[2]}, 0, false, true), 0);
    EXPECT_EQ(entries(mix), before) << "the shift and the first new entry are undone";
    EXPECT_EQ(m_connection->executeWithValues("COMMIT TRANSACTION", {}), 0)
        << "the step's transaction goes on";
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE title = 'Kept'"), 1);
}
