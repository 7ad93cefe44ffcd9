/*
 * Runs chains of library migrations against real SQLite files and checks what they leave behind.
 * The fixture writes an old pair of files, m.db and p.db, into the folder of a pretend drive.
 * Plugging the drive in makes the Librarian open and migrate them, and the tests then read the
 * pair through new library connections, through SQLite itself, or as a dump or raw bytes. Results
 * are compared with literal values, with a newly made library, or with an uninterrupted run. A
 * test has to choose the old schema first, then write the files, then plug in, and it replaces the
 * Librarian between runs that must not share state.
 */
#include "Librarian/tests/LibrarianTestSupport.h"
#include "Librarian/tests/OldLibraryFixture.h"
#include "Librarian/tests/OldTrackData.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/migration/DatabaseMigration1_0_0_to_1_1_0.h"
#include "Librarian/migration/DatabaseMigration1_1_0_to_1_2_0.h"
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"
#include "Librarian/migration/MigrationSteps1_11_2_to_1_16_1.h"
#include "Librarian/migration/MigrationSteps1_16_1_to_1_17_0.h"
#include "Librarian/migration/MigrationToolkit.h"
#include "Librarian/tables/List.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

using namespace librarian;

namespace {

// The rows of every table and the stored schema of a file, as one text.
std::string dump(const std::string& file)
{
    // The text goes beside the file, so the folder must be writable. The path stands in single
    // quotes for the shell: spaces are fine, a single quote in it is not. A dump compares content,
    // so two files whose pages are laid out differently can still be equal here; bytesOf is the
    // strict comparison.
    const std::string out = file + ".dump";
    const std::string command = "sqlite3 '" + file + "' .dump > '" + out + "'";
    // A failing shell command yields a fixed word instead of a test failure, so the mismatch shows
    // up where the caller compares it with a real dump.
    if (std::system(command.c_str()) != 0)
        return "unreadable";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every table, view, trigger and index of a file with its stored text.
std::map<std::string, std::string> schemaObjects(DatabaseConnectionInterface& c)
{
    std::map<std::string, std::string> found;
    std::shared_ptr<StatementInterface> all;
    // The key joins kind and name, so a table and an index cannot shadow each other. SQLite stores
    // a null text for the indexes it makes itself for UNIQUE and PRIMARY KEY constraints; ifnull
    // turns that into an empty string so that they can be compared too.
    EXPECT_EQ(c.createStatement("SELECT type || ' ' || name, ifnull(sql, '') FROM sqlite_master", all), 0);
    // The loop ends at the first result other than 0, whether that is the end of the rows or an
    // error.
    while (all && all->executeForNextResult() == 0) {
        std::string name, text;
        all->readString(0, name);
        all->readString(1, text);
        found[name] = text;
    }
    return found;
}

// The kind and name of every table, view, trigger and index of a file, read by SQLite itself
// rather than by one of the library's connections, which complete a schema as they open.
std::set<std::string> storedObjectNames(const std::string& file)
{
    std::set<std::string> names;
    sqlite3* handle = nullptr;
    // Opening read-only keeps this look from creating a missing file or changing the schema under
    // test. If the open fails, the returned set is empty.
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // SQLite takes a plain function pointer here, so the lambda captures nothing and gets the
        // set through the void pointer. Returning 0 asks for the next row; another value would
        // stop the query.
        sqlite3_exec(
            handle, "SELECT type || ' ' || name FROM sqlite_master",
            [](void* out, int, char** row, char**) {
                static_cast<std::set<std::string>*>(out)->insert(row[0] ? row[0] : "");
                return 0;
            },
            &names, nullptr);
    }
    // SQLite may hand out a handle even when opening fails, so the close stands outside the
    // condition. Closing a null handle does nothing.
    sqlite3_close(handle);
    return names;
}

// A file that cannot be opened gives the same empty array as a file of no bytes.
QByteArray bytesOf(const std::string& file)
{
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds one pretend drive, "usb1", with its music files and its pair of old databases. The flag
// m_oldestSchema decides both which SQL is written and whether the two client steps are
// registered, so it has to be set before either happens.
class SchemaChainTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // Music/Music is a directory inside the music folder, so a track path can name something
        // that exists but is not a file. The call makes the parent Music as well, which writeFile
        // needs.
        QDir().mkpath(QString::fromStdString(folder("usb1") + "/Music/Music"));
        // The byte counts come back as the expected fileBytes: 5 for this track, 0 for the empty
        // file and 3 for the absolute one. The empty file shows that a size of 0 is stored as 0
        // and not as missing.
        writeFile(folder("usb1") + "/Music/Song.MP3", 5);
        writeFile(folder("usb1") + "/Music/empty.mp3", 0);
        // Set before writeOldLibrary asks m_old for its SQL, because a track row holds this
        // absolute path.
        m_old.absoluteFile = root() + "/tmp/abs.wav";
        writeFile(m_old.absoluteFile, 3);
    }

    // Replaces what the file held. The parent directory must exist, since an ofstream does not
    // create one.
    static void writeFile(const std::string& path, int bytes)
    {
        std::ofstream(path) << std::string(std::size_t(bytes), 'x');
    }

    std::string mainFile() const { return folder("usb1") + "/m.db"; }
    std::string performanceFile() const { return folder("usb1") + "/p.db"; }

    // Can be called again in a loop: both files are removed first, so each round starts from the
    // bare SQL. A failing ASSERT leaves just this helper, and the calling test goes on.
    void writeOldLibrary()
    {
        QFile::remove(QString::fromStdString(mainFile()));
        QFile::remove(QString::fromStdString(performanceFile()));
        ASSERT_TRUE(testsupport::runSql(mainFile(), m_oldestSchema ? m_oldest.mainSql() : m_old.mainSql()));
        ASSERT_TRUE(testsupport::runSql(performanceFile(),
                                        m_oldestSchema ? m_oldest.performanceSql() : m_old.performanceSql()));
    }

    // The two oldest steps, which the library client adds to every Librarian.
    static void addClientSteps(Librarian& librarian)
    {
        // The steps belong to one Librarian object. With the oldest schema plugIn registers them
        // at each call, which is why tests that plug in more than once put a new Librarian in
        // place in between.
        librarian.addMigration(std::make_shared<DatabaseMigration1_0_0_to_1_1_0>());
        librarian.addMigration(std::make_shared<DatabaseMigration1_1_0_to_1_2_0>());
    }

