// Migrating a large library of an older schema: 100 000 tracks, 5 000 lists and 200 000 list
// entries. The whole chain from 1.11.2 as a drive is opened, and three heavy steps alone, each
// against plain SQLite doing the same kind of work on the same files (one transaction of one
// UPDATE per track, or one copy of the list tables).
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/migration/DatabaseMigration1_0_0_to_1_1_0.h"
#include "Librarian/migration/DatabaseMigration1_1_0_to_1_2_0.h"
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"
#include "Librarian/migration/MigrationSteps1_11_2_to_1_16_1.h"
#include "Librarian/migration/MigrationSteps1_16_1_to_1_17_0.h"
#include "Librarian/tests/OldLibraryFixture.h"

#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <variant>

namespace {

// Times schema upgrades on generated libraries. A fixture writes pristine files once; each
// iteration then rebuilds the working folder from them with the clock stopped, because an upgrade
// changes the files it runs on. The upgrade itself is started either by opening the drive through
// a librarian or by calling a migration manager directly. Two further loops do comparable writes
// in bare SQLite on the same restored files. The large fixture is one shared static object that
// also sets the process-wide QM25_SYSROOT, so it has to be built before a drive is opened.
constexpr int kTracks = 100000;
constexpr int kLists = 5000;
constexpr int kEntries = 200000;

// Builds one script in which recursive queries count from 1 to each limit and derive the rows from
// the counter. An entry must carry the type of the list it belongs to, so the type formula of List
// is repeated on the entry's list id. For i = 7 the entry goes to list 1 + 7 % 5000 = 8 with type
// 1 + 8 % 4 = 1, which is what List gives id 8. The limits divide evenly: 40 entries per list and
// two per track.
std::string bulkRows()
{
    // One transaction spares SQLite a commit per statement. The album art row comes first because
    // the tracks name it by id 1.
    return "BEGIN;"
           "INSERT INTO AlbumArt (id, hash) VALUES (1, '');"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kTracks) +
           ") INSERT INTO Track (id, path, filename, bpm, idAlbumArt) SELECT i, 'Music/' || i || '.mp3', i "
           "|| "
           "'.mp3', 120, 1 FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kLists) +
           ") INSERT INTO List (id, type, title, path, isFolder) SELECT i, 1 + i % 4, 'L' || i, 'L' || i || "
           "';', 0 "
           "FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kEntries) +
           ") INSERT INTO ListTrackList (listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, "
           "trackNumber) SELECT 1 + i % " +
           std::to_string(kLists) + ", 1 + (1 + i % " + std::to_string(kLists) + ") % 4, 1 + i % " +
           std::to_string(kTracks) + ", 1 + i % " + std::to_string(kTracks) +
           ", 'u', i FROM n;"
           "COMMIT;";
}

// The large library at 1.11.2, written once; each run starts from a copy.
struct LargeLibrary
{
    // The temporary folder is a member and so exists before this body runs. Both the pristine
    // files and the simulated drive live below it.
    LargeLibrary()
    {
        // Set before a librarian is made, and process-wide, so the benchmark of the oldest schema
        // relies on it too.
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        pristine = dir.path().toStdString() + "/pristine";
        QDir().mkpath(QString::fromStdString(pristine));
        testsupport::OldLibrary old;
        // The rows come from bulkRows(), which gives explicit ids counted from 1.
        old.rows = false;
        testsupport::writeOldLibrary(old, pristine);
        testsupport::runSql(pristine + "/m.db", bulkRows());
        // A tenth of the tracks have their file on the drive.
        QDir().mkpath(QString::fromStdString(pristine + "/Music"));
        // Creates empty files 1.mp3, 11.mp3 and so on up to 99991.mp3, 10 000 in all. The names
        // match the relative paths that bulkRows() stores, so these tracks can be found on the
        // drive.
        for (int i = 1; i <= kTracks; i += 10)
            QFile(QString::fromStdString(pristine + "/Music/" + std::to_string(i) + ".mp3"))
                .open(QIODevice::WriteOnly);
        root = dir.path().toStdString() + "/media/usb1";
        // The last folder name is the same text that the benchmarks pass when they open the drive;
        // change both together.
        folder = root + "/Halcyon Library";
    }

