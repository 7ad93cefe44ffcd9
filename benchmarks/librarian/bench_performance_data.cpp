// Performance-data rows and track collections. The row writes are compared with the same
// statements run as bare prepared SQLite statements on a file of the same kind.
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/ConnectionPool.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/ReadTransaction.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Ravudedos.h"
#include "Librarian/tables/RavudedosDatabaseModel.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/TrackColumn.h"

#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <numeric>

namespace {

// Times row writes, text loads, crate operations and track collections on real database files in
// temporary folders. The fixtures fill their libraries before the timing loop starts: one holds a
// single library, a second extends it with crates, and a third, shared by two benchmarks, joins
// two libraries. Iterations reuse the same data, so a loop that changes it either depends on what
// the previous pass left or restores the starting state with the clock stopped. Bare SQLite serves
// as the yardstick twice, once as a benchmark of its own and once as a counter beside the measured
// time.
constexpr int kRows = 1000;
// Being constant and at file scope, it outlives the statements that bind it without a copy. A pass
// of 1 000 rows writes about 10 MB of it.
const librarian::Blob kBlob(10 * 1024, 0x5a);

// Each object has its own library on disk, so benchmarks using it do not see each other's rows.
struct PerformanceLibrary
{
    PerformanceLibrary()
    {
        librarian = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 1);
        database = librarian::Database::create(
            librarian->logger(), dir.path().toStdString() + "/Halcyon Library", librarian, true, 1);
        // The connection for performance data; the track and crate benchmarks ask the database for
        // its main connection instead.
        connection = database->performanceDataConnection();
    }

    // Declared first and therefore destroyed last: the connection, database and librarian are gone
    // before their files are deleted.
    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
    std::shared_ptr<librarian::Database> database;
    std::shared_ptr<librarian::UniqueDatabaseConnection> connection;
};

// 1 000 insert-or-updates of rows with a 10 KB blob in one transaction; every other pass
// updates the rows the previous one inserted.
void BM_PerformanceDataInsertOrUpdate(benchmark::State& state)
{
    // Local to the function, so whenever the framework calls it again to settle the iteration
    // count, the table is empty once more.
    PerformanceLibrary library;
    int pass = 0;
    for (auto _ : state) {
        // One transaction around the whole pass, so the time is that of 1 000 writes and one
        // commit, not of 1 000 commits.
        library.connection->beginTransaction();
        for (int id = 1; id <= kRows; ++id) {
            librarian::PerformanceData row;
            row.m_id.setValue(id);
            row.m_beatData.setValue(kBlob);
            // Alternates between passes, true in pass 0 and false in pass 1, so a row that is
            // written again really changes.
            row.m_isAnalyzed.setValue(pass % 2 == 0);
            if (row.insert(*library.connection) != 0)
                state.SkipWithError("write failed");
        }
        library.connection->endTransaction();
        ++pass;
    }
    // Counts rows, which makes the reported rate rows per second rather than passes per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PerformanceDataInsertOrUpdate)->Unit(benchmark::kMillisecond);

// The same work with bare statements: the existence check, then an INSERT or an UPDATE.
void BM_PerformanceDataInsertOrUpdate_Sqlite(benchmark::State& state)
{
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.path().toStdString() + "/p.db").c_str(), &db);
    // The table has more columns than the statements below fill; the others stay NULL.
    sqlite3_exec(
        db,
        "CREATE TABLE PerformanceData ( [id] INTEGER PRIMARY KEY, [isAnalyzed] NUMERIC, [isRendered] "
        "NUMERIC, [trackData] BLOB, [highResolutionWaveFormData] BLOB, [overviewWaveFormData] BLOB, "
        "[beatData] BLOB, [quickCues] BLOB, [loops] BLOB, [hasSeratoValues] NUMERIC, [hasRekordboxValues] "
        "NUMERIC, [hasTraktorValues] NUMERIC)",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* exists = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    // The three statements are prepared once, outside the loop, and reused for each row.
    sqlite3_prepare_v2(db, "SELECT EXISTS ( SELECT 1 FROM PerformanceData WHERE id = ? )", -1, &exists,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO PerformanceData (id, isAnalyzed, beatData) VALUES (?, ?, ?)", -1,
                       &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE PerformanceData SET isAnalyzed = ?, beatData = ? WHERE id = ?", -1,
                       &update, nullptr);
    // The first pass finds an empty table and inserts ids 1 to 1000. No pass deletes them, so the
    // later ones take the update branch.
    int pass = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int id = 1; id <= kRows; ++id) {
            sqlite3_bind_int64(exists, 1, id);
            // SELECT EXISTS yields exactly one row holding 0 or 1, so the column can be read
            // without looking for a missing row.
            sqlite3_step(exists);
            const bool found = sqlite3_column_int(exists, 0) != 0;
            // Ends the read before the write and makes the statement ready for the next id.
            sqlite3_reset(exists);
            sqlite3_stmt* write = found ? update : insert;
            // The two statements number their parameters differently. INSERT takes the id, the
            // flag and the blob as 1, 2, 3; UPDATE takes the flag and the blob as 1 and 2, and the
            // id last as 3. A change to either SQL text must be matched here.
            sqlite3_bind_int64(write, found ? 3 : 1, id);
            sqlite3_bind_int(write, found ? 1 : 2, pass % 2 == 0);
            // SQLITE_STATIC tells SQLite not to copy the bytes, which is valid because the blob
            // stays unchanged for the whole run.
            sqlite3_bind_blob(write, found ? 2 : 3, kBlob.data(), static_cast<int>(kBlob.size()),
                              SQLITE_STATIC);
            sqlite3_step(write);
            sqlite3_reset(write);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ++pass;
    }
    // All statements are finalized before the close, which would otherwise fail with the
    // connection busy.
    sqlite3_finalize(exists);
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PerformanceDataInsertOrUpdate_Sqlite)->Unit(benchmark::kMillisecond);