    // The oldest library: tempo 120 from sample 1000 at 44100 Hz, a loop over beats 2 to 6.
    void useOldestSchema()
    {
        // Comes before writeOldLibrary and plugIn, which both read the flag. Calling it again in a
        // loop sets the same values.
        m_oldestSchema = true;
        // The old library is written as SQL text, so its blobs are handed over as hex digits.
        const auto hex = [](const Blob& bytes) {
            return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()))
                .toHex()
                .toStdString();
        };
        m_oldest.beatDataHex = hex(oldtrackdata::beatData(44100, 441000, 120, 1000));
        oldtrackdata::Loops loops;
        loops.regions.push_back(oldtrackdata::loopRegion(2.0, 6.0, true, true));
        m_oldest.loopsHex = hex(loops.write());
    }

    // The drive plugged in: its library database opened, and migrated.
    int plugIn()
    {
        // The steps have to be registered before the databases are opened, since opening them is
        // what runs the migration.
        if (m_oldestSchema)
            addClientSteps(*m_librarian);
        // Kept in the fixture even if the migration fails, so a test can check that the refused
        // drive has no databases.
        m_device = m_librarian->addDevice(media("usb1"), 0);
        // The result is either the opened databases or an error code; get_if gives null for the
        // first, which becomes 0 here.
        const auto result = m_librarian->createDatabasesForDevice(m_device, "Halcyon Library", true,
                                                                  DatabaseInterruptor(), {});
        const std::error_code* failure = std::get_if<std::error_code>(&result);
        return failure ? failure->value() : 0;
    }

    // Both files of the drive, read with their own connections after the migration.
    struct Files
    {
        // Members are destroyed in reverse order, so both connections go before the database they
        // came from. Keep the database declared first.
        std::shared_ptr<Database> database;
        std::shared_ptr<UniqueDatabaseConnection> main;
        std::shared_ptr<UniqueDatabaseConnection> performance;
    };
    Files reopen()
    {
        // Opens the folder through the library, whose connections complete a schema as they open.
        // A check of exactly what the migration left on disk should use storedObjectNames instead.
        Files files;
        files.database = Database::create(m_log.logger(), folder("usb1"), m_librarian, false, 1);
        files.main = files.database->connection();
        files.performance = files.database->performanceDataConnection();
        return files;
    }

    template <class T> static T value(DatabaseConnectionInterface& c, const std::string& sql)
    {
        return testsupport::scalar<T>(c, sql);
    }
    // Looks up by name alone, whatever the kind of object, and returns the CREATE text as SQLite
    // has stored it.
    static std::string definition(DatabaseConnectionInterface& c, const std::string& name)
    {
        return testsupport::scalar<std::string>(c, "SELECT sql FROM sqlite_master WHERE name = ?",
                                                {ValueVariant(name)});
    }
    // True for any kind of object with that name: table, view, trigger or index.
    static bool exists(DatabaseConnectionInterface& c, const std::string& name)
    {
        return testsupport::scalar<long long>(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = ?",
                                              {ValueVariant(name)}) > 0;
    }

    void cutAtEveryHook(std::size_t minimumHooks);

    // Every table, view, trigger and index of a fresh library, with the same text but for the
    // texts the list rebuild writes literally, and nothing else.
    void expectFreshMainSchema(DatabaseConnectionInterface& main)
    {
        // The temporary database and connection live until the end of the full expression, so they
        // are still open while schemaObjects reads them.
        const auto fresh = schemaObjects(*makeDatabase("fresh")->connection());
        // For these three the test checks that they are there but not their text, because the list
        // rebuild writes its own wording.
        const std::set<std::string> literal = {"table List", "trigger trigger_insert_order_update_List",
                                               "trigger trigger_after_insert_List"};
        const auto migrated = schemaObjects(main);
        // The first direction: each object of the fresh library must be in the migrated one. The
        // ASSERT leaves the function on a missing name, so the iterator is not dereferenced at the
        // end of the map.
        for (const auto& [name, text] : fresh) {
            const auto found = migrated.find(name);
            ASSERT_NE(found, migrated.end()) << name;
            if (!literal.count(name))
                EXPECT_EQ(found->second, text) << name;
        }
        // The second direction finds temporary or outdated objects that a step did not drop.
        for (const auto& entry : migrated)
            EXPECT_TRUE(fresh.count(entry.first)) << "left over: " << entry.first;
    }
    std::map<std::string, std::string> freshPerformanceSchema()
    {
        return schemaObjects(*makeDatabase("fresh")->performanceDataConnection());
    }

    // The drive at 1.11.2 unless a test sets another version. Tests may also switch off its rows
    // or select the current column order of Track.
    testsupport::OldLibrary m_old;
    testsupport::OldestLibrary m_oldest;
    // False means m_old is written and the chain starts from the Librarian's own steps; true means
    // m_oldest and the two client steps.
    bool m_oldestSchema = false;
    // Reset before the files are dumped or put back, so the drive is no longer held open from
    // here.
    std::shared_ptr<Device> m_device;
};

// The progress the migrations post, in order.
struct ProgressLog : vey::Notifier::Observer
{
    // Unsubscribes while the object is still whole. Without this the notifier, which lives on with
    // the Librarian, could call an observer that has gone out of scope.
    ~ProgressLog() override { unsubscribeAll(); }
    void onProgress(const DatabaseMigrationNotification::Progress& progress)
    {
        values.push_back(progress.progress);
    }
    std::vector<float> values;
};