    // A fresh copy of the library, its version set as given, with SQL to bring its tables there.
    void restore(const std::string& version = {}, const std::string& sql = {})
    {
        // The old folder has to go first: QFile::copy does not overwrite an existing file, so
        // without this the next run would start from the library already upgraded by the last one.
        QDir(QString::fromStdString(folder)).removeRecursively();
        QDir().mkpath(QString::fromStdString(folder + "/Music"));
        for (const char* file : {"/m.db", "/p.db"})
            QFile::copy(QString::fromStdString(pristine + file), QString::fromStdString(folder + file));
        // The music files are recreated empty rather than copied, since the pristine ones hold no
        // bytes either.
        for (const QString& name : QDir(QString::fromStdString(pristine + "/Music")).entryList(QDir::Files))
            QFile(QString::fromStdString(folder + "/Music/") + name).open(QIODevice::WriteOnly);
        // An empty version leaves the library at 1.11.2, and then sql is not run either. Otherwise
        // sql is put directly in front of the UPDATE, so it must end with a semicolon. The version
        // is a list of assignments, such as "schemaVersionMinor = 13, schemaVersionPatch = 2".
        if (!version.empty())
            testsupport::runSql(folder + "/m.db", sql + "UPDATE Information SET " + version + ";");
        // The second file gets the same version as the main one, but not the extra SQL.
        if (!version.empty())
            testsupport::runSql(folder + "/p.db", "UPDATE Information SET " + version + ";");
    }

    // Called anew in each iteration, so nothing a librarian holds from one run reaches the next.
    // The logger discards its messages, which keeps output cost out of the times.
    static std::shared_ptr<librarian::Librarian> makeLibrarian()
    {
        return std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 1);
    }

    // Deletes the whole tree when the object is destroyed, which for the static instance is at
    // process exit.
    QTemporaryDir dir;
    std::string pristine;
    std::string root;
    std::string folder;
};

LargeLibrary& library()
{
    // Built on the first call. The benchmarks make that call ahead of their timing loop, so
    // writing the library is not measured.
    static LargeLibrary instance;
    return instance;
}

// Runs one step alone through a manager that knows only it, or, without one, the library's
// steps from the version on.
void runStep(benchmark::State& state, const std::shared_ptr<librarian::DatabaseMigrationBase>& step,
             const std::string& version, const std::string& sql)
{
    LargeLibrary& l = library();
    for (auto _ : state) {
        // Everything up to ResumeTiming is preparation: a fresh copy, a new librarian, the
        // database and the manager.
        state.PauseTiming();
        l.restore(version, sql);
        auto librarian = LargeLibrary::makeLibrarian();
        auto database = librarian::Database::create(nullptr, l.folder, librarian, false, 1);
        librarian::Database::ThreadConnectionScope scope(database);
        // With a step, the manager is constructed directly and gets just that one registered
        // below. Without one, create() supplies a manager that already has its steps.
        auto manager = step ? std::make_shared<librarian::DatabaseMigrationManagerSqlite>(database)
                            : librarian::DatabaseMigrationManagerSqlite::create(database);
        if (step)
            manager->registerMigration(step);
        librarian::DatabaseInterruptor interruptor;
        // Asked for while the clock is stopped, so that the cost of getting the connection is not
        // counted as migration.
        database->connection();
        state.ResumeTiming();
        // Zero means success; another value marks the benchmark as failed instead of reporting a
        // time for an incomplete upgrade.
        if (manager->migrate(interruptor) != 0)
            state.SkipWithError("the step failed");
    }
}