// 1 000 new ids into a collection of 100 000, duplicates refused.
void BM_CollectionInsertTrackIds(benchmark::State& state)
{
    // The collection holds ids 1 to 100000 and the new ones run from 200000 to 200999, so the
    // duplicate check finds none and all are added.
    std::vector<long long> held(100000);
    std::iota(held.begin(), held.end(), 1);
    std::vector<long long> added(1000);
    std::iota(added.begin(), added.end(), 200000);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh collection for each iteration: in a reused one the second pass would meet its
        // own ids as duplicates and measure refusals.
        auto collection = librarian::TrackCollection::create(nullptr, 1, false);
        collection->setTrackIds(held);
        state.ResumeTiming();
        collection->insertTrackIds(added, false);
        // Using the count keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(collection->count());
    }
}
BENCHMARK(BM_CollectionInsertTrackIds)->Unit(benchmark::kMillisecond);

// The five text categories of 10,000 tracks loaded on one connection (one prepared
// statement serves them all).
void BM_CategoryLoads(benchmark::State& state)
{
    PerformanceLibrary library;
    auto connection = library.database->connection();
    // Covers the 10 000 tracks and their 50 000 text rows, and is ended before the reads, so the
    // second connection further down can see them.
    connection->beginTransaction();
    // Ignored if the row already exists. The tracks below name album art 1.
    connection->executeWithValues("INSERT OR IGNORE INTO AlbumArt (id, hash) VALUES (1, '')", {});
    std::vector<long long> ids;
    for (int i = 0; i < 10000; ++i) {
        connection->executeWithValues("INSERT INTO Track (path, idAlbumArt, trackType) VALUES (?, 1, 1)",
                                      {"/t" + std::to_string(i) + ".mp3"});
        // Read before the MetaData inserts, since those change the last inserted row id of the
        // connection.
        const long long id = connection->lastInsertRowId();
        for (int type = 1; type <= 5; ++type)
            connection->executeWithValues("INSERT OR REPLACE INTO MetaData (id, type, text) VALUES (?, ?, ?)",
                                          {id, type, "Text " + std::to_string(i)});
        ids.push_back(id);
    }
    connection->endTransaction();
    // One object serves all tracks: the loop sets its id and then reloads the five values.
    librarian::Track track;
    // Arg 2: inside one read transaction, as a loader of many tracks reads them.
    const bool oneRead = state.range(0) == 2;
    for (auto _ : state) {
        // Destroyed at the end of the iteration, so with argument 2 both the start and the end of
        // the read transaction are part of the time.
        std::unique_ptr<librarian::ReadTransaction> read;
        if (oneRead)
            read = std::make_unique<librarian::ReadTransaction>(*connection);
        for (long long id : ids) {
            track.m_id.setValue(id);
            for (librarian::ValueBase* value : std::vector<librarian::ValueBase*>{
                     &track.m_title, &track.m_artist, &track.m_album, &track.m_genre, &track.m_comment}) {
                // Zero means the value was loaded; anything else marks the benchmark as failed.
                if (value->loadReference(*connection) != 0)
                    state.SkipWithError("load failed");
            }
        }
    }
    // 10 000 tracks with five values each.
    state.SetItemsProcessed(state.iterations() * 50000);
    if (state.range(0) == 0)
        return;
    // Baseline: the same 50,000 reads with one bare prepared statement on the same file.
    sqlite3* db = nullptr;
    // A second connection to the same file, opened after the loop so that it does not disturb the
    // measurement.
    sqlite3_open(library.database->mainPool()->filePath().c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT text FROM MetaData WHERE id = ? AND type = ?", -1, &select, nullptr);
    // The framework's clock no longer runs here, so the baseline takes its own time, for a single
    // pass over all ids.
    const auto start = std::chrono::steady_clock::now();
    // Mirrors the choice made above. Without the BEGIN, each SELECT opens and closes a read
    // transaction of its own.
    if (oneRead)
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Summing the text lengths makes the loop use each result, so both sides really fetch the
    // text.
    std::size_t bytes = 0;
    for (long long id : ids) {
        for (int type = 1; type <= 5; ++type) {
            sqlite3_bind_int64(select, 1, id);
            sqlite3_bind_int(select, 2, type);
            if (sqlite3_step(select) == SQLITE_ROW)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
            sqlite3_reset(select);
        }
    }
    if (oneRead)
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // In milliseconds for one pass, so it can be set directly against the time per iteration.
    state.counters["sqlite_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_CategoryLoads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A crate of 10,000 entries beside 40,000 entries of other crates.
struct CrateLibrary : PerformanceLibrary
{
    // Writes five crates of 10 000 entries in one transaction. Each crate holds the same ids, 1 to
    // 10000, so a query for one crate has to tell its entries from equal ids in the other four.
    CrateLibrary()
    {
        main = database->connection();
        uuid = main->uuid();
        main->beginTransaction();
        for (int i = 0; i < 5; ++i) {
            librarian::RavudedosMappingClass node;
            node.m_title.setValue("Crate " + std::to_string(i));
            // The crates get 0, -1, -2, -3 and -4, so no two share a next id.
            node.m_nextRavudedoId.setValue(i == 0 ? 0 : -i);
            // Comes before the entries, because they need the id that the node has after its
            // insert.
            node.insert(*main);
            librarian::RavudedoEntitiesQueries::Keys keys;
            for (long long id = 1; id <= 10000; ++id)
                keys.emplace_back(id, uuid);
            librarian::RavudedoEntitiesQueries::insertTracksBefore(main, node.m_id.value(), keys, 0);
            crates.push_back(node.m_id.value());
        }
        main->endTransaction();
    }

    // Released before the base class members, so this connection is gone when the database is.
    std::shared_ptr<librarian::UniqueDatabaseConnection> main;
    std::string uuid;
    std::vector<long long> crates;
};

void BM_CrateListing(benchmark::State& state)
{
    CrateLibrary library;
    for (auto _ : state) {
        // Starts empty in each iteration, so each pass fills a whole crate's listing rather than
        // adding to an earlier one.
        auto collection = librarian::TrackCollection::create(library.librarian, 0x4, false);
        // Required by the call; nothing here triggers it.
        librarian::DatabaseInterruptor interruptor;
        if (librarian::RavudedosDatabaseModel::fillTrackCollection(library.main, library.crates.front(),
                                                                   collection, interruptor, {}) != 0)
            state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(collection->count());
    }
}
BENCHMARK(BM_CrateListing)->Unit(benchmark::kMillisecond);

// 1,000 new tracks added to a crate in a table of 50,000 entries.
void BM_CrateAddTracks(benchmark::State& state)
{
    CrateLibrary library;
    librarian::RavudedoEntitiesQueries::Keys added;
    // Ids 20001 to 21000 lie above the 10000 already in the crate, so none of them is an existing
    // entry.
    for (long long id = 20001; id <= 21000; ++id)
        added.emplace_back(id, library.uuid);
    for (auto _ : state) {
        if (librarian::RavudedosDatabaseModel::addTracks(library.main, library.crates.back(), added,
                                                         {0, ""}) != 0)
            state.SkipWithError("add failed");
        state.PauseTiming();
        // Takes the added tracks out again with the clock stopped. Otherwise the next iteration
        // would find them in the crate and the table would no longer start at 50 000 entries.
        librarian::RavudedoEntitiesQueries::SQL_DELETE_tracks(library.main, library.crates.back(), added);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CrateAddTracks)->Unit(benchmark::kMillisecond);

// 50,000 tracks in each of two libraries, both attached to one connection.
struct TwoLibraries
{
    TwoLibraries()
    {
        // Set before the librarian is made, so that it works below the temporary folder.
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media");
        QDir(dir.path()).mkpath("tmp");
        const std::string media = dir.path().toStdString() + "/media";
        librarian = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 1);
        // Has to precede currentDevice(), whose databases are read next.
        librarian->addDefaultDevice(media + "/internal/Halcyon Library");
        std::vector<std::shared_ptr<librarian::Database>> databases;
        // A device can list databases of other types as well; the tracks go just into those of
        // type Library.
        for (const auto& database : librarian->currentDevice()->databases()) {
            if (database->type() == librarian::EDatabaseType::Library)
                databases.push_back(database);
        }
        // The path merely selects the database of the second drive; no such music file is written.
        databases.push_back(librarian->databaseForPathAndType(media + "/usb1/Music/a.mp3",
                                                              librarian::EDatabaseType::Library));
        std::vector<long long> ids;
        for (const auto& database : databases) {
            auto connection = database->connection();
            connection->beginTransaction();
            connection->executeWithValues("INSERT OR IGNORE INTO AlbumArt (id, hash) VALUES (1, '')", {});
            std::shared_ptr<librarian::StatementInterface> insert;
            // Prepared once per database and run 50 000 times, which keeps parsing out of the
            // setup.
            connection->createStatement(
                "INSERT INTO Track (path, idAlbumArt, trackType, bpmAnalyzed, fileBytes, "
                "length) VALUES (?, 1, 1, ?, 1000, 200)",
                insert);
            for (int i = 0; i < 50000; ++i) {
                // Steps the tempo by 0.1 from 90.0 to 159.9 and then starts over, so i = 705 gives
                // 90.5. That is 700 different values, and the same ones in both libraries.
                insert->executeWithValues({"/t" + std::to_string(i) + ".mp3", 90.0 + (i % 700) / 10.0});
                // Two libraries can use the same row id for different tracks, so the shared
                // collection is given universal ids instead.
                ids.push_back(database->universalTrackId(connection->lastInsertRowId()));
            }
            // Lets go of the statement before the transaction on its connection is ended.
            insert.reset();
            connection->endTransaction();
        }
        collection = librarian::TrackCollection::create(librarian, 1, false);
        collection->setTrackIds(ids);
    }
    // The one instance is static, so this runs at process exit.
    ~TwoLibraries() { qunsetenv("QM25_SYSROOT"); }

    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
    std::shared_ptr<librarian::TrackCollection> collection;
};

TwoLibraries& twoLibraries()
{
    // Built on the first call and kept, so the two benchmarks that use it pay for the 50 000
    // inserts per library once.
    static TwoLibraries instance;
    return instance;
}

void BM_CollectionDistinctValues(benchmark::State& state)
{
    TwoLibraries& libraries = twoLibraries();
    // One connection that reaches both libraries, taken before the loop so that attaching them is
    // not timed.
    auto connection = libraries.librarian->multipleDatabaseConnection();
    // Lives outside the loop because the size of the last result is reported afterwards.
    std::vector<librarian::ValueVariant> values;
    for (auto _ : state) {
        if (libraries.collection->uniqueValuesOfColumn(*connection, *libraries.librarian,
                                                       librarian::TrackColumnBpmAnalyzed, values) != 0)
            state.SkipWithError("query failed");
    }
    // A check on the result as well as a figure: the fixture writes 700 different tempos, and a
    // value found in both libraries should count once.
    state.counters["values"] = static_cast<double>(values.size());
}
BENCHMARK(BM_CollectionDistinctValues)->Unit(benchmark::kMillisecond);

void BM_CollectionSums(benchmark::State& state)
{
    TwoLibraries& libraries = twoLibraries();
    auto connection = libraries.librarian->multipleDatabaseConnection();
    for (auto _ : state) {
        // New in each iteration, so no total carries over. With 1000 bytes and a length of 200 per
        // track, 100 000 tracks add up to 100 000 000 and 20 000 000.
        std::vector<long long> totals;
        if (libraries.collection->sumsOverTracks(*connection, {"fileBytes", "length"}, totals) != 0)
            state.SkipWithError("sum failed");
        benchmark::DoNotOptimize(totals);
    }
}
BENCHMARK(BM_CollectionSums)->Unit(benchmark::kMillisecond);

} // namespace