// One drive goes through the whole chain from 1.11.2, then the effect of each step is checked in
// version order. Later steps work on the results of earlier ones, so a wrong value may come from a
// step before the one it is listed under.
TEST_F(SchemaChainTest, ADriveAt1_11_2ReachesTheCurrentSchemaWithItsDataKept)
{
    writeOldLibrary();
    ProgressLog progress;
    m_librarian->notifier()->subscribe<DatabaseMigrationNotification::Progress>(&progress,
                                                                                &ProgressLog::onProgress);
    ASSERT_EQ(plugIn(), 0);

    // Eleven steps, two units each: every phase end is posted, rising to 1.
    std::vector<float> phaseEnds;
    // Picks the posts that lie on a multiple of 1/22. A post at 2.33 units is progress within a
    // phase and is passed over; one at 3.0 units ends a phase. Neighbouring posts of the same
    // value count once. A post of 0 would count as well and upset the expected 22.
    for (float v : progress.values) {
        const float units = v * 22.0f;
        if (std::fabs(units - std::round(units)) < 1e-4f &&
            (phaseEnds.empty() || std::fabs(phaseEnds.back() - v) > 1e-5f))
            phaseEnds.push_back(v);
    }
    ASSERT_EQ(phaseEnds.size(), 22u);
    for (std::size_t i = 0; i < phaseEnds.size(); ++i)
        EXPECT_FLOAT_EQ(phaseEnds[i], float(i + 1) / 22.0f);
    // The small tolerance allows for float rounding between neighbouring posts; a real step
    // backwards fails.
    for (std::size_t i = 1; i < progress.values.size(); ++i)
        EXPECT_GE(progress.values[i], progress.values[i - 1] - 1e-6f) << i;

    // The checks below use connections opened after the migration, so they read what was stored.
    Files files = reopen();
    DatabaseConnectionInterface& m = *files.main;
    DatabaseConnectionInterface& p = *files.performance;
    // Each file carries its own version, and the two have to arrive together.
    EXPECT_EQ(m.databaseVersion(), (DatabaseVersion{1, 17, 0}));
    EXPECT_EQ(p.databaseVersion(), (DatabaseVersion{1, 17, 0}));

    // 1.12.0: ordering per type, in the table's order; other types keep the default.
    EXPECT_EQ(
        value<std::string>(m, "SELECT group_concat(ordering) FROM (SELECT ordering FROM List WHERE type = 1 "
                              "ORDER BY id)"),
        "0,1,2");
    // The inner query sorts the rows and group_concat joins them in that order, so one string
    // checks all values and their order at once. The numbering starts at 0 again for each type.
    EXPECT_EQ(
        value<std::string>(m, "SELECT group_concat(ordering) FROM (SELECT ordering FROM List WHERE type = 4 "
                              "ORDER BY id)"),
        "0,1");
    EXPECT_EQ(value<long long>(m, "SELECT ordering FROM List WHERE type = 5"), 0);
    EXPECT_TRUE(exists(m, "trigger_insert_order_update_List"));
    // 1.13.1: the ".aac" track's category 12 only.
    EXPECT_EQ(value<std::string>(m,
                                 "SELECT group_concat(id || ':' || type || '=' || value) FROM (SELECT * FROM "
                                 "MetaDataInteger ORDER BY id, type)"),
              "1:12=1,5:11=1,5:12=2");
    // 1.13.2: the analysed tempo only where there was none.
    EXPECT_EQ(value<std::string>(m,
                                 "SELECT group_concat(ifnull(bpmAnalyzed, 'null')) FROM (SELECT bpmAnalyzed "
                                 "FROM Track WHERE id < 5 ORDER BY id)"),
              "120.0,100.5,null,90.0");
    // 1.14.0: sizes, relative paths against the library folder; directories, missing files and
    // the path-less row keep none.
    EXPECT_EQ(
        value<std::string>(m, "SELECT group_concat(ifnull(fileBytes, '-')) FROM (SELECT fileBytes FROM Track "
                              "ORDER BY id)"),
        "5,3,-,-,-,0,-");
    // 1.14.1: the indexed uri.
    EXPECT_TRUE(exists(m, "index_Track_uri"));
    // Exactly one: the column is there and was not added a second time.
    EXPECT_EQ(value<long long>(m, "SELECT COUNT(*) FROM pragma_table_info('Track') WHERE name = 'uri'"), 1);
    // 1.15.0: crates are explicitly exported, every other list not (the untyped one by the
    // column's default).
    EXPECT_EQ(value<std::string>(m,
                                 "SELECT group_concat(id || '=' || isExplicitlyExported) FROM (SELECT * FROM "
                                 "List ORDER BY id)"),
              "10=0,11=0,12=0,20=1,21=1,30=0,40=0");
    // 1.16.0: the internal table has come and gone.
    EXPECT_FALSE(exists(m, "InternalDatabase"));
    // 1.16.1: extensions of category 13 where there was no text.
    EXPECT_EQ(value<std::string>(m,
                                 "SELECT group_concat(id || '=' || ifnull(text, 'null')) FROM (SELECT * FROM "
                                 "MetaData ORDER BY id, type)"),
              "1=MP3,2=kept,3=b/c,4=null");
    // 1.16.2: the literal List definition, no copies left, dependent rows once, counts rebuilt.
    EXPECT_EQ(definition(m, "List"), DatabaseMigration1_16_1_to_1_16_2::kListDefinition);
    // The rebuild works with copies under these names; one left behind would remain in the user's
    // library.
    for (const char* copy : {"List_temp", "ListParentList_temp", "ListTrackList_temp", "ListHierarchy_temp"})
        EXPECT_FALSE(exists(m, copy)) << copy;
    // Rebuilding List must neither lose the rows that refer to it nor bring them back twice, hence
    // exact counts instead of a check for presence.
    EXPECT_EQ(value<long long>(m, "SELECT COUNT(*) FROM ListTrackList"), 4);
    EXPECT_EQ(value<long long>(m, "SELECT COUNT(*) FROM ListParentList"), 2);
    EXPECT_EQ(value<long long>(m, "SELECT COUNT(*) FROM ListHierarchy"), 1);
    EXPECT_EQ(
        value<std::string>(m, "SELECT group_concat(id || '=' || trackCount) FROM (SELECT * FROM List WHERE "
                              "type IN (1, 4) ORDER BY id)"),
        "10=2,11=1,12=0,20=0,21=1");
    // 1.17.0: packs and change logs in both files, the sequence table, the rewritten texts.
    for (const char* name : {"Pack", "ChangeLog", "trigger_after_update_Track", "trigger_after_insert_Track"})
        EXPECT_TRUE(exists(m, name)) << name;
    EXPECT_TRUE(exists(p, "ChangeLog"));
    EXPECT_TRUE(exists(p, "trigger_after_update_PerformanceData"));
    EXPECT_TRUE(exists(m, "sqlite_sequence"));
    EXPECT_FALSE(exists(m, "force_SQLite_to_create_sqlite_sequence_table"));
    EXPECT_EQ(value<long long>(m, "PRAGMA writable_schema"), 0);
    EXPECT_EQ(value<std::string>(m, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(value<std::string>(p, "PRAGMA integrity_check"), "ok");

    // The track table of that firmware has its columns in another order than the current
    // class: its definition is kept, so no value moves under another name.
    EXPECT_NE(definition(m, "Track").find("[pdbImportKey] INTEGER, [fileBytes] INTEGER, [uri], CONSTRAINT"),
              std::string::npos)
        << definition(m, "Track");
    EXPECT_EQ(m_log.count("The stored layout of Track differs"), 1);
    // Checks both sides of a possible column shift: the path is still found under its own name,
    // and pdbImportKey, which had no values, has not received those of a neighbour.
    EXPECT_EQ(value<std::string>(m, "SELECT path FROM Track WHERE id = 1"), "Music/Song.MP3");
    EXPECT_EQ(value<long long>(m, "SELECT COUNT(*) FROM Track WHERE pdbImportKey IS NOT NULL"), 0);

    // The library is usable: a new list goes last and counts its entries.
    ASSERT_EQ(m.executeWithValues("INSERT INTO List (id, type, title, path, isFolder) VALUES (13, 1, 'New', "
                                  "'New;', 0)",
                                  {}),
              0);
    EXPECT_EQ(value<long long>(m, "SELECT trackCount FROM List WHERE id = 13"), 0);
}

// Unlike the test before it, this one gives the old Track table the current column order. Its
// definition can then be replaced too, and the log must have no message about a differing layout.
TEST_F(SchemaChainTest, TheRewrittenDefinitionsEqualAFreshLibrarys)
{
    // The fresh library first, in another folder.
    std::map<std::string, std::string> fresh;
    {
        // The block closes the fresh library before the migration starts; just the texts are kept.
        const auto database = makeDatabase("fresh");
        auto connection = database->connection();
        for (const char* table : {"AlbumArt", "Track", "ListTrackList", "Information"})
            fresh[table] = definition(*connection, table);
    }
    m_old.currentTrackLayout = true;
    writeOldLibrary();
    ASSERT_EQ(plugIn(), 0);
    Files files = reopen();
    for (const auto& [table, text] : fresh)
        EXPECT_EQ(definition(*files.main, table), text) << table;
    // Goes further than the four tables above and compares each object of the main file, in both
    // directions.
    expectFreshMainSchema(*files.main);
    EXPECT_EQ(schemaObjects(*files.performance), freshPerformanceSchema());
    EXPECT_EQ(value<std::string>(*files.main, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(value<std::string>(*files.main, "SELECT path FROM Track WHERE id = 2"), m_old.absoluteFile);
    EXPECT_EQ(m_log.count("differs from the current one"), 0);
}

// The overloads let the type of the cell choose how a column is read. They have to stand before
// rowsOf, because the template finds them by ordinary lookup at the place where it is written.
void readCell(StatementInterface& statement, int column, long long& cell)
{
    statement.readInt64(column, cell);
}

void readCell(StatementInterface& statement, int column, std::string& cell)
{
    statement.readString(column, cell);
}

// Reads a whole result into typed tuples, so that a test can compare it with a literal list. With
// <long long, std::string> column 0 is read as an integer and column 1 as text. The query has to
// deliver at least as many columns as there are types.
template <class... T>
std::vector<std::tuple<T...>> rowsOf(DatabaseConnectionInterface& c, const std::string& sql)
{
    std::vector<std::tuple<T...>> rows;
    std::shared_ptr<StatementInterface> statement;
    EXPECT_EQ(c.createStatement(sql, statement), 0) << sql;
    while (statement && statement->executeForNextResult() == 0) {
        std::tuple<T...> row;
        int column = 0;
        // A fold over the comma operator runs from left to right, so the growing column number
        // matches the place of each cell in the tuple.
        std::apply([&](auto&... cell) { (readCell(*statement, column++, cell), ...); }, row);
        rows.push_back(row);
    }
    return rows;
}

// The same journey from the oldest schema, where playlists, history, prepared tracks and crates
// become rows of one List table. The expected rows are written out in full, so a lost, doubled or
// renumbered row shows.
TEST_F(SchemaChainTest, ADriveAtTheOldestSchemaReachesTheCurrentOneWithItsTracksListsAndLoops)
{
    useOldestSchema();
    writeOldLibrary();
    ProgressLog progress;
    m_librarian->notifier()->subscribe<DatabaseMigrationNotification::Progress>(&progress,
                                                                                &ProgressLog::onProgress);
    ASSERT_EQ(plugIn(), 0);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_FLOAT_EQ(progress.values.back(), 1.0f);
    // is_sorted accepts equal neighbours, so the same value may be posted twice but a lower one
    // may not follow.
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    m_device.reset();
    Files files = reopen();
    for (DatabaseConnectionInterface* c : {files.main.get(), files.performance.get()}) {
        EXPECT_EQ(c->databaseVersion(), (DatabaseVersion{1, 17, 0}));
        EXPECT_EQ(value<std::string>(*c, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(value<long long>(*c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
    }
    auto& main = *files.main;

    using L = std::tuple<long long, long long, std::string, std::string>;
    // These two bytes take the place of a semicolon inside a title, as replaceAll does it. A plain
    // semicolon ends each part of a list path, so the title made of A, these bytes and B gives a
    // path with one part and not two.
    const std::string semicolon = "\xCD\xBE";
    // Ids repeat between types: id 1 is a playlist, a history list and a crate here. A list is
    // identified by id and type together, and each query on List has to name both.
    EXPECT_EQ((rowsOf<long long, long long, std::string, std::string>(
                  main, "SELECT id, type, title, path FROM List ORDER BY type, id")),
              (std::vector<L>{{1, 1, "A" + semicolon + "B", "A" + semicolon + "B;"},
                              {2, 1, "Other", "Other;"},
                              {1, 2, "Tonight", "Tonight;"},
                              {3, 3, "Next", "Next;"},
                              {1, 4, "Root", "Root;"},
                              {2, 4, "Sub", "Root;Sub;"},
                              {3, 4, "Leaf", "Root;Sub;Leaf;"}}));
    // History entries are numbered 0; the crate's duplicate entry went; counts follow.
    using E = std::tuple<long long, long long, long long, long long>;
    // Crate entries show -1 in place of their number because the test makes no promise about it.
    // The old crates hold four entries and three remain here, one having been a duplicate.
    EXPECT_EQ(
        (rowsOf<long long, long long, long long, long long>(
            main, "SELECT listType, listId, trackId, CASE WHEN listType = 4 THEN -1 ELSE trackNumber END "
                  "FROM ListTrackList ORDER BY listType, listId, trackId")),
        (std::vector<E>{{1, 1, 1, 1},
                        {1, 1, 2, 2},
                        {1, 2, 3, 1},
                        {2, 1, 1, 0},
                        {2, 1, 3, 0},
                        {3, 3, 2, 7},
                        {4, 2, 3, -1},
                        {4, 3, 1, -1},
                        {4, 3, 2, -1}}));
    // Crate 3 has tracks 1 and 2 after the duplicate is gone, so the count is 2.
    EXPECT_EQ(value<long long>(main, "SELECT trackCount FROM List WHERE id = 3 AND type = 4"), 2);
    EXPECT_EQ(value<long long>(main, "SELECT trackCount FROM List WHERE id = 1 AND type = 2"), 2);
    using P = std::tuple<long long, long long, long long, long long>;
    // Each crate names its direct parent, and a crate at the top names itself: Root is 1 under 1,
    // Sub is 2 under 1, Leaf is 3 under 2.
    EXPECT_EQ(
        (rowsOf<long long, long long, long long, long long>(
            main, "SELECT listOriginId, listOriginType, listParentId, listParentType FROM ListParentList "
                  "WHERE listOriginType = 4 ORDER BY listOriginId, listParentId")),
        (std::vector<P>{{1, 4, 1, 4}, {2, 4, 1, 4}, {3, 4, 2, 4}}));
    // Three is the number of pairs of ancestor and descendant in this tree: Root and Sub, Root and
    // Leaf, Sub and Leaf.
    EXPECT_EQ(value<long long>(main, "SELECT COUNT(*) FROM ListHierarchy WHERE listType = 4"), 3);
    // The lists' old names still answer.
    EXPECT_EQ(value<std::string>(main, "SELECT title FROM Crate WHERE id = 2"), "Sub");
    // Id 1 is also the playlist A;B and the crate Root, so the answer "Tonight" shows that the
    // view filters by type.
    EXPECT_EQ(value<std::string>(main, "SELECT title FROM Historylist WHERE id = 1"), "Tonight");

    EXPECT_EQ((rowsOf<long long, long long, std::string>(
                  main, "SELECT id, type, text FROM MetaData ORDER BY id, type")),
              (std::vector<std::tuple<long long, long long, std::string>>{
                  {1, 1, "Song"}, {2, 1, "Why"}, {2, 2, "AC/DC"}}));
    EXPECT_EQ(
        (rowsOf<long long, long long, long long>(
            main, "SELECT id, type, value FROM MetaDataInteger WHERE type IN (5, 12) ORDER BY id, type")),
        (std::vector<std::tuple<long long, long long, long long>>{
            {1, 12, 2}, {2, 5, 3}, {2, 12, 2}, {3, 12, 2}, {4, 12, 2}, {5, 12, 2}, {6, 12, 2}}));
    // The literal is split because a hex escape in C++ takes in all hex digits that follow; the D
    // and C of the folder name would otherwise become part of the escape.
    EXPECT_EQ(value<std::string>(main, "SELECT path FROM Track WHERE id = 2"), "Music/AC\xEF\x80\xA2"
                                                                               "DC/Why\xEF\x80\xA5.mp3");
    // The file name is stored apart from the path and has to change along with it.
    EXPECT_EQ(value<std::string>(main, "SELECT filename FROM Track WHERE id = 2"), "Why\xEF\x80\xA5.mp3");
    EXPECT_EQ(value<double>(main, "SELECT bpmAnalyzed FROM Track WHERE id = 1"), 120.0);
    // The path another track has already is kept as it was; no path stays none.
    EXPECT_EQ(value<std::string>(main, "SELECT path FROM Track WHERE id = 4"), "Music/Dup?.mp3");
    EXPECT_EQ(value<long long>(main, "SELECT COUNT(*) FROM Track WHERE id = 6 AND path IS NULL"), 1);

    // The loop moved from beats to samples; the orphaned performance data went.
    auto& performance = *files.performance;
    // The row with id 99 belongs to no track.
    EXPECT_EQ(value<long long>(performance, "SELECT COUNT(*) FROM PerformanceData WHERE id = 99"), 0);
    const auto loops = DatabaseMigration1_0_0_to_1_1_0::LoopDataHelper::read(
        testsupport::scalar<Blob>(performance, "SELECT loops FROM PerformanceData WHERE id = 1"));
    ASSERT_EQ(loops.regions.size(), 1u);
    // At 120 beats per minute a beat lasts half a second, which is 22050 samples at 44100 Hz. Beat
    // 0 lies at sample 1000, so beat 2 is 1000 + 2 * 22050 = 45100 and beat 6 is 1000 + 6 * 22050
    // = 133300.
    EXPECT_DOUBLE_EQ(loops.regions[0].loopIn, 45100.0);
    EXPECT_DOUBLE_EQ(loops.regions[0].loopOut, 133300.0);
    EXPECT_FALSE(
        testsupport::scalar<Blob>(performance, "SELECT beatData FROM PerformanceData WHERE id = 1").empty());

    expectFreshMainSchema(main);
    // Definitions are not compared as text for this file.
    const auto freshPerformance = freshPerformanceSchema();
    // The performance-data file keeps the untyped columns the old steps added (its definitions
    // are never rewritten): the same objects and columns, in the same order.
    const auto migratedPerformance = schemaObjects(performance);
    for (const auto& [name, text] : freshPerformance)
        EXPECT_TRUE(migratedPerformance.count(name)) << name;
    // Together with the loop above, equal counts mean that both files have the same set of
    // objects.
    EXPECT_EQ(migratedPerformance.size(), freshPerformance.size());
    const auto freshDatabase = makeDatabase("fresh");
    for (const char* table : {"PerformanceData", "Information"}) {
        const std::string columns =
            "SELECT group_concat(name) FROM pragma_table_info('" + std::string(table) + "')";
        EXPECT_EQ(value<std::string>(performance, columns),
                  value<std::string>(*freshDatabase->performanceDataConnection(), columns))
            << table;
    }
}

// The open that migrates the oldest pair leaves both files with every table and index a new
// library has, before any later open could complete them.
TEST_F(SchemaChainTest, TheMigratingOpenLeavesTheSchemaOfANewLibrary)
{
    useOldestSchema();
    writeOldLibrary();
    std::set<std::string> freshMain;
    std::set<std::string> freshPerformance;
    {
        // Asking for both connections makes sure that each file has its schema before SQLite reads
        // it directly below.
        const auto fresh = makeDatabase("fresh");
        ASSERT_NE(fresh->connection(), nullptr);
        ASSERT_NE(fresh->performanceDataConnection(), nullptr);
        freshMain = storedObjectNames(folder("fresh") + "/m.db");
        freshPerformance = storedObjectNames(folder("fresh") + "/p.db");
    }
    // A check on the reference itself: if the fresh library lacked these objects, the comparison
    // below could pass without saying anything about them.
    for (const char* name : {"table Ravudedos", "table RavudedoEntities", "index index_AlbumArt_hash",
                             "index index_Information_id"})
        ASSERT_TRUE(freshMain.count(name)) << name;
    ASSERT_TRUE(freshPerformance.count("index index_PerformanceData_id"));

    ASSERT_EQ(plugIn(), 0);
    // Read while the drive is still plugged in and before any reopen, so nothing but the migrating
    // open can have created these objects.
    EXPECT_EQ(storedObjectNames(mainFile()), freshMain);
    EXPECT_EQ(storedObjectNames(performanceFile()), freshPerformance);
}

// A crate tree that cannot be walked to its top: the crate gets no list, its entries and links
// then name a list that is not there, and the drive stays before the crates move, whole.
TEST_F(SchemaChainTest, CrateTreesThatCannotBeWalkedStopTheChainBeforeTheCratesMoveWithTheFileWhole)
{
    // The intact tree is Leaf (3) under Sub (2) under Root (1). The first statement gives 3 the
    // parent 1 beside 2. The second puts 1 under 2, so the walk goes 1, 2, 1 without end. The
    // third removes Root while Sub still names it as its parent.
    for (const char* tree : {
             "INSERT INTO CrateParentList VALUES (3, 1);",                            // two parents
             "UPDATE CrateParentList SET crateParentId = 2 WHERE crateOriginId = 1;", // a cycle
             "DELETE FROM Crate WHERE id = 1;",                                       // a missing ancestor
         }) {
        useOldestSchema();
        writeOldLibrary();
        ASSERT_TRUE(testsupport::runSql(mainFile(), tree));
        // A new Librarian for each round, since plugIn is about to register the client steps on
        // it.
        m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
        EXPECT_EQ(plugIn(), error::ConstraintViolation) << tree;
        m_device.reset();
        // Replaced again so that the files are examined without the device or Librarian of the
        // failed attempt.
        m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
        Files files = reopen();
        // Steps before the failing one stay in place and the failing one is undone as a whole, so
        // the drive rests at 1.8.1 and not at its first version. Both files must show the same
        // version.
        EXPECT_EQ(files.main->databaseVersion(), (DatabaseVersion{1, 8, 1})) << tree;
        EXPECT_EQ(files.performance->databaseVersion(), (DatabaseVersion{1, 8, 1})) << tree;
        EXPECT_EQ(value<std::string>(*files.main, "PRAGMA integrity_check"), "ok");
        EXPECT_TRUE(exists(*files.main, "CrateParentList")) << tree;
        // No crate has been moved halfway, and the old entries still number four in their old
        // table.
        EXPECT_EQ(value<long long>(*files.main, "SELECT COUNT(*) FROM List WHERE type = 4"), 0) << tree;
        EXPECT_EQ(value<long long>(*files.main, "SELECT COUNT(*) FROM CrateTrackList"), 4) << tree;
    }
}

// The rebuild of the track tables refuses what it would lose: a track column the current
// table lacks, and a table outside the five that refers to the tracks. The drive stays at the
// version before the rebuild, whole.
TEST_F(SchemaChainTest, TheTrackRebuildStopsOnWhatItWouldLoseWithTheFileWhole)
{
    struct Case
    {
        const char* sql;
        int expected;
    };
    // The second and third cases differ by one row: a foreign table that refers to the tracks is
    // refused even while it is empty.
    for (const Case& c :
         {Case{"ALTER TABLE Track ADD COLUMN [strange] INTEGER; UPDATE Track SET strange = id;",
               error::StatementCreationFailed},
          Case{"CREATE TABLE Extra ( [trackId] INTEGER, FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] ) "
               ");",
               error::ConstraintViolation},
          Case{
              "CREATE TABLE Extra ( [trackId] INTEGER, FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] ) );"
              "INSERT INTO Extra VALUES (1);",
              error::ConstraintViolation}}) {
        useOldestSchema();
        writeOldLibrary();
        ASSERT_TRUE(testsupport::runSql(mainFile(), c.sql));
        m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
        EXPECT_EQ(plugIn(), c.expected) << c.sql;
        m_device.reset();
        m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
        Files files = reopen();
        // The steps up to 1.10.3 are kept; the rebuild that starts there leaves no trace.
        EXPECT_EQ(files.main->databaseVersion(), (DatabaseVersion{1, 10, 3})) << c.sql;
        EXPECT_EQ(value<std::string>(*files.main, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(value<long long>(*files.main, "SELECT COUNT(*) FROM Track"), 6) << c.sql;
        // The name under which the rebuild sets the old table aside. Finding it would mean that
        // half of the rebuild had been stored.
        EXPECT_FALSE(exists(*files.main, "_10_3_10_4_Trackold")) << c.sql;
        EXPECT_EQ(value<long long>(*files.performance, "SELECT COUNT(*) FROM PerformanceData"), 3) << c.sql;
    }
}

TEST_F(SchemaChainTest, AMigrationFromTheOldestSchemaStoppedAtAnyPointEndsTheSameAtTheNextOpen)
{
    useOldestSchema();
    // The run has to post more than this many times; a shorter one would mean that the test cuts
    // at fewer points than intended.
    cutAtEveryHook(58);
}

// Works with the migration manager directly and not through plugIn, so its own answers can be
// seen: whether a migration is needed, which code it returns and whether it posts progress.
TEST_F(SchemaChainTest, VersionsWithoutAStepAreRefusedAndLeftAsTheyWere)
{
    struct Case
    {
        DatabaseVersion stored;
        int expected;
        // A file at the current version is completed by its opening, not by a step.
        bool unchanged;
    };
    // No step starts at 1.10.4, so it is refused although its number lies below the current
    // version. The current version itself needs nothing and gives 0. A negative part and a missing
    // version row both count as a negative version.
    for (const Case& c : {Case{{1, 10, 4}, error::NewerDatabaseVersion, true}, Case{{1, 17, 0}, 0, false},
                          Case{{1, -1, 2}, error::NegativeSchemaVersion, true},
                          Case{{}, error::NegativeSchemaVersion, true}}) {
        m_old.major = c.stored.major;
        m_old.minor = c.stored.minor;
        m_old.patch = c.stored.patch;
        writeOldLibrary();
        // No version at all: the Information row is missing.
        if (c.stored == DatabaseVersion())
            ASSERT_TRUE(testsupport::runSql(mainFile(), "DELETE FROM Information"));
        // Taken before the database is opened, so a change made by opening alone would be noticed
        // as well.
        const QByteArray mainBefore = bytesOf(mainFile());
        const QByteArray performanceBefore = bytesOf(performanceFile());
        int result = -1;
        std::vector<float> posted;
        {
            auto database = Database::create(m_log.logger(), folder("usb1"), m_librarian, false, 1);
            Database::ThreadConnectionScope scope(database);
            auto manager = DatabaseMigrationManagerSqlite::create(database);
            ASSERT_EQ(manager->stepCount(), 29u);
            EXPECT_EQ(manager->newestVersion(), (DatabaseVersion{1, 17, 0}));
            manager->setProgressListener([&posted](float done) { posted.push_back(done); });
            DatabaseInterruptor interruptor;
            const bool needed = bool(manager->needsMigration(interruptor));
            // A version that cannot be migrated also reports a need, and migrate then returns the
            // reason. A caller that sees no need can therefore take the library as current.
            EXPECT_EQ(needed, c.expected != 0) << c.stored.minor;
            result = needed ? manager->migrate(interruptor) : 0;
            // Closed before the files are compared byte by byte below.
            database->closeConnections();
        }
        EXPECT_EQ(result, c.expected) << c.stored.minor;
        EXPECT_TRUE(posted.empty()) << c.stored.minor;
        if (c.unchanged) {
            EXPECT_EQ(bytesOf(mainFile()), mainBefore) << c.stored.minor;
            EXPECT_EQ(bytesOf(performanceFile()), performanceBefore) << c.stored.minor;
        }
    }
}

// The step that fills in file sizes divides its data phase among the files it finds. With three
// files the total goes to 33, 66 and 100 whole percent, which gives increments of 0.33, 0.33 and
// 0.34.
TEST_F(SchemaChainTest, FileSizesReportProgressPerWholePercentOfTheTracksFound)
{
    struct Case
    {
        std::vector<std::string> found;
        std::vector<float> increments;
    };
    for (const Case& c : {Case{{"a", "b", "c"}, {0.33f, 0.33f, 0.34f}}, Case{{}, {}}}) {
        // The library is written without its usual rows, so the tracks inserted below are the
        // whole table. Minor version 13 puts it where the one registered step begins.
        m_old.rows = false;
        m_old.minor = 13;
        writeOldLibrary();
        std::string rows = "INSERT INTO AlbumArt (id, hash) VALUES (1, '');";
        for (std::size_t i = 0; i < 3; ++i) {
            // There are three track rows in each case; those beyond the found names point to files
            // that do not exist.
            const std::string name = i < c.found.size() ? c.found[i] : "missing" + std::to_string(i);
            rows += "INSERT INTO Track (id, path, idAlbumArt) VALUES (" + std::to_string(i + 1) +
                    ", 'Music/" + name + ".mp3', 1);";
        }
        ASSERT_TRUE(testsupport::runSql(mainFile(), rows));
        for (const std::string& name : c.found)
            writeFile(folder("usb1") + "/Music/" + name + ".mp3", 7);

        auto database = Database::create(m_log.logger(), folder("usb1"), m_librarian, false, 1);
        Database::ThreadConnectionScope scope(database);
        // Made by its constructor and given a single step, so the chain ends at 1.14.0 and
        // progress covers one step.
        DatabaseMigrationManagerSqlite manager(database);
        manager.registerMigration(std::make_shared<DatabaseMigration1_13_2_to_1_14_0>());
        std::vector<float> posted;
        // One step has two units, one for each phase, so doubling the fraction gives units: for
        // three files 1.0, 1.33, 1.66, 2.0 and then 2.0 again for the end of the phase.
        manager.setProgressListener([&posted](float done) { posted.push_back(done * 2.0f); });
        ASSERT_EQ(manager.migrate(DatabaseInterruptor()), 0);
        // In step units: the schema phase's end, the sizes' increments, the data phase's end.
        ASSERT_EQ(posted.size(), c.increments.size() + 2) << c.found.size();
        // The first post is the end of the schema phase, so the difference from each post to the
        // next is the share of one file.
        for (std::size_t i = 0; i < c.increments.size(); ++i)
            EXPECT_NEAR(posted[i + 1] - posted[i], c.increments[i], 1e-5f) << i;
        EXPECT_EQ(database->databaseVersion(), (DatabaseVersion{1, 14, 0}))
            << "written also without a file found";
        EXPECT_EQ(testsupport::scalar<long long>(*database->connection(),
                                                 "SELECT COUNT(*) FROM Track WHERE fileBytes = 7"),
                  (long long)c.found.size());
        database->closeConnections();
    }
}

// A step that changes both files and then fails, or throws.
class FailingStep : public DatabaseMigrationBase
{
public:
    // Starts at 1.11.2, the version of the drive written by m_old, so it is the first step that
    // this drive meets.
    FailingStep(int code, bool throws)
        : DatabaseMigrationBase({1, 11, 2}, {1, 12, 0}), m_code(code), m_throws(throws)
    {
    }
    int migrateSchema(Database& database, const DatabaseInterruptor&,
                      DatabaseMigrationManagerSqlite&) override
    {
        // One connection reaches both files, the second under the attached name
        // migratedPerformanceData. The step changes schema and rows, so undoing it has to cover
        // both kinds of change in both files.
        auto connection = database.connection();
        executeStatement("CREATE TABLE Leftover (id INTEGER)", *connection);
        executeStatement("UPDATE migratedPerformanceData.PerformanceData SET isAnalyzed = 7", *connection);
        executeStatement("UPDATE Track SET bpm = 1", *connection);
        // The same code leaves by either way, so the caller can expect one result for both.
        if (m_throws)
            throw exception(EErrorCode(m_code), "the step gave up");
        return m_code;
    }
    int migrateData(Database&, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&) override
    {
        // Counts the runs so that the test can show that the data phase does not follow a failed
        // schema phase.
        ++dataRuns;
        return 0;
    }
    int dataRuns = 0;

private:
    int m_code;
    bool m_throws;
};

// The step fails once by return value and once by exception. Both must give the caller the same
// code and leave the same files; the exception adds its own line to the log.
TEST_F(SchemaChainTest, AFailingStepLeavesBothFilesAsTheyWereAndTheDriveIsRefused)
{
    for (const bool throws : {false, true}) {
        writeOldLibrary();
        const std::string mainBefore = dump(mainFile());
        const std::string performanceBefore = dump(performanceFile());
        // A new Librarian in each round, so the step of the round before is not registered beside
        // the new one.
        m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
        auto step = std::make_shared<FailingStep>(error::Busy, throws);
        m_librarian->addMigration(step);
        EXPECT_EQ(plugIn(), error::Busy) << throws;
        EXPECT_EQ(step->dataRuns, 0);
        EXPECT_TRUE(m_device->databases().empty());
        EXPECT_EQ(m_log.count("Incompatible database version. Failed to migrate database: 25"), 1);
        EXPECT_EQ(m_log.count("Exception during migration (25): the step gave up"), throws ? 1 : 0);
        // Librarian and device are dropped before the files are dumped by the outside tool.
        m_librarian.reset();
        m_device.reset();
        EXPECT_EQ(dump(mainFile()), mainBefore) << throws;
        EXPECT_EQ(dump(performanceFile()), performanceBefore) << throws;
        // The counts above expect one message per round, so the log has to start empty.
        m_log.clear();
    }
}

TEST_F(SchemaChainTest, AMigrationStoppedAtAnyPointEndsTheSameAtTheNextOpen)
{
    // The eleven steps end 22 phases, and the posts for file sizes come on top, so an
    // uninterrupted run has to make more than 22.
    cutAtEveryHook(22);
}

// Records the result of a full run, then repeats the migration once for each progress post and
// kills it there in a child process. After each cut the parent plugs the drive in again and must
// reach the same content. A last round cancels through the interruptor instead. The caller selects
// the schema beforehand.
void SchemaChainTest::cutAtEveryHook(std::size_t minimumHooks)
{
    // The uninterrupted run, and how many progress posts (the hooks) it makes.
    writeOldLibrary();
    const QByteArray pristineMain = bytesOf(mainFile());
    const QByteArray pristinePerformance = bytesOf(performanceFile());
    std::size_t hooks = 0;
    {
        // The block ends the subscription before the Librarian that it belongs to is replaced.
        ProgressLog progress;
        m_librarian->notifier()->subscribe<DatabaseMigrationNotification::Progress>(&progress,
                                                                                    &ProgressLog::onProgress);
        ASSERT_EQ(plugIn(), 0);
        hooks = progress.values.size();
    }
    m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
    m_device.reset();
    // Dumps and not bytes, because a resumed migration may place the same content on other pages.
    const std::string expectedMain = dump(mainFile());
    const std::string expectedPerformance = dump(performanceFile());
    // Guards the loop below, which would pass without testing much if there were few posts.
    ASSERT_GT(hooks, minimumHooks);

    // Puts back the exact bytes of the old pair. The journals have to go as well: SQLite would
    // take one left by a killed run for unfinished work and roll it back into the restored file.
    const auto restore = [&] {
        for (const auto& [file, bytes] : {std::make_pair(mainFile(), pristineMain),
                                          std::make_pair(performanceFile(), pristinePerformance)}) {
            QFile out(QString::fromStdString(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
        }
        for (const char* journal : {"/m.db-journal", "/p.db-journal"})
            QFile::remove(QString::fromStdString(folder("usb1") + journal));
    };
    // Starts at 1 because the child counts down before it compares; with 1 it ends at the very
    // first post.
    for (std::size_t killAt = 1; killAt <= hooks; ++killAt) {
        restore();
        // The child works on a copy of the memory, so its Librarian and its end do not touch the
        // objects of the parent. The two share just the files on disk.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The power goes at the hook: no destructor, no commit, the journals stay hot.
            auto librarian = std::make_shared<Librarian>(nullptr, m_factory, 42);
            if (m_oldestSchema)
                addClientSteps(*librarian);
            struct Cut : vey::Notifier::Observer
            {
                std::size_t left;
                // _exit skips destructors, exit handlers and the flushing of streams. An ordinary
                // exit could close the databases in an orderly way, and the files would no longer
                // look like those of a drive that lost power.
                void onProgress(const DatabaseMigrationNotification::Progress&)
                {
                    if (--left == 0)
                        ::_exit(0);
                }
            } cut;
            cut.left = killAt;
            librarian->notifier()->subscribe<DatabaseMigrationNotification::Progress>(&cut, &Cut::onProgress);
            librarian->createDatabasesForDevice(librarian->addDevice(media("usb1"), 0), "Halcyon Library",
                                                true, DatabaseInterruptor(), {});
            ::_exit(3);
        }
        // Status 0 means that the hook ended the child. The value 3 comes from a migration that
        // finished before the wanted post, and a crash fails WIFEXITED.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "hook " << killAt << " not reached";
        // This open first has to recover from what the child left behind and then carry on with
        // the steps that are missing.
        ASSERT_EQ(plugIn(), 0) << "after a cut at hook " << killAt;
        m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
        m_device.reset();
        EXPECT_EQ(dump(mainFile()), expectedMain) << "cut at hook " << killAt;
        EXPECT_EQ(dump(performanceFile()), expectedPerformance) << "cut at hook " << killAt;
    }

    // Cancelled from another thread in the middle of a step: nothing of that step stays.
    restore();
    {
        // Declared before the observer that points to it, so it outlives that observer.
        DatabaseInterruptor interruptor;
        struct Cancel : vey::Notifier::Observer
        {
            ~Cancel() override { unsubscribeAll(); }
            DatabaseInterruptor* interruptor = nullptr;
            int seen = 0;
            void onProgress(const DatabaseMigrationNotification::Progress&)
            {
                // Joining the thread makes sure that the request has been made before the post
                // returns, so the step sees it from here on.
                if (++seen == 5)
                    std::thread([i = interruptor] { i->interrupt(); }).join();
            }
        } cancel;
        cancel.interruptor = &interruptor;
        m_librarian->notifier()->subscribe<DatabaseMigrationNotification::Progress>(&cancel,
                                                                                    &Cancel::onProgress);
        // This attempt does not go through plugIn, which needs a default interruptor, so it has to
        // register the client steps itself.
        if (m_oldestSchema)
            addClientSteps(*m_librarian);
        m_device = m_librarian->addDevice(media("usb1"), 0);
        const auto result =
            m_librarian->createDatabasesForDevice(m_device, "Halcyon Library", true, interruptor, {});
        const std::error_code* failure = std::get_if<std::error_code>(&result);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->value(), error::Interrupted);
    }
    m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
    m_device.reset();
    // After the cancelled run the next open finishes the chain from the last step that was kept.
    ASSERT_EQ(plugIn(), 0);
    m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
    m_device.reset();
    EXPECT_EQ(dump(mainFile()), expectedMain);
    EXPECT_EQ(dump(performanceFile()), expectedPerformance);
}

// Tests the helpers that the steps are built from, each on a small table or view, so that a fault
// in one of them can be found without running a whole chain.
TEST_F(SchemaChainTest, SqlToolkit)
{
    // Each semicolon is replaced, the last one included; text without any comes back as it was.
    EXPECT_EQ(replaceAll("Live; Side 2;"), "Live\xCD\xBE Side 2\xCD\xBE");
    EXPECT_EQ(replaceAll("plain"), "plain");
    EXPECT_EQ(replaceAll(""), "");

    auto database = makeDatabase("tools");
    auto c = database->connection();
    // The old views and their triggers, in a file without the current ones.
    ASSERT_EQ(executeStatement("CREATE TABLE Old (id INTEGER, type INTEGER, title TEXT, path TEXT)", *c), 0);
    // The current views are in the way, since the old ones have the same names. Dropping a view in
    // SQLite drops its triggers too.
    for (const char* view : {"Playlist", "Historylist", "Preparelist", "Crate"})
        ASSERT_EQ(executeStatement(std::string("DROP VIEW ") + view, *c), 0);
    ASSERT_EQ(createListViews(*c, true), 0);
    // Counted first so that the check below measures just what the trigger helper adds. The count
    // must still be 12 higher after the second run.
    const auto triggersBefore =
        testsupport::scalar<long long>(*c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                           "tbl_name IN ('Playlist', 'Historylist', "
                                           "'Preparelist', 'Crate')");
    ASSERT_EQ(createListViewTriggers(*c, true), 0);
    ASSERT_EQ(createListViewTriggers(*c, true), 0) << "a second run changes nothing";
    EXPECT_EQ(testsupport::scalar<long long>(
                  *c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND "
                      "tbl_name IN ('Playlist', 'Historylist', 'Preparelist', 'Crate')") -
                  triggersBefore,
              12);
    // An insert into the view works through its trigger, which adds the row to List with type 1
    // and builds the path from the title.
    ASSERT_EQ(executeStatement("INSERT INTO Playlist (id, title) VALUES (77, 'Old')", *c), 0);
    EXPECT_EQ(testsupport::scalar<std::string>(*c, "SELECT path FROM List WHERE id = 77 AND type = 1"),
              "Old;");

    // bindAll with nothing to bind executes once; a failing step throws its code.
    ASSERT_EQ(executeStatement("CREATE TABLE Counted (id INTEGER PRIMARY KEY)", *c), 0);
    // The row gets id 1, the first key in an empty table. The insert of 1 below then clashes with
    // it and gives the constraint error.
    bindAll(createStatementOrThrow(*c, "INSERT INTO Counted DEFAULT VALUES"), {});
    EXPECT_EQ(testsupport::scalar<long long>(*c, "SELECT COUNT(*) FROM Counted"), 1);
    try {
        bindAll(createStatementOrThrow(*c, "INSERT INTO Counted (id) VALUES (?)"), {ValueVariant(1)});
        ADD_FAILURE() << "no throw";
    } catch (const exception& failure) {
        EXPECT_EQ(failure.code(), error::ConstraintViolation);
    }
    // The text fails while the statement is being prepared, so the code differs from the one for a
    // failing execution.
    try {
        createStatementOrThrow(*c, "NOT SQL");
        ADD_FAILURE() << "no throw";
    } catch (const exception& failure) {
        EXPECT_EQ(failure.code(), error::StatementCreationFailed);
    }

    // The alteration helper's stored texts.
    DatabaseAlterationHelperSqlite helper(*c);
    // The second call asks for default 5, but the column exists, so it succeeds and the stored
    // default stays 0.
    ASSERT_EQ(helper.addColumn("Old", "ordering", ValueVariant(0), false), 0);
    ASSERT_EQ(helper.addColumn("Old", "ordering", ValueVariant(5), true), 0) << "an existing column stays";
    ASSERT_EQ(helper.addTypedColumnWithDefault("Old", "flag", ValueVariant(false), 6), 0);
    // A null default adds no DEFAULT clause, and the last argument being true also creates the
    // index index_Old_uri.
    ASSERT_EQ(helper.addColumn("Old", "uri", ValueVariant(NullValue()), true), 0);
    // The stored text is compared in full because the migrated definitions must match those of a
    // fresh library to the letter, brackets included.
    EXPECT_EQ(definition(*c, "Old"),
              "CREATE TABLE Old (id INTEGER, type INTEGER, title TEXT, path TEXT, [ordering] "
              "DEFAULT [0], [flag] NUMERIC DEFAULT 0, [uri])");
    EXPECT_TRUE(exists(*c, "index_Old_uri"));
    // A type that the helper cannot write is an error in the calling code, so it throws instead of
    // returning a code.
    EXPECT_THROW(helper.addTypedColumn("Old", "bad", 4), std::logic_error);
}

} // namespace

// Checks that the upgraded library can be written to through the List class, not just read. It
// inserts and then updates, since each sets off different triggers of the rebuilt schema.
TEST_F(SchemaChainTest, ADriveUpgradedFromTheOldestSchemaTakesNewLists)
{
    useOldestSchema();
    writeOldLibrary();
    ASSERT_EQ(plugIn(), 0);
    // Taken from the device and not from reopen, which would give a new connection with the schema
    // read afresh.
    const std::shared_ptr<Database> database = m_device->database(EDatabaseType::Library);
    ASSERT_NE(database, nullptr);
    // The first list the DJ makes after the upgrade, on the connection that ran the steps.
    std::shared_ptr<List> list = List::createForDatabase(EListType::Playlist, database);
    ASSERT_NE(list, nullptr);
    list->m_title.setValue("After the upgrade");
    ASSERT_EQ(list->insert(), 0);
    // The change goes to the object first and reaches the row with update.
    list->m_title.setValue("Renamed after the upgrade");
    EXPECT_EQ(list->update(), 0);
    std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    ASSERT_NE(connection, nullptr);
    // The id comes from the inserted object. The type is needed as well, because lists of other
    // types may have the same id.
    EXPECT_EQ(value<std::string>(*connection, "SELECT title FROM List WHERE id = " +
                                                  std::to_string(list->m_id.value()) + " AND type = 1"),
              "Renamed after the upgrade");
}