void BM_Migrate_WholeChainFrom1_11_2(benchmark::State& state)
{
    LargeLibrary& l = library();
    for (auto _ : state) {
        state.PauseTiming();
        l.restore();
        auto librarian = LargeLibrary::makeLibrarian();
        state.ResumeTiming();
        // The timed part covers adding the device as well as opening its databases. The result is
        // a variant, and just the alternative holding a database counts as success.
        const auto result = librarian->createDatabasesForDevice(
            librarian->addDevice(l.root, 0), "Halcyon Library", true, librarian::DatabaseInterruptor(), {});
        if (!std::holds_alternative<std::shared_ptr<librarian::Database>>(result))
            state.SkipWithError("the drive did not open");
    }
}
// The count is fixed at three because each iteration restores the whole library, which would make
// a search for a suitable count slow.
BENCHMARK(BM_Migrate_WholeChainFrom1_11_2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Migrate_ListOrdering1_11_2(benchmark::State& state)
{
    // Both strings are empty because the pristine library is already at the version where this
    // step starts.
    runStep(state, std::make_shared<librarian::DatabaseMigration1_11_2_to_1_12_0>(), {}, {});
}
BENCHMARK(BM_Migrate_ListOrdering1_11_2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Migrate_FileSizes1_13_2(benchmark::State& state)
{
    // Only the version numbers are changed; the tables keep their 1.11.2 form. In the restored
    // folder 10 000 of the 100 000 tracks have a file, so both cases occur.
    runStep(state, std::make_shared<librarian::DatabaseMigration1_13_2_to_1_14_0>(),
            "schemaVersionMinor = 13, schemaVersionPatch = 2", {});
}
BENCHMARK(BM_Migrate_FileSizes1_13_2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The last two steps: the list rebuild, then the definitions (a step of a patch version is only
// run on the way to a newer minor one).
void BM_Migrate_LastTwoSteps1_16_1(benchmark::State& state)
{
    // The null step selects the library's own steps. The two ALTER statements add columns that the
    // 1.11.2 table lacks before the version is raised. They work in each iteration because the
    // copy is fresh; adding a column twice is an error in SQLite.
    runStep(state, nullptr, "schemaVersionMinor = 16, schemaVersionPatch = 1",
            "ALTER TABLE \"List\" ADD COLUMN [ordering] DEFAULT [0];"
            "ALTER TABLE \"List\" ADD COLUMN [isExplicitlyExported] NUMERIC DEFAULT 0;");
}
BENCHMARK(BM_Migrate_LastTwoSteps1_16_1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: plain SQLite, one transaction of one re-bound UPDATE per track.
void BM_Migrate_BareSqliteUpdatePerTrack(benchmark::State& state)
{
    LargeLibrary& l = library();
    for (auto _ : state) {
        state.PauseTiming();
        l.restore();
        sqlite3* handle = nullptr;
        sqlite3_open((l.folder + "/m.db").c_str(), &handle);
        // In this mode a commit leaves the rollback journal in place and invalidates its header,
        // so deleting the file is not part of the measured commit.
        sqlite3_exec(handle, "PRAGMA journal_mode = PERSIST", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        // Takes the write lock at once. The explicit transaction also matters for the comparison:
        // without it each UPDATE would be a commit of its own.
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* update = nullptr;
        // Prepared once, so the loop measures binding and stepping rather than parsing.
        sqlite3_prepare_v2(handle, "UPDATE Track SET bpmAnalyzed = ? WHERE id = ?", -1, &update, nullptr);
        for (int id = 1; id <= kTracks; ++id) {
            // The id serves as the new value as well, which gives each track a different one.
            sqlite3_bind_int64(update, 1, id);
            sqlite3_bind_int64(update, 2, id);
            sqlite3_step(update);
            // A statement must be reset before it can be bound again.
            sqlite3_reset(update);
        }
        // Has to come before the close, because sqlite3_close refuses a connection that still has
        // open statements.
        sqlite3_finalize(update);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(handle);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Migrate_BareSqliteUpdatePerTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline of the list rebuild: the four copies there and back in plain SQLite.
void BM_Migrate_BareSqliteListCopies(benchmark::State& state)
{
    LargeLibrary& l = library();
    for (auto _ : state) {
        state.PauseTiming();
        l.restore();
        sqlite3* handle = nullptr;
        sqlite3_open((l.folder + "/m.db").c_str(), &handle);
        state.ResumeTiming();
        // All four tables are copied, but ListTrackList, the one with 200 000 rows, is the one
        // that is emptied and refilled. CREATE TABLE AS keeps the column order, which is why
        // SELECT * fits on the way back.
        sqlite3_exec(
            handle,
            "BEGIN IMMEDIATE;"
            "CREATE TABLE a AS SELECT * FROM List; CREATE TABLE b AS SELECT * FROM ListTrackList;"
            "CREATE TABLE c AS SELECT * FROM ListParentList; CREATE TABLE d AS SELECT * FROM ListHierarchy;"
            "DELETE FROM ListTrackList; INSERT INTO ListTrackList SELECT * FROM b;"
            "DROP TABLE a; DROP TABLE b; DROP TABLE c; DROP TABLE d; COMMIT;",
            nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(handle);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Migrate_BareSqliteListCopies)->Unit(benchmark::kMillisecond)->Iterations(3);

// A typical drive of the first schema (1.0.0): 20 000 tracks with 100 000 metadata rows, 200
// lists of the three old kinds with 20 000 entries, and 500 crates (a tree of 100 roots with
// four levels below each) holding 20 000 entries. The whole chain to the current schema, as
// the drive is opened.
struct OldestDrive
{
    static constexpr int kTracks = 20000;

    OldestDrive()
    {
        pristine = dir.path().toStdString() + "/pristine";
        QDir().mkpath(QString::fromStdString(pristine));
        testsupport::OldestLibrary oldest;
        oldest.rows = false;
        // The schema and the rows run as one script on the main file. The second file then gets
        // one PerformanceData row for each track id from 1 to 20000.
        testsupport::runSql(pristine + "/m.db", oldest.mainSql() + rows());
        testsupport::runSql(
            pristine + "/p.db",
            oldest.performanceSql() +
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                "INSERT INTO PerformanceData (id, isAnalyzed) SELECT i, 1 FROM n;");
        root = dir.path().toStdString() + "/media/usb1";
        folder = root + "/Halcyon Library";
    }

    static std::string rows()
    {
        // The text stops in the middle of the condition. Each use appends the limit and the
        // closing bracket, so n + "70) INSERT ..." counts from 1 to 70.
        const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
        // Most inserts name no columns, so their values must follow the column order of the old
        // tables. MetaData uses integer division to give each track types 1 to 5: i = 6 is track
        // 2, type 1, and i = 100000 is track 20000, type 5. A root crate is its own parent, while
        // crate 350 leads through 250 and 150 to root 50. In CrateTrackList the factor 7 shares no
        // divisor with 20000, so no track occurs twice: i = 3000 puts track 1001 into crate 1.
        return "BEGIN;"
               "INSERT INTO AlbumArt (id, hash) VALUES (1, '');" +
               n +
               "20000) INSERT INTO Track (id, path, filename, bpm, idAlbumArt) SELECT i, 'Music/' || i || "
               "'.mp3', i || '.mp3', 120, 1 FROM n;" +
               n +
               "100000) INSERT INTO MetaData SELECT 1 + (i - 1) / 5, 1 + (i - 1) % 5, 'text ' || i FROM n;" +
               n + "20000) INSERT INTO MetaDataInteger SELECT i, 5, i % 6 FROM n;" + n +
               "70) INSERT INTO Playlist SELECT i, 'Playlist ' || i FROM n;" + n +
               "70) INSERT INTO Historylist SELECT i, 'History ' || i FROM n;" + n +
               "60) INSERT INTO Preparelist SELECT i, 'Prepare ' || i FROM n;" + n +
               "8000) INSERT INTO PlaylistTrackList SELECT 1 + i % 70, 1 + i % 20000, 1 + i % 20000, 'u', i "
               "FROM n;" +
               n +
               "6000) INSERT INTO HistorylistTrackList SELECT 1 + i % 70, 1 + i % 20000, 1 + i % 20000, 'u', "
               "i "
               "FROM n;" +
               n +
               "6000) INSERT INTO PreparelistTrackList SELECT 1 + i % 60, 1 + i % 20000, 1 + i % 20000, 'u', "
               "i "
               "FROM n;" +
               n + "500) INSERT INTO Crate SELECT i, 'Crate ' || i, '' FROM n;" +
               // Crates 1 to 100 are roots; crate i above 100 sits below crate i - 100.
               n +
               "500) INSERT INTO CrateParentList SELECT i, CASE WHEN i <= 100 THEN i ELSE i - 100 END FROM "
               "n;" +
               n + "400) INSERT INTO CrateHierarchy SELECT i, i + 100 FROM n;" + n +
               "20000) INSERT INTO CrateTrackList SELECT 1 + i % 500, 1 + (i * 7) % 20000 FROM n;"
               "COMMIT;";
    }

    void restore()
    {
        // Cleared for the same reason as in LargeLibrary. No music files are made here, so the
        // tracks of this drive have none.
        QDir(QString::fromStdString(folder)).removeRecursively();
        QDir().mkpath(QString::fromStdString(folder));
        for (const char* file : {"/m.db", "/p.db"})
            QFile::copy(QString::fromStdString(pristine + file), QString::fromStdString(folder + file));
    }

    QTemporaryDir dir;
    std::string pristine;
    std::string root;
    std::string folder;
};

void BM_Migrate_WholeChainFrom1_0_0TypicalDrive(benchmark::State& state)
{
    library(); // the sysroot of the other benchmarks
    // Static, so the pristine files are written once even if the framework calls this function
    // again.
    static OldestDrive drive;
    for (auto _ : state) {
        state.PauseTiming();
        drive.restore();
        auto librarian = LargeLibrary::makeLibrarian();
        // The two oldest steps are added by hand, and before the drive is opened. The benchmarks
        // that start at 1.11.2 or later run without them.
        librarian->addMigration(std::make_shared<librarian::DatabaseMigration1_0_0_to_1_1_0>());
        librarian->addMigration(std::make_shared<librarian::DatabaseMigration1_1_0_to_1_2_0>());
        state.ResumeTiming();
        const auto result =
            librarian->createDatabasesForDevice(librarian->addDevice(drive.root, 0), "Halcyon Library", true,
                                                librarian::DatabaseInterruptor(), {});
        if (!std::holds_alternative<std::shared_ptr<librarian::Database>>(result))
            state.SkipWithError("the drive did not open");
    }
}
BENCHMARK(BM_Migrate_WholeChainFrom1_0_0TypicalDrive)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
