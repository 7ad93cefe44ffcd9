/*
 * Pins the database schema that the row classes describe: the exact CREATE TABLE text, whether
 * SQLite accepts it, which columns are indexed, and what the column registry reports. The fixture
 * tests build a row through a factory and pass its table name and columns to a live connection,
 * which generates the SQL. The plain tests need no database and read the answers from row members
 * or from SchemaData. Column definitions in SchemaData are shared between rows, so several tests
 * depend on a row having been built before the registry is queried.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/pool/UniqueDatabaseConnection.h"

#include "Librarian/schema/SchemaData.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/Information.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListHierarchy.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/MetaData.h"
#include "Librarian/tables/Pack.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Ravudedos.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/frozen/Crate_1_8_1.h"
#include "Librarian/tables/frozen/List_1_9_1.h"
#include "Librarian/tables/frozen/Lists_1_7_1.h"
#include "Librarian/tables/frozen/MetaData1_3_0.h"

#include <sqlite3.h>

#include <functional>
#include <set>
#include <thread>

using namespace librarian;

namespace {

using RowFactory = std::function<std::unique_ptr<MappingClassBase>()>;

// Wraps construction of one row class in a callable, so classes with different types can sit in
// one table. Each call makes a new default-constructed row and hands it over as a unique_ptr to
// the base, so Row must derive from MappingClassBase.
template <class Row> RowFactory factory()
{
    return [] { return std::make_unique<Row>(); };
}

// Every row class, current and frozen.
const std::vector<std::pair<std::string, RowFactory>>& allRowClasses()
{
    // A function-local static is initialised once even when several threads arrive together, which
    // the threaded test at the end relies on. It holds factories, so filling it builds no rows. A
    // new row class has to be added here by hand, or the tests that walk this list skip it. The
    // strings only label failures and may differ from the SQL table name: Crate_1_8_1 creates a
    // table called Crate.
    static const std::vector<std::pair<std::string, RowFactory>> rows = {
        {"AlbumArt", factory<AlbumArt>()},
        {"CopiedTrack", factory<CopiedTrack>()},
        {"RavudedoEntities", factory<RavudedoEntitiesMappingClass>()},
        {"Ravudedos", factory<RavudedosMappingClass>()},
        {"Information", factory<Information>()},
        {"List", factory<List>()},
        {"ListHierarchy", factory<ListHierarchy>()},
        {"ListParentList", factory<ListParentList>()},
        {"ListTrackList", factory<ListTrackList>()},
        {"MetaData", factory<MetaData>()},
        {"MetaDataInteger", factory<MetaDataInteger>()},
        {"PerformanceData", factory<PerformanceData>()},
        {"Track", factory<Track>()},
        {"Pack", factory<Pack>()},
        {"ChangeLog", factory<ChangeLog>()},
        {"List_1_9_1", factory<List_1_9_1>()},
        {"Crate_1_8_1", factory<Crate_1_8_1>()},
        {"CrateParentList_1_8_1", factory<CrateParentList_1_8_1>()},
        {"CrateHierarchy_1_8_1", factory<CrateHierarchy_1_8_1>()},
        {"CrateTrackList_1_8_1", factory<CrateTrackList_1_8_1>()},
        {"MetaData1_3_0", factory<MetaData1_3_0>()},
        {"MetaDataInteger1_3_0", factory<MetaDataInteger1_3_0>()},
        {"Playlist_1_7_1", factory<Playlist_1_7_1>()},
        {"Historylist_1_7_1", factory<Historylist_1_7_1>()},
        {"Preparelist_1_7_1", factory<Preparelist_1_7_1>()},
        {"HistorylistTrackList_1_7_1", factory<HistorylistTrackList_1_7_1>()},
        {"PlaylistTrackList_1_7_1", factory<PlaylistTrackList_1_7_1>()},
        {"PreparelistTrackList_1_7_1", factory<PreparelistTrackList_1_7_1>()},
        {"CopiedTrack1_3_0", factory<CopiedTrack1_3_0>()},
        {"CopiedTrack1_4_0", factory<CopiedTrack1_4_0>()},
    };
    return rows;
}

// Adds a connection, opened on first use, to the library fixture, and a shortcut from a row to its
// CREATE TABLE text.
class SchemaTest : public testsupport::LibraryTest
{
protected:
    // The row supplies only its table name and columns; the connection composes the statement. A
    // failing comparison can therefore come from the column definitions or from the SQL generator.
    std::string ddl(MappingClassBase& row)
    {
        return connection().createTableStatement(row.tableName(), row.columns());
    }

    DatabaseConnectionInterface& connection()
    {
        // The first call opens the database and later calls in the same test reuse it, so a test
        // that never asks for a connection does not open one here.
        if (!m_connection) {
            m_database = makeDatabase("usb");
            m_connection = m_database->connection();
        }
        return *m_connection;
    }

    // Declared before m_connection because members are destroyed in reverse order: the fixture
    // lets go of the connection first and the database after it.
    std::shared_ptr<Database> m_database;
    std::shared_ptr<DatabaseConnectionInterface> m_connection;
};

} // namespace

// Compares whole strings, so spacing counts too, such as the two blanks before ON DELETE and the
// blank between a PRIMARY KEY clause and its comma. Frozen classes are covered as well: List has
// eight columns while List_1_9_1, which writes to the same table name, has five.
TEST_F(SchemaTest, TableStatementsOfTheCurrentSchema)
{
    // Adjacent literals are joined by the compiler, so the line breaks inside a statement are not
    // part of the expected text. The cases cover the different key forms: inline with
    // AUTOINCREMENT (AlbumArt), inline without it (PerformanceData), and a trailing clause for one
    // column (CopiedTrack) or two (List). Track's statement lists 18 columns, although its
    // iterator visits 45 values.
    const std::vector<std::pair<RowFactory, std::string>> cases = {
        {factory<AlbumArt>(),
         "CREATE TABLE AlbumArt ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [hash] TEXT, [albumArt] BLOB)"},
        {factory<MetaData>(),
         "CREATE TABLE MetaData ( [id] INTEGER, [type] INTEGER, [text] TEXT, PRIMARY KEY ( [id], [type] ) , "
         "FOREIGN KEY ( [id] ) REFERENCES Track ( [id] )  ON DELETE CASCADE)"},
        {factory<RavudedosMappingClass>(),
         "CREATE TABLE Ravudedos ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [title] TEXT, [path] TEXT, "
         "[trackCount] INTEGER, [parentRavudedoId] INTEGER, [syncState] INTEGER, [nextRavudedoId] INTEGER, "
         "[lastEditTime] INTEGER, CONSTRAINT C_NEXT_LIST_ID_UNIQUE_FOR_PARENT UNIQUE "
         "([parentRavudedoId],[nextRavudedoId]), CONSTRAINT C_NAME_UNIQUE_FOR_PARENT UNIQUE "
         "([title],[parentRavudedoId]))"},
        {factory<PerformanceData>(),
         "CREATE TABLE PerformanceData ( [id] INTEGER PRIMARY KEY, [isAnalyzed] NUMERIC, [isRendered] "
         "NUMERIC, "
         "[trackData] "
         "BLOB, [highResolutionWaveFormData] BLOB, [overviewWaveFormData] BLOB, [beatData] BLOB, [quickCues] "
         "BLOB, [loops] BLOB, [hasSeratoValues] NUMERIC, [hasRekordboxValues] NUMERIC, [hasTraktorValues] "
         "NUMERIC)"},
        {factory<Track>(),
         "CREATE TABLE Track ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [playOrder] INTEGER, [length] "
         "INTEGER, "
         "[lengthCalculated] INTEGER, [bpm] INTEGER, [year] INTEGER, [path] TEXT, [filename] TEXT, [bitrate] "
         "INTEGER, [bpmAnalyzed] REAL, [trackType] INTEGER, [isExternalTrack] NUMERIC, "
         "[uuidOfExternalDatabase] "
         "TEXT, [idTrackInExternalDatabase] INTEGER, [idAlbumArt] INTEGER, [fileBytes] INTEGER, "
         "[pdbImportKey] "
         "INTEGER, [uri] TEXT, CONSTRAINT C_path UNIQUE ([path]), FOREIGN KEY ( [idAlbumArt] ) REFERENCES "
         "AlbumArt ( [id] )  ON DELETE RESTRICT)"},
        {factory<List>(),
         "CREATE TABLE List ( [id] INTEGER, [type] INTEGER, [title] TEXT, [path] TEXT, [isFolder] NUMERIC, "
         "[trackCount] INTEGER, [ordering] INTEGER, [isExplicitlyExported] NUMERIC DEFAULT 1, PRIMARY KEY ( "
         "[id], [type] ) )"},
        {factory<ListTrackList>(),
         "CREATE TABLE ListTrackList ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [listId] INTEGER, [listType] "
         "INTEGER, [trackId] INTEGER, [trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, [trackNumber] "
         "INTEGER, FOREIGN KEY ( [listId], [listType] ) REFERENCES List ( [id], [type] )  ON DELETE CASCADE, "
         "FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE)"},
        {factory<ListHierarchy>(),
         "CREATE TABLE ListHierarchy ( [listId] INTEGER, [listType] INTEGER, [listIdChild] INTEGER, "
         "[listTypeChild] INTEGER, FOREIGN KEY ( [listId], [listType] ) REFERENCES List ( [id], [type] )  ON "
         "DELETE CASCADE, FOREIGN KEY ( [listIdChild], [listTypeChild] ) REFERENCES List ( [id], [type] )  "
         "ON "
         "DELETE CASCADE)"},
        {factory<CopiedTrack>(), "CREATE TABLE CopiedTrack ( [trackId] INTEGER, [uuidOfSourceDatabase] TEXT, "
                                 "[idOfTrackInSourceDatabase] "
                                 "INTEGER, PRIMARY KEY ( [trackId] ) , FOREIGN KEY ( [trackId] ) REFERENCES "
                                 "Track ( [id] )  ON DELETE "
                                 "CASCADE)"},
        {factory<Pack>(),
         "CREATE TABLE Pack ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [packId] TEXT, [changeLogDatabaseUuid] "
         "TEXT, [changeLogId] INTEGER)"},
        {factory<Crate_1_8_1>(),
         "CREATE TABLE Crate ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [title] TEXT, [path] TEXT)"},
        {factory<CopiedTrack1_3_0>(), "CREATE TABLE CopiedTrack ( [trackId] INTEGER, PRIMARY KEY ( [trackId] "
                                      ") , FOREIGN KEY ( [trackId] ) "
                                      "REFERENCES Track ( [id] )  ON DELETE CASCADE)"},
        {factory<CopiedTrack1_4_0>(), "CREATE TABLE CopiedTrack ( [trackId] INTEGER, [uuidOfSourceDatabase] "
                                      "TEXT, [idOfTrackInSourceDatabase] "
                                      "INTEGER, PRIMARY KEY ( [trackId] ) , FOREIGN KEY ( [trackId] ) "
                                      "REFERENCES Track ( [id] )  ON DELETE "
                                      "CASCADE)"},
        {factory<MetaData1_3_0>(),
         "CREATE TABLE MetaData ( [id] INTEGER, [type] INTEGER, [text] TEXT, PRIMARY KEY ( [id], [type] ) , "
         "FOREIGN KEY ( [id] ) REFERENCES Track ( [id] )  ON DELETE CASCADE)"},
        {factory<PlaylistTrackList_1_7_1>(), "CREATE TABLE PlaylistTrackList ( [playlistId] INTEGER, "
                                             "[trackId] INTEGER, [trackIdInOriginDatabase] "
                                             "INTEGER, [databaseUuid] TEXT, [trackNumber] INTEGER, FOREIGN "
                                             "KEY ( [playlistId] ) REFERENCES Playlist "
                                             "( [id] )  ON DELETE CASCADE, FOREIGN KEY ( [trackId] ) "
                                             "REFERENCES Track ( [id] )  ON DELETE CASCADE)"},
        {factory<Preparelist_1_7_1>(),
         "CREATE TABLE Preparelist ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [title] TEXT)"},
        {factory<List_1_9_1>(),
         "CREATE TABLE List ( [id] INTEGER, [type] INTEGER, [title] TEXT, [path] TEXT, [isFolder] NUMERIC, "
         "PRIMARY KEY ( [id], [type] ) )"},
    };
    for (const auto& [make, expected] : cases) {
        auto row = make();
        // EXPECT rather than ASSERT, so one mismatch does not hide differences in the remaining
        // tables.
        EXPECT_EQ(ddl(*row), expected);
    }
}

// Foreign keys may name tables that are absent here, since SQLite does not look up the parent
// table when it runs CREATE TABLE. This checks that each statement is accepted, not that the
// tables fit together.
TEST_F(SchemaTest, EveryTableStatementRunsOnAnEmptyDatabase)
{
    std::set<std::string> tables;
    for (const auto& [name, make] : allRowClasses()) {
        auto row = make();
        const std::string text = ddl(*row);
        sqlite3* handle = nullptr;
        // Opening ":memory:" gives a new private database on each pass. Sharing one would fail,
        // because several classes use the same table name; the three CopiedTrack classes, for
        // example, would collide on the second CREATE TABLE. ASSERT stops the test here because
        // the calls below need an open handle.
        ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
        char* message = nullptr;
        // SQLite allocates the message only on an error, so it stays null on success and the
        // output has to guard against that.
        EXPECT_EQ(sqlite3_exec(handle, text.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << name << ": " << (message ? message : "") << "\n"
            << text;
        // Must come after the check above, which still reads the message. Passing null to
        // sqlite3_free is harmless, so the success path needs no branch.
        sqlite3_free(message);
        sqlite3_close(handle);
    }
}

TEST_F(SchemaTest, IndexesFollowTheIndexFlags)
{
    // A new main file gets its tables from the row classes.
    std::shared_ptr<StatementInterface> names;
    // Zero means success here. ASSERT guards the loop below, which dereferences the statement this
    // call fills in. ORDER BY fixes the order for the vector comparison, so the hash index comes
    // before the id index.
    ASSERT_EQ(
        connection().createStatement(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'AlbumArt' ORDER BY name",
            names),
        0);
    std::vector<std::string> found;
    // Zero means a row is ready, and any other result ends the loop. If it ended early, the list
    // would be short and the comparison below would fail.
    while (names->executeForNextResult() == 0) {
        std::string name;
        names->readString(0, name);
        found.push_back(name);
    }
    // Two of AlbumArt's three columns are indexed; the albumArt blob is not. The names follow the
    // pattern index_, table, underscore, column.
    EXPECT_EQ(found, (std::vector<std::string>{"index_AlbumArt_hash", "index_AlbumArt_id"}));

    // Keys registered as plain auto-increment keys get no index, list entry ids neither.
    ListTrackList entry;
    EXPECT_FALSE(entry.m_id.isIndexed());
    EXPECT_TRUE(entry.m_listId.isIndexed());
    Pack pack;
    EXPECT_FALSE(pack.m_id.isIndexed());
}

TEST(TrackSchema, IteratesItsFortyFiveValuesInColumnOrder)
{
    Track track;
    std::vector<const ValueBase*> visited;
    // Stores addresses, not values, so the checks below can tell exactly which member was visited.
    // This works because the iterator yields references to the track's own members.
    for (ValueBase& value : track.valueIterator())
        visited.push_back(&value);
    // ASSERT, because the fixed positions read below, up to 43, would run past the end of a
    // shorter vector.
    ASSERT_EQ(visited.size(), 45u);
    EXPECT_EQ(visited[0], &track.m_id);
    EXPECT_EQ(visited[3], &track.m_lengthCalculated);
    EXPECT_EQ(visited[41], &track.m_pdbImportKey);
    EXPECT_EQ(visited[42], &track.m_metaDataInteger12);
    EXPECT_EQ(visited[43], &track.m_metaDataText17);
    // The last position is 44. The uri is a real column of the Track table, yet it comes after the
    // metadata values at 42 and 43, so the metadata does not simply follow the table's own
    // columns.
    EXPECT_EQ(visited.back(), &track.m_uri);
    // These members exist on the row but must stay out of the iteration, so code that walks
    // valueIterator() never sees them.
    for (const ValueBase* hidden : std::initializer_list<const ValueBase*>{
             &track.m_listTrackNumber1, &track.m_listTrackNumber2, &track.m_isInCopiedTrack, &track.m_drive,
             &track.m_metaDataText14})
        EXPECT_EQ(std::count(visited.begin(), visited.end(), hidden), 0);
    // A set drops duplicates, so 45 distinct addresses out of 45 visits proves that no member is
    // visited twice.
    EXPECT_EQ(std::set<const ValueBase*>(visited.begin(), visited.end()).size(), 45u);

    // The category columns name their owner's table and key, and their own table apart.
    EXPECT_EQ(track.m_title.tableName(), "Track");
    // For such a value, columnName() gives the key in the owning table, while name() gives the
    // column that holds the data. The title thus reports Track, id and text, and the last test
    // shows its referenceTable() as MetaData.
    EXPECT_EQ(track.m_title.columnName(), "id");
    EXPECT_EQ(track.m_title.name(), "text");
    EXPECT_EQ(track.m_listTrackNumber1.referenceTable(), "ListTrackList");
    EXPECT_TRUE(track.m_key.referenceFlag());
    EXPECT_FALSE(track.m_rating.referenceFlag());
    EXPECT_EQ(track.m_drive.tableName(), "Track");

    // Two rows share one table-name object and one column order.
    Track other;
    // Compares addresses, so tableName() has to return a reference to shared storage; equal text
    // in two separate strings would fail.
    EXPECT_EQ(&track.tableName(), &other.tableName());
}

TEST(SchemaRegistry, LookupsAndFirstRegistrationWins)
{
    // Looking up an id that has no definition yields an empty, unindexed one instead of failing.
    // The test needs 150 to stay unassigned.
    const ColumnDefinition& unused = SchemaData::column(150);
    EXPECT_TRUE(unused.tableName.empty());
    EXPECT_TRUE(unused.columnName.empty());
    EXPECT_FALSE(unused.isIndexed);
    // Checked after the lookup, so it also shows that reading a missing column does not register
    // it.
    EXPECT_FALSE(SchemaData::isRegistered(150));

    // Built first so that the column is already registered when the competing registration below
    // arrives; otherwise that one would be the first and would win.
    List first;
    // Keeps the address, so the later check can show that the entry was neither replaced nor
    // moved.
    const ColumnDefinition* exported = &SchemaData::column(List_isExplicitlyExported);
    // Offers a different table, column name and default for the same id. All of it must be
    // ignored: a List built afterwards still reports table List and default "1", matching the
    // DEFAULT 1 in its CREATE TABLE text.
    SchemaData::registerColumnWithDefault(List_isExplicitlyExported, "Other", "other", ValueVariant(false),
                                          true, {}, false);
    List second;
    EXPECT_EQ(&SchemaData::column(List_isExplicitlyExported), exported);
    EXPECT_TRUE(second.m_isExplicitlyExported.hasDefault());
    EXPECT_EQ(second.m_isExplicitlyExported.defaultValueText(), "1");
    EXPECT_EQ(second.m_isExplicitlyExported.tableName(), "List");

    // Keys: type of the category tables reports keyFlag false, PerformanceData's key is
    // never pending.
    MetaData metaData;
    // The type column is part of MetaData's primary key, PRIMARY KEY ( [id], [type] ), yet
    // keyFlag() is false for it. Code looking for key columns cannot rely on that flag alone.
    EXPECT_FALSE(metaData.m_type.keyFlag());
    EXPECT_TRUE(metaData.m_type.isKeyPending());
    // One column can hold both roles: MetaData's id is half of the primary key and also points to
    // Track.
    EXPECT_TRUE(metaData.m_id.isPrimaryKey());
    EXPECT_TRUE(metaData.m_id.isForeignKey());
    PerformanceData performance;
    // The key is null in a new row and still not pending, so a null key must not be taken as a
    // pending one.
    EXPECT_FALSE(performance.m_id.isKeyPending());
    EXPECT_TRUE(performance.m_id.isNull());
    Track track;
    EXPECT_EQ(track.m_idAlbumArt.foreignTable(), "AlbumArt");
    EXPECT_FALSE(track.m_idAlbumArt.isPrimaryKey());
}

// Rows are first built on library threads; the registry must take that (run under TSan).
TEST(SchemaRegistry, FirstConstructionOnSeveralThreads)
{
    std::vector<std::thread> threads;
    // Acts as a starting gate: each thread adds one and spins until all four have arrived, so the
    // constructions overlap instead of running one after another.
    std::atomic<int> ready{0};
    // The count must equal the 4 in the wait condition below. With fewer threads the gate would
    // never open and the test would hang.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ready] {
            ++ready;
            while (ready.load() < 4)
                std::this_thread::yield();
            // Each thread builds every row class and drops the row at once; what counts is the
            // registration work done during construction. The first call to allRowClasses() may
            // itself be contended.
            for (const auto& entry : allRowClasses())
                entry.second();
        });
    }
    // The threads hold a reference to ready, so they must finish before it goes out of scope.
    // Destroying a thread that is still joinable would also terminate the program.
    for (auto& thread : threads)
        thread.join();
    // Built after the joins, to check that the definitions came through the concurrent
    // construction intact, including the constraint name and the referenced table.
    Track track;
    EXPECT_EQ(track.m_path.uniqueConstraintNames(), std::vector<std::string>{"C_path"});
    EXPECT_EQ(track.m_title.referenceTable(), "MetaData");
}
