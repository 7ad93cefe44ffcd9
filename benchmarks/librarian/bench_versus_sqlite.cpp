// The library database layer against bare SQLite over SQLite's default VFS: the same SQL
// on the same file in the same process. Every iteration runs both, alternating which goes
// first, and the counter "ratio" is the median of layer time / bare time. Run with
// --benchmark_filter=Versus and, for steadier figures, --benchmark_min_time=2.
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/ReadTransaction.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/Track.h"
#include "Librarian/vfs/DatabaseConnectionSqliteVFS.h"

#include "network/file/veyFileFactory.h"

#include "benchmarks/common/AllocationCount.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Default number of tracks; Collection gives them the ids 1 to kCollection. The id formulas of the
// lookup benchmarks take their remainder by this figure, so the ids they ask for exist.
constexpr int kCollection = 100000;
constexpr int kInserted = 10000;
// Rows or lookups per run in the row benchmarks. BETWEEN includes both ends, so the ranges below
// end at start + kRange - 1: 50000 to 50999 is 1 000 rows.
constexpr int kRange = 1000;

const char* const kTextTypes[] = {"Title", "Artist", "Album", "Genre"};

// One title in ten contains "house": titleOf(20) is "Deep house 20", titleOf(21) is "Techno 21".
// LIKE '%house%' therefore finds 10 000 of 100 000 tracks; changing the divisor changes how many
// rows the title searches return. The inserts use it on both sides, so the texts written stay
// equal.
std::string titleOf(int i)
{
    return (i % 10 == 0 ? "Deep house " : "Techno ") + std::to_string(i);
}

// Takes several statements in one string, separated by semicolons, and runs them in order; the
// marker table of the statement benchmark relies on that. Rows and the return code are dropped, so
// it suits statements whose outcome is not needed.
void exec(sqlite3* db, const std::string& sql)
{
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Library files on tmpfs where there is one, made by the layer so that both sides see
// the player's own schema.
struct Files
{
    Files()
        : dir(QDir("/dev/shm").exists() ? "/dev/shm/qm25-versus-XXXXXX" : QDir::tempPath() + "/qm25-XXXXXX")
    {
        // The variable is set, and the two folders are made, before the Librarian is constructed,
        // so anything it reads from the environment or looks for below that root is already there.
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("tmp");
        QDir(dir.path()).mkpath("media");
        librarian = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 1);
    }

    std::shared_ptr<librarian::Database> freshDatabase()
    {
        // The counter goes into the path, so each call gets a folder of its own (".../db1/Halcyon
        // Library", then ".../db2/..." ) and no file is inserted into twice. driveDatabase draws
        // on the same counter.
        auto database = librarian::Database::create(librarian->logger(),
                                                    dir.path().toStdString() + "/db" +
                                                        std::to_string(++count) + "/Halcyon Library",
                                                    librarian, true, librarian::EDatabaseType::Library);
        // The tracks written by these benchmarks carry idAlbumArt 1, so a row with that id is put
        // in place first; the bare insert runs with foreign keys switched on.
        database->connection()->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
        return database;
    }

    // A library on a drive of its own, as the track lookups need one.
    std::shared_ptr<librarian::Database> driveDatabase()
    {
        // x.mp3 is not created here. Its path, such as ".../media/drive1/x.mp3", is what the
        // Librarian is given to pick the database, and the new number makes it another drive on
        // each call.
        auto database = librarian->databaseForPathAndType(dir.path().toStdString() + "/media/drive" +
                                                              std::to_string(++count) + "/x.mp3",
                                                          librarian::EDatabaseType::Library);
        database->connection()->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
        return database;
    }

    // Declared first and so destroyed last: the Librarian below is let go before the temporary
    // directory is removed with all it holds.
    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
    int count = 0;
};

Files& files()
{
    // Built on the first call, so a run whose filter selects nothing that needs files makes no
    // directory. The later calls share the one directory, Librarian and counter.
    static Files instance;
    return instance;
}

// A collection of tracks (100 000 unless said) with four text and two integer category
// values each, written bare.
struct Collection
{
    explicit Collection(int tracks = kCollection)
    {
        // The layer makes the file and its schema here; the bare handle below then opens that
        // existing file. SQLITE_OPEN_READWRITE without the create flag means a wrong path fails to
        // open instead of giving an empty database.
        database = files().driveDatabase();
        path = database->path() + "/m.db";
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // One transaction for the whole filling: with 100 000 tracks and six category rows each
        // there are 700 000 inserts, and without it each would be a commit of its own.
        exec(db, "BEGIN");
        sqlite3_stmt* track = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO Track (id, length, bpm, year, path, filename, trackType, "
            "isExternalTrack, idAlbumArt, pdbImportKey) VALUES (?, 300, 124, 2020, ?, ?, 1, 0, 1, 0)",
            -1, &track, nullptr);
        sqlite3_stmt* text = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO MetaData (id, type, text) VALUES (?, ?, ?)", -1, &text, nullptr);
        sqlite3_stmt* integer = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO MetaDataInteger (id, type, value) VALUES (?, ?, ?)", -1, &integer,
                           nullptr);
        for (int i = 1; i <= tracks; ++i) {
            const std::string name = std::to_string(i) + ".mp3";
            const std::string file = "/Music/" + name;
            // The id is given, not left to SQLite, so that id i is known to have title titleOf(i)
            // and the lookups can work out ids that exist.
            sqlite3_bind_int(track, 1, i);
            // SQLITE_TRANSIENT makes SQLite copy the text at once, as the strings of this loop
            // pass are gone by the next one.
            sqlite3_bind_text(track, 2, file.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(track, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(track);
            // A statement that has been stepped has to be reset before new values can be bound to
            // it. The bindings themselves survive the reset and are overwritten in the next pass.
            sqlite3_reset(track);
            // The remainders give the columns different numbers of distinct values: 997 artists, 3
            // 001 albums, 17 genres. Track 2000 gets "Deep house 2000", "Artist 6", "Album 2000"
            // and "Genre 11". The position in the array plus one is the type stored, so the order
            // here decides that titles are type 1 and artists type 2, which the queries below
            // count on.
            const std::string values[] = {titleOf(i), "Artist " + std::to_string(i % 997),
                                          "Album " + std::to_string(i % 3001),
                                          "Genre " + std::to_string(i % 17)};
            for (int type = 0; type < 4; ++type) {
                sqlite3_bind_int(text, 1, i);
                sqlite3_bind_int(text, 2, type + 1);
                sqlite3_bind_text(text, 3, values[type].c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(text);
                sqlite3_reset(text);
            }
            for (int type : {1, 2}) {
                sqlite3_bind_int(integer, 1, i);
                sqlite3_bind_int(integer, 2, type);
                // Type 1 takes the values 0 to 23 and type 2 the values 0 to 5; track 50 gets 2
                // and 2.
                sqlite3_bind_int(integer, 3, i % (type == 1 ? 24 : 6));
                sqlite3_step(integer);
                sqlite3_reset(integer);
            }
        }
        sqlite3_finalize(track);
        sqlite3_finalize(text);
        sqlite3_finalize(integer);
        exec(db, "COMMIT");
        sqlite3_close_v2(db);
        // The filling handle is closed and a new one opened, so the measured reads do not start
        // with the page cache the inserts left behind. A null VFS name selects SQLite's default
        // VFS, which makes this the bare side. It stays open for the benchmarks to prepare their
        // statements on.
        sqlite3_open_v2(path.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr);
    }

    // Held so that the layer's side of the same file stays available through connection() for as
    // long as the collection is in use.
    std::shared_ptr<librarian::Database> database;
    std::string path;
    sqlite3* bare = nullptr;
};

Collection& collection()
{
    // The constructor calls files(), so that object is complete before this one and outlives it at
    // exit. Benchmarks call this ahead of their timed loop, which keeps the cost of the filling
    // out of the figures.
    static Collection instance;
    return instance;
}

// The smaller collections of the benchmarks that compare sizes, made on first use.
Collection& collectionOf(int tracks)
{
    // The full size goes to the shared instance, so the largest collection is filled once however
    // many benchmarks ask for it.
    if (tracks == kCollection)
        return collection();
    static std::map<int, std::unique_ptr<Collection>> made;
    // operator[] puts an empty pointer in for a size not seen before, and the reference lets the
    // new collection be stored in that same slot. Later calls with that size find it filled.
    std::unique_ptr<Collection>& instance = made[tracks];
    if (!instance)
        instance = std::make_unique<Collection>(tracks);
    return *instance;
}

// Takes its own copy because nth_element reorders the values. With an even number it returns the
// upper of the two middle ones, not their mean: 1, 2, 3, 4 gives 3. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Runs the bare and the layered form of one piece of work in turns; `prepare`, when
// given, runs untimed before each.
void alternate(benchmark::State& state, const std::function<void()>& bare, const std::function<void()>& ours,
               const std::function<void()>& prepare = {})
{
    std::vector<double> ratios;
    double bareSeconds = 0;
    double ourSeconds = 0;
    bool bareFirst = true;
    for (auto _ : state) {
        // Slot 0 is the bare side and slot 1 the layer, whichever of them ran first.
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            // With bareFirst true, turn 0 is bare and turn 1 ours; with it false, turn 0 is ours
            // and turn 1 bare. Neither side thus keeps the advantage of caches warmed by the
            // other.
            const bool runBare = (turn == 0) == bareFirst;
            // Pausing keeps `prepare` out of the library's own time. The ratio does not depend on
            // it: it comes from the clock read further down, which starts after timing has
            // resumed.
            state.PauseTiming();
            if (prepare)
                prepare();
            state.ResumeTiming();
            const auto start = Clock::now();
            (runBare ? bare : ours)();
            seconds[runBare ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        bareFirst = !bareFirst;
        bareSeconds += seconds[0];
        ourSeconds += seconds[1];
        // Each ratio pairs two runs made back to back, so a slow spell of the machine tends to hit
        // both. Bare 2 ms and ours 3 ms give 1.5.
        ratios.push_back(seconds[1] / seconds[0]);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ratio"] = median(ratios);
    // These two are means over the iterations while "ratio" is a median, so ours_ms / bare_ms can
    // differ from it when a few runs were slow.
    state.counters["bare_ms"] = bareSeconds * 1000 / runs;
    state.counters["ours_ms"] = ourSeconds * 1000 / runs;
}

// Steps a bare statement to its end and sums its first column.
long long stepBare(sqlite3_stmt* statement)
{
    long long sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        sum += sqlite3_column_int64(statement, 0);
    // Sends the statement back to its first row for the next run and, outside an explicit
    // transaction, ends the read that stepping began.
    sqlite3_reset(statement);
    return sum;
}

// The layer's counterpart of stepBare: a result of 0 means a row is there to read, and any other
// result ends the loop. The two have to do the same work per row for the ratio to mean anything.
long long stepOurs(librarian::StatementInterface& statement)
{
    long long sum = 0;
    long long value = 0;
    while (statement.executeForNextResult() == 0) {
        statement.readInt64(0, value);
        sum += value;
    }
    statement.clearAndReset();
    return sum;
}

// One statement that returns ids, through both sides.
void compareQuery(benchmark::State& state, const std::string& sql)
{
    Collection& c = collection();
    auto connection = c.database->connection();
    sqlite3_stmt* bare = nullptr;
    // Both statements are prepared once, ahead of the timed loop, so the ratio covers stepping and
    // reading, not the parsing of the SQL.
    sqlite3_prepare_v2(c.bare, sql.c_str(), -1, &bare, nullptr);
    std::shared_ptr<librarian::StatementInterface> ours;
    connection->createStatement(sql, ours);
    long long bareSum = 0;
    long long ourSum = 0;
    alternate(
        state, [&] { bareSum = stepBare(bare); }, [&] { ourSum = stepOurs(*ours); });
    sqlite3_finalize(bare);
    // The sums are those of the last iteration. A sum does not depend on row order, so the sides
    // may return the ids in different orders, but a missing or extra id shows up as a difference.
    if (bareSum != ourSum)
        state.SkipWithError("the two sides disagree");
}

void BM_Versus_SearchTitle(benchmark::State& state)
{
    // The leading % rules out narrowing the text by an index, so all titles are compared. The time
    // is mostly SQLite's own scan, with 10 000 rows handed out.
    compareQuery(state, "SELECT id FROM MetaData WHERE type = 1 AND text LIKE '%house%'");
}
BENCHMARK(BM_Versus_SearchTitle)->Unit(benchmark::kMillisecond);

void BM_Versus_SearchTitleOrArtist(benchmark::State& state)
{
    // '%st 42%' matches "Artist 42" and "Artist 420" to "Artist 429". A track can match by both
    // values: 420 is "Deep house 420" by "Artist 420", two MetaData rows with one id, which
    // DISTINCT folds into one.
    compareQuery(state, "SELECT DISTINCT id FROM MetaData WHERE type IN (1, 2) AND (text LIKE '%house%' OR "
                        "text LIKE '%st 42%')");
}
BENCHMARK(BM_Versus_SearchTitleOrArtist)->Unit(benchmark::kMillisecond);

// 1 000 Track rows by id range, every stored column read.
void BM_Versus_ReadRange(benchmark::State& state)
{
    Collection& c = collection();
    auto connection = c.database->connection();
    const std::string sql =
        "SELECT id, playOrder, length, lengthCalculated, bpm, year, path, filename, bitrate, bpmAnalyzed, "
        "trackType, isExternalTrack, uuidOfExternalDatabase, idTrackInExternalDatabase, idAlbumArt, "
        "fileBytes, "
        "pdbImportKey, uri FROM Track WHERE id BETWEEN 50000 AND " +
        std::to_string(50000 + kRange - 1);
    // Prepared once per side from the same text, with the range written into the SQL, so nothing
    // is bound in the timed part.
    sqlite3_stmt* bare = nullptr;
    sqlite3_prepare_v2(c.bare, sql.c_str(), -1, &bare, nullptr);
    std::shared_ptr<librarian::StatementInterface> ours;
    connection->createStatement(sql, ours);
    alternate(
        state,
        [&] {
            std::size_t total = 0;
            while (sqlite3_step(bare) == SQLITE_ROW) {
                for (int column = 0; column < 18; ++column) {
                    // Columns 6 and 7 are path and filename, which Collection fills for each
                    // track, so the pointer is used without a null test. The rest are read as
                    // integers, whatever they hold; SQLite gives 0 for NULL. The layer's loop
                    // splits the columns in the same way, and the numbers follow the order of the
                    // SELECT above.
                    if (column == 6 || column == 7)
                        total += std::string(reinterpret_cast<const char*>(sqlite3_column_text(bare, column)))
                                     .size();
                    else
                        total += static_cast<std::size_t>(sqlite3_column_int64(bare, column));
                }
            }
            sqlite3_reset(bare);
            // Keeps the compiler from dropping the reads because their sum is not used.
            benchmark::DoNotOptimize(total);
        },
        [&] {
            std::size_t total = 0;
            long long number = 0;
            std::string text;
            while (ours->executeForNextResult() == 0) {
                for (int column = 0; column < 18; ++column) {
                    if (column == 6 || column == 7) {
                        ours->readString(column, text);
                        total += text.size();
                    } else {
                        ours->readInt64(column, number);
                        total += static_cast<std::size_t>(number);
                    }
                }
            }
            ours->clearAndReset();
            benchmark::DoNotOptimize(total);
        });
    sqlite3_finalize(bare);
}
BENCHMARK(BM_Versus_ReadRange)->Unit(benchmark::kMillisecond);

// Counts page faults served without disk access, for the calling thread alone, so other threads do
// not disturb the figure. It is a running total: callers take the difference of two readings.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A block of a track's size with nothing in it: what any object of that size costs to
// allocate, write and free.
struct TrackSizedBlock
{
    // make_shared<TrackSizedBlock>() value-initialises the array, so all its bytes are written
    // with zero and the pages behind it are really touched, not just reserved.
    unsigned char bytes[sizeof(librarian::Track)];
};

// 1 000 rows as Track objects through the row reader (selectRows with an id range) from the
// middle of a collection of 1 000, 10 000 or 100 000 tracks (the argument), against the bare
// read of the same 18 columns of each row, one call each with the texts copied. The largest
// collection has paths too long for a string's own room, as real paths are. A third side
// reads bare and makes a zeroed block of a track's size per row, held like the tracks and
// freed with them: the part of the figure that the size of the objects alone takes (fresh
// memory, written and freed; "bare_alloc_ratio"). A fourth reads bare and makes a default
// Track per row, filled with nothing: what building and freeing the row object itself costs
// ("bare_empty_tracks_ratio"), the floor of any reader that hands out Tracks. A fifth reads
// through the reader's own statement and column plan into one Track for every row: what the
// reading alone costs, without a row object per row ("one_track_ratio"). All five run in
// every iteration, in rotating order; "ratio" is the median of ours over bare,
// "faults_per_row" the page faults of our side per row, "allocs_per_row" its heap
// allocations per row (the bare side's in "bare_allocs_per_row"), "track_bytes" the size of
// a Track.
void BM_Versus_TrackRows(benchmark::State& state)
{
    Collection& c = collectionOf(static_cast<int>(state.range(0)));
    // Centres the range in the collection: 1000 gives ids 1 to 1000, 10000 gives 4501 to 5500 and
    // 100000 gives 49501 to 50500. The argument must be at least kRange or the range would reach
    // below id 1. "/Music/5500.mp3" has 15 characters and "/Music/49501.mp3" 16, one more than a
    // libstdc++ string holds without a heap block.
    const long long low = (state.range(0) - kRange) / 2 + 1;
    auto connection = c.database->connection();
    const std::string sql =
        "SELECT id, playOrder, length, lengthCalculated, bpm, year, path, filename, bitrate, bpmAnalyzed, "
        "trackType, isExternalTrack, uuidOfExternalDatabase, idTrackInExternalDatabase, idAlbumArt, "
        "fileBytes, pdbImportKey, uri FROM Track WHERE id >= ? AND id <= ?";
    sqlite3_stmt* bare = nullptr;
    sqlite3_prepare_v2(c.bare, sql.c_str(), -1, &bare, nullptr);
    // The criteria are built from the address of this object's m_id, so it is declared before them
    // and has to live as long as they are used.
    const librarian::Track prototype;
    const std::vector<librarian::QueryCriterion> range = {
        {&prototype.m_id, librarian::QueryOperator::GreaterOrEqual, librarian::ValueVariant(low)},
        {&prototype.m_id, librarian::QueryOperator::LessOrEqual, librarian::ValueVariant(low + kRange - 1)},
    };
    // Rows read by each side in its latest run, indexed like `sides`; compared with kRange at the
    // end.
    std::size_t rows[5] = {};
    // The one bare read behind three of the sides. Both pointers null gives the plain read; a
    // vector for `blocks` or `tracks` adds one object per row to the same loop, so the difference
    // between those sides is the objects alone.
    const auto readBare = [&](std::vector<std::shared_ptr<TrackSizedBlock>>* blocks,
                              std::vector<std::shared_ptr<librarian::Track>>* tracks) {
        sqlite3_bind_int64(bare, 1, low);
        sqlite3_bind_int64(bare, 2, low + kRange - 1);
        std::size_t total = 0;
        std::size_t count = 0;
        while (sqlite3_step(bare) == SQLITE_ROW) {
            ++count;
            // The object is made between the step and the column reads, so its allocation is mixed
            // with those of the copied texts, row by row, instead of coming in one lump.
            if (blocks)
                blocks->push_back(std::make_shared<TrackSizedBlock>());
            if (tracks)
                tracks->push_back(std::make_shared<librarian::Track>());
            for (int column = 0; column < 18; ++column) {
                // Columns 12 and 17, the external uuid and the uri, are not set by Collection.
                // SQLite returns a null pointer for the text of a NULL, and a std::string must not
                // be built from that, hence the test.
                if (column == 6 || column == 7 || column == 12 || column == 17) {
                    if (const unsigned char* text = sqlite3_column_text(bare, column))
                        total += std::string(reinterpret_cast<const char*>(text)).size();
                } else if (column == 9) {
                    // bpmAnalyzed, column 9, is the one read as a floating-point number; NULL
                    // gives 0.0.
                    total += static_cast<std::size_t>(sqlite3_column_double(bare, column));
                } else {
                    total += static_cast<std::size_t>(sqlite3_column_int64(bare, column));
                }
            }
        }
        sqlite3_reset(bare);
        benchmark::DoNotOptimize(total);
        return count;
    };
    std::shared_ptr<librarian::StatementInterface> select;
    // Made once outside the timing for the fifth side, which steps it again in each iteration. A
    // result other than 0 means there is no statement to run, so the benchmark is skipped.
    if (librarian::Track::prepareSelect(*connection, range, {}, select) != 0) {
        state.SkipWithError("no select statement");
        return;
    }
    librarian::Track reused;
    long faults = 0;
    // Slot 0 adds up the bare side's heap allocations and slot 1 the layer's, over all iterations;
    // they are divided down to one row at the end.
    long allocations[2] = {};
    constexpr int kSides = 5;
    // The order is fixed by the code after the loop: 0 plain bare read, 1 bare with blocks, 2
    // selectRows, 3 bare with default Tracks, 4 one reused Track. The ratios and counters pick
    // their sides by these numbers.
    const std::function<void()> sides[kSides] = {
        [&] {
            const long before = bench::allocations();
            rows[0] = readBare(nullptr, nullptr);
            allocations[0] += bench::allocations() - before;
        },
        [&] {
            // Local to the side, so the blocks are freed before it returns and their freeing is
            // timed, as that of the tracks is in the next side.
            std::vector<std::shared_ptr<TrackSizedBlock>> blocks;
            rows[1] = readBare(&blocks, nullptr);
            benchmark::DoNotOptimize(blocks.data());
        },
        [&] {
            // Read outside the inner scope, whose end frees the tracks, so faults taken while
            // freeing are counted along with those of making them.
            const long before = minorFaults();
            const long allocatedBefore = bench::allocations();
            {
                std::vector<std::shared_ptr<librarian::Track>> tracks;
                if (librarian::Track::selectRows(*connection, range, tracks) != 0)
                    state.SkipWithError("select failed");
                rows[2] = tracks.size();
                benchmark::DoNotOptimize(tracks.data());
            }
            allocations[1] += bench::allocations() - allocatedBefore;
            faults += minorFaults() - before;
        },
        [&] {
            std::vector<std::shared_ptr<librarian::Track>> empty;
            rows[3] = readBare(nullptr, &empty);
            benchmark::DoNotOptimize(empty.data());
        },
        [&] {
            const librarian::ColumnPlan<librarian::Track>& plan = librarian::Track::selectPlan();
            // The callback counts up row by row where the other sides assign a total. Without this
            // reset the second iteration would end at 2000 and the check at the end would fail.
            rows[4] = 0;
            // runSelect gets the prepared statement and the same range as selectRows; the callback
            // reads the current row into `reused`, over the values of the row before, and passes
            // on the result of the plan.
            if (librarian::detail::runSelect(*select, range, [&] {
                    ++rows[4];
                    return plan.read(*select, reused);
                }) != 0)
                state.SkipWithError("select failed");
        },
    };
    std::vector<double> ratios;
    std::vector<double> allocRatios;
    std::vector<double> emptyRatios;
    std::vector<double> oneTrackRatios;
    double seconds[kSides] = {};
    int first = 0;
    for (auto _ : state) {
        double taken[kSides] = {};
        for (int turn = 0; turn < kSides; ++turn) {
            // With first = 3 the order is 3, 4, 0, 1, 2. As `first` moves on by one per iteration,
            // each side takes each position once in five iterations.
            const int side = (first + turn) % kSides;
            const auto start = Clock::now();
            sides[side]();
            taken[side] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        first = (first + 1) % kSides;
        for (int side = 0; side < kSides; ++side)
            seconds[side] += taken[side];
        // All four ratios divide by the bare time of the same iteration, so they share one base
        // and can be compared with each other: the layer's ratio less bare_empty_tracks_ratio is
        // the cost beyond making the row objects.
        ratios.push_back(taken[2] / taken[0]);
        allocRatios.push_back(taken[1] / taken[0]);
        emptyRatios.push_back(taken[3] / taken[0]);
        oneTrackRatios.push_back(taken[4] / taken[0]);
    }
    sqlite3_finalize(bare);
    const double runs = static_cast<double>(state.iterations());
    state.counters["ratio"] = median(ratios);
    state.counters["bare_alloc_ratio"] = median(allocRatios);
    state.counters["bare_empty_tracks_ratio"] = median(emptyRatios);
    state.counters["one_track_ratio"] = median(oneTrackRatios);
    state.counters["track_bytes"] = sizeof(librarian::Track);
    state.counters["bare_ms"] = seconds[0] * 1000 / runs;
    state.counters["bare_alloc_ms"] = seconds[1] * 1000 / runs;
    state.counters["ours_ms"] = seconds[2] * 1000 / runs;
    // The total is divided by iterations and then by rows: 5000 faults in 10 iterations of 1000
    // rows are 0.5 per row.
    state.counters["faults_per_row"] = static_cast<double>(faults) / runs / kRange;
    state.counters["allocs_per_row"] = static_cast<double>(allocations[1]) / runs / kRange;
    state.counters["bare_allocs_per_row"] = static_cast<double>(allocations[0]) / runs / kRange;
    // A side that stopped early would look fast, so a count other than kRange in the last
    // iteration turns the result into an error.
    if (std::any_of(std::begin(rows), std::end(rows), [](std::size_t count) { return count != kRange; }))
        state.SkipWithError("the sides read different rows");
}
// The two smaller arguments each fill a collection of their own on first use; the last one uses
// the shared one.
BENCHMARK(BM_Versus_TrackRows)->Arg(1000)->Arg(10000)->Arg(kCollection)->Unit(benchmark::kMillisecond);

// 1 000 tracks looked up one by one by id, each read with its category values, picture and
// drive root into a new Track (the lookup statement with its joins), against the same SQL
// on a bare handle with every column read by one call of its type.
void BM_Versus_TrackLookups(benchmark::State& state)
{
    Collection& c = collection();
    auto connection = c.database->connection();
    const librarian::Track prototype;
    std::shared_ptr<librarian::StatementInterface> lookup;
    // This statement is not run here. It serves to get at the layer's SQL, which the bare side
    // then prepares as its own.
    if (librarian::Track::buildLookupStatement({&prototype.m_id}, 1, *connection, lookup) != 0) {
        state.SkipWithError("no lookup statement");
        return;
    }
    // The cast to a reference throws std::bad_cast if the connection hands out a statement of
    // another class, since only the SQLite one is known here to give its text.
    const std::string sql = dynamic_cast<librarian::StatementSqlite&>(*lookup).sql();
    sqlite3_stmt* bare = nullptr;
    sqlite3_prepare_v2(c.bare, sql.c_str(), -1, &bare, nullptr);
    // The type a program that knows the schema reads each column with.
    std::vector<int> kinds;
    // One entry per result column, in column order. A date or time value takes two columns, an
    // integer followed by a text, so it adds two entries; any other value adds one of its own
    // kind.
    for (const librarian::ValueBase& value : prototype.valueIterator()) {
        if (value.isDate() || value.isTime()) {
            kinds.push_back(librarian::ValueKind::LongLong);
            kinds.push_back(librarian::ValueKind::String);
        } else {
            kinds.push_back(value.valueKind());
        }
    }
    // Four more columns follow the track's own values in the lookup.
    for (int kind : {librarian::ValueKind::String, librarian::ValueKind::Blob, librarian::ValueKind::Bool,
                     librarian::ValueKind::String})
        kinds.push_back(kind);
    // The kinds are matched to columns by position alone, so a change to the lookup that adds or
    // removes a column has to stop the benchmark here, before columns are read with the wrong
    // type.
    if (static_cast<int>(kinds.size()) != sqlite3_column_count(bare)) {
        state.SkipWithError("the lookup's columns are not the track's");
        return;
    }
    // Steps through the ids 97 apart so that successive lookups land far from each other: 1, 98,
    // 195 and so on to 96904 for i = 999. For kRange lookups the product stays below kCollection,
    // so no id comes twice.
    const auto idOf = [](int i) { return 1 + (i * 97) % kCollection; };
    std::size_t bareRows = 0;
    std::size_t ourRows = 0;
    alternate(
        state,
        [&] {
            std::size_t total = 0;
            bareRows = 0;
            for (int i = 0; i < kRange; ++i) {
                sqlite3_bind_int64(bare, 1, idOf(i));
                // One step is enough, as the lookup is by id and one row is wanted; the reset
                // below ends the statement without stepping it to its end.
                if (sqlite3_step(bare) == SQLITE_ROW) {
                    ++bareRows;
                    for (int column = 0; column < static_cast<int>(kinds.size()); ++column) {
                        // Bool, LongLong and other kinds without a case of their own go to the
                        // default and are read as 64-bit integers.
                        switch (kinds[column]) {
                        case librarian::ValueKind::String:
                            if (const unsigned char* text = sqlite3_column_text(bare, column))
                                total += std::string(reinterpret_cast<const char*>(text)).size();
                            break;
                        case librarian::ValueKind::Blob:
                            // The blob is fetched before its length is asked for, the order SQLite
                            // wants, so that the size belongs to the data just returned. The
                            // pointer is null for NULL and for an empty blob, and both then add
                            // nothing.
                            if (const auto* data =
                                    static_cast<const unsigned char*>(sqlite3_column_blob(bare, column)))
                                total +=
                                    librarian::Blob(data, data + sqlite3_column_bytes(bare, column)).size();
                            break;
                        case librarian::ValueKind::Double:
                            total += static_cast<std::size_t>(sqlite3_column_double(bare, column));
                            break;
                        default:
                            total += static_cast<std::size_t>(sqlite3_column_int64(bare, column));
                            break;
                        }
                    }
                }
                sqlite3_reset(bare);
            }
            benchmark::DoNotOptimize(total);
        },
        [&] {
            // The tracks found are kept until the side ends, as a caller that loads a list would,
            // and freed within the timing.
            std::vector<std::shared_ptr<librarian::Track>> tracks;
            for (int i = 0; i < kRange; ++i) {
                // The key holds the id searched for and is separate from the Track that receives
                // the row.
                librarian::Track key;
                key.m_id.setValue(idOf(i));
                auto track = std::make_shared<librarian::Track>();
                // A lookup that does not return 0 leaves its track out, so ourRows stays below
                // kRange and the check after the loop reports it.
                if (librarian::Track::findTrack({&key.m_id}, 1, *connection, *track) == 0)
                    tracks.push_back(std::move(track));
            }
            ourRows = tracks.size();
            benchmark::DoNotOptimize(tracks.data());
        });
    sqlite3_finalize(bare);
    if (bareRows != kRange || ourRows != kRange)
        state.SkipWithError("the two sides read different rows");
}
BENCHMARK(BM_Versus_TrackLookups)->Unit(benchmark::kMillisecond);

// 1 000 rows, then the title and the artist of each with a statement per value, as a
// row's category values are loaded; both sides in one read transaction.
void BM_Versus_RowsWithValues(benchmark::State& state)
{
    Collection& c = collection();
    auto connection = c.database->connection();
    const std::string rows =
        "SELECT id FROM Track WHERE id BETWEEN 20000 AND " + std::to_string(20000 + kRange - 1);
    // Run 2 000 times per side and iteration, twice for each of the 1 000 rows, so the cost of
    // binding, stepping and resetting outweighs that of the row query.
    const std::string value = "SELECT text FROM MetaData WHERE id = ? AND type = ?";
    sqlite3_stmt* bareRows = nullptr;
    sqlite3_stmt* bareValue = nullptr;
    sqlite3_prepare_v2(c.bare, rows.c_str(), -1, &bareRows, nullptr);
    sqlite3_prepare_v2(c.bare, value.c_str(), -1, &bareValue, nullptr);
    std::shared_ptr<librarian::StatementInterface> ourRows;
    std::shared_ptr<librarian::StatementInterface> ourValue;
    connection->createStatement(rows, ourRows);
    connection->createStatement(value, ourValue);
    alternate(
        state,
        [&] {
            // A plain BEGIN takes no lock yet; the first SELECT does, and it is held until COMMIT.
            // Without it each of the small statements would take and drop the file lock by itself.
            exec(c.bare, "BEGIN");
            // The ids are collected and the row statement reset before the first value is looked
            // up, so the two statements are not open at the same time; the layer's side does the
            // same.
            std::vector<long long> ids;
            while (sqlite3_step(bareRows) == SQLITE_ROW)
                ids.push_back(sqlite3_column_int64(bareRows, 0));
            sqlite3_reset(bareRows);
            std::size_t total = 0;
            for (long long id : ids) {
                for (int type : {1, 2}) {
                    sqlite3_bind_int64(bareValue, 1, id);
                    sqlite3_bind_int(bareValue, 2, type);
                    if (sqlite3_step(bareValue) == SQLITE_ROW)
                        total += std::string(reinterpret_cast<const char*>(sqlite3_column_text(bareValue, 0)))
                                     .size();
                    sqlite3_reset(bareValue);
                }
            }
            exec(c.bare, "COMMIT");
            benchmark::DoNotOptimize(total);
        },
        [&] {
            // Lives until the side ends, so all the reads below fall inside it and the cost of
            // closing it is timed, as COMMIT is on the bare side.
            librarian::ReadTransaction related(*connection);
            std::vector<long long> ids;
            long long id = 0;
            while (ourRows->executeForNextResult() == 0) {
                ourRows->readInt64(0, id);
                ids.push_back(id);
            }
            ourRows->clearAndReset();
            std::size_t total = 0;
            std::string text;
            for (long long each : ids) {
                for (int type : {1, 2}) {
                    // The values go to the placeholders in order, id then type. The statement was
                    // cleared and reset after the previous value, which makes it ready for these.
                    ourValue->bindValues({each, type});
                    if (ourValue->executeForNextResult() == 0) {
                        ourValue->readString(0, text);
                        total += text.size();
                    }
                    ourValue->clearAndReset();
                }
            }
            benchmark::DoNotOptimize(total);
        });
    sqlite3_finalize(bareRows);
    sqlite3_finalize(bareValue);
}
BENCHMARK(BM_Versus_RowsWithValues)->Unit(benchmark::kMillisecond);

// Builds the tracks the layer inserts. Paths, names, titles, artists, the length of 300 and album
// art 1 must match what the bare INSERT writes by hand, so a change here belongs there too. The
// numbers run from 0, unlike those of Collection: the first is "/Music/0.mp3" with "Deep house 0".
std::vector<std::shared_ptr<librarian::Track>> newTracks()
{
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    tracks.reserve(kInserted);
    for (int i = 0; i < kInserted; ++i) {
        auto track = std::make_shared<librarian::Track>();
        track->m_path.setValue("/Music/" + std::to_string(i) + ".mp3");
        track->m_filename.setValue(std::to_string(i) + ".mp3");
        track->m_idAlbumArt.setValue(1);
        track->m_length.setValue(300);
        track->m_title.setValue(titleOf(i));
        track->m_artist.setValue("Artist " + std::to_string(i % 997));
        tracks.push_back(track);
    }
    return tracks;
}

// The category rows the layer writes for a new track, read back from a file it wrote:
// the bare side writes the same rows.
struct CategoryRows
{
    std::vector<std::pair<int, bool>> text;    // type, has a value
    std::vector<std::pair<int, bool>> integer; // type, has a value
};

CategoryRows categoryRowsOf(const std::string& path)
{
    CategoryRows rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Pass 0 reads the text rows of MetaData, pass 1 the integer rows of MetaDataInteger. IS NOT
    // NULL comes back as 1 or 0 and becomes the flag of the pair. MIN(id) picks the first track;
    // with an empty Track table it is NULL, matches nothing and leaves both lists empty.
    for (int table = 0; table < 2; ++table) {
        const std::string sql = std::string("SELECT type, ") + (table == 0 ? "text" : "value") +
                                " IS NOT NULL FROM " + (table == 0 ? "MetaData" : "MetaDataInteger") +
                                " WHERE id = (SELECT MIN(id) FROM Track) ORDER BY type";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            (table == 0 ? rows.text : rows.integer)
                .emplace_back(sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1) != 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return rows;
}

// 10 000 new tracks with their category values in one transaction, into a fresh file.
void BM_Versus_InsertTracks(benchmark::State& state)
{
    // These outlive the iterations: `prepare` replaces them ahead of each turn, and the two sides
    // use them by reference.
    std::shared_ptr<librarian::Database> ourDatabase;
    sqlite3* bare = nullptr;
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    CategoryRows categories;
    {
        // One track goes through the layer into a file of its own, to learn which category rows it
        // writes. Taking the list from the layer keeps the number of rows equal on both sides if
        // its set of types changes.
        auto probe = files().freshDatabase();
        auto connection = probe->connection();
        auto one = newTracks();
        one.resize(1);
        librarian::Track::insertOrReplaceInBatches(*connection, one);
        categories = categoryRowsOf(probe->path() + "/m.db");
    }
    const auto prepare = [&] {
        // The handle is null on the first call. Later ones close that of the previous turn before
        // opening another.
        if (bare)
            sqlite3_close_v2(bare);
        // The layer makes the file with its schema, the bare handle opens it, and the layer's
        // connections are then closed so that the bare side has the file to itself.
        auto bareDatabase = files().freshDatabase();
        sqlite3_open_v2((bareDatabase->path() + "/m.db").c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr);
        bareDatabase->closeConnections();
        // Both settings belong to the connection, so each new handle needs them again. They come
        // before the BEGIN because SQLite ignores a change of foreign_keys inside a transaction.
        exec(bare, "PRAGMA journal_mode = PERSIST");
        exec(bare, "PRAGMA foreign_keys = ON");
        ourDatabase = files().freshDatabase();
        // The list is built anew for each turn, so a run starts from tracks that have not been
        // through an insert. `prepare` runs untimed, so building them does not count.
        tracks = newTracks();
    };
    alternate(
        state,
        [&] {
            exec(bare, "BEGIN IMMEDIATE");
            // The statements are prepared within the timed part because each run has a new handle,
            // to which a statement of an earlier one does not belong.
            sqlite3_stmt* track = nullptr;
            sqlite3_prepare_v2(
                bare,
                "INSERT INTO Track (playOrder, length, lengthCalculated, bpm, year, path, filename, "
                "bitrate, bpmAnalyzed, trackType, isExternalTrack, uuidOfExternalDatabase, "
                "idTrackInExternalDatabase, idAlbumArt, fileBytes, pdbImportKey, uri) VALUES (NULL, "
                "300, NULL, NULL, NULL, ?, ?, NULL, NULL, 1, 0, NULL, NULL, 1, NULL, 0, NULL)",
                -1, &track, nullptr);
            sqlite3_stmt* text = nullptr;
            sqlite3_prepare_v2(bare, "INSERT INTO MetaData (id, type, text) VALUES (?, ?, ?)", -1, &text,
                               nullptr);
            sqlite3_stmt* integer = nullptr;
            sqlite3_prepare_v2(bare, "INSERT INTO MetaDataInteger (id, type, value) VALUES (?, ?, ?)", -1,
                               &integer, nullptr);
            for (int i = 0; i < kInserted; ++i) {
                const std::string name = std::to_string(i) + ".mp3";
                const std::string path = "/Music/" + name;
                sqlite3_bind_text(track, 1, path.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(track, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(track);
                sqlite3_reset(track);
                // The INSERT names no id, so SQLite assigns one and the category rows need it. It
                // has to be read before they are inserted, as their inserts can change what this
                // function returns.
                const sqlite3_int64 id = sqlite3_last_insert_rowid(bare);
                const std::string title = titleOf(i);
                const std::string artist = "Artist " + std::to_string(i % 997);
                for (const auto& [type, hasValue] : categories.text) {
                    sqlite3_bind_int64(text, 1, id);
                    sqlite3_bind_int(text, 2, type);
                    // Types 1 and 2 are the title and the artist, the two texts newTracks sets.
                    // The other types still get a row, with NULL as its text, so both sides write
                    // the same number of rows.
                    if (type == 1 || type == 2)
                        sqlite3_bind_text(text, 3, (type == 1 ? title : artist).c_str(), -1,
                                          SQLITE_TRANSIENT);
                    else
                        sqlite3_bind_null(text, 3);
                    sqlite3_step(text);
                    sqlite3_reset(text);
                }
                for (const auto& [type, hasValue] : categories.integer) {
                    sqlite3_bind_int64(integer, 1, id);
                    sqlite3_bind_int(integer, 2, type);
                    // A type the layer stored a value for gets 0, the others NULL.
                    if (hasValue)
                        sqlite3_bind_int(integer, 3, 0);
                    else
                        sqlite3_bind_null(integer, 3);
                    sqlite3_step(integer);
                    sqlite3_reset(integer);
                }
            }
            // Finalizing and the COMMIT below are both timed: writing the pages out is part of an
            // insert.
            sqlite3_finalize(track);
            sqlite3_finalize(text);
            sqlite3_finalize(integer);
            exec(bare, "COMMIT");
        },
        [&] {
            auto connection = ourDatabase->connection();
            // The explicit transaction spans the whole call, so all batches are committed together
            // by endTransaction, the counterpart of the single BEGIN and COMMIT of the bare side.
            connection->beginTransaction();
            if (librarian::Track::insertOrReplaceInBatches(*connection, tracks) != 0)
                state.SkipWithError("insert failed");
            connection->endTransaction();
        },
        prepare);
    // `prepare` closes the handle of the turn before, so the one from the last turn is still open
    // here.
    if (bare)
        sqlite3_close_v2(bare);
    state.SetItemsProcessed(state.iterations() * kInserted);
}
// The count is fixed because the untimed setup is heavy: two fresh databases per turn, 36 in nine
// iterations. An odd number also gives the median a true middle value, the fifth of nine.
BENCHMARK(BM_Versus_InsertTracks)->Unit(benchmark::kMillisecond)->Iterations(9);

// The bare SQL of the title search on two bare handles of the same file: one through the
// layer's VFS, one through SQLite's default VFS. A small page cache makes every run
// read its pages through the VFS.
void BM_Versus_VfsReads(benchmark::State& state)
{
    Collection& c = collection();
    sqlite3* ourVfs = nullptr;
    sqlite3_open_v2(c.path.c_str(), &ourVfs, SQLITE_OPEN_READWRITE,
                    librarian::DatabaseConnectionSqliteVFS::kName);
    // A positive cache_size is a number of pages, so 64 pages are far fewer than the scan needs.
    // Both handles get the same limit; otherwise one of them would answer from memory.
    exec(ourVfs, "PRAGMA cache_size = 64");
    exec(c.bare, "PRAGMA cache_size = 64");
    const char* sql = "SELECT id FROM MetaData WHERE type = 1 AND text LIKE '%house%'";
    sqlite3_stmt* bare = nullptr;
    sqlite3_stmt* ours = nullptr;
    sqlite3_prepare_v2(c.bare, sql, -1, &bare, nullptr);
    sqlite3_prepare_v2(ourVfs, sql, -1, &ours, nullptr);
    // stepBare runs on both sides here: the layer's statement class is left out and the VFS below
    // the handle is what differs.
    alternate(
        state, [&] { benchmark::DoNotOptimize(stepBare(bare)); },
        [&] { benchmark::DoNotOptimize(stepBare(ours)); });
    sqlite3_finalize(bare);
    sqlite3_finalize(ours);
    // The bare handle is shared with the other benchmarks, so its cache is put back to SQLite's
    // default; a negative value is a size in KiB.
    exec(c.bare, "PRAGMA cache_size = -2000");
    sqlite3_close_v2(ourVfs);
}
BENCHMARK(BM_Versus_VfsReads)->Unit(benchmark::kMillisecond);

// 2 000 lookups of one title each, every one a statement of its own in autocommit: each
// takes the file's lock and checks the journal (which a PERSIST library always has), so
// this is the VFS's cost per call. Raw handles on one file, one through each VFS.
void BM_Versus_VfsStatements(benchmark::State& state)
{
    Collection& c = collection();
    // Both sides get handles of their own, so the journal mode set below does not stay behind on
    // the collection's shared bare handle. Index 0 is the default VFS, index 1 the layer's.
    sqlite3* handles[2] = {};
    sqlite3_stmt* lookups[2] = {};
    for (int side = 0; side < 2; ++side) {
        sqlite3_open_v2(c.path.c_str(), &handles[side], SQLITE_OPEN_READWRITE,
                        side == 0 ? nullptr : librarian::DatabaseConnectionSqliteVFS::kName);
        exec(handles[side], "PRAGMA journal_mode = PERSIST");
        sqlite3_prepare_v2(handles[side], "SELECT text FROM MetaData WHERE id = ? AND type = 1", -1,
                           &lookups[side], nullptr);
    }
    // One write leaves the persistent journal in place.
    exec(handles[1], "CREATE TABLE IF NOT EXISTS bench_marker (x); DELETE FROM bench_marker");
    const auto lookUp = [&](int side) {
        std::size_t total = 0;
        for (int i = 0; i < 2000; ++i) {
            // The ids are 37 apart, from 1 to 73964 for i = 1999, all different and all within the
            // collection.
            sqlite3_bind_int(lookups[side], 1, 1 + (i * 37) % kCollection);
            if (sqlite3_step(lookups[side]) == SQLITE_ROW)
                total += static_cast<std::size_t>(sqlite3_column_bytes(lookups[side], 0));
            // With no transaction open, the reset ends the implicit read and releases the file
            // lock, so the next lookup has to take it again. Wrapping the loop in a BEGIN would
            // remove the very cost measured here.
            sqlite3_reset(lookups[side]);
        }
        benchmark::DoNotOptimize(total);
    };
    alternate(
        state, [&] { lookUp(0); }, [&] { lookUp(1); });
    for (int side = 0; side < 2; ++side) {
        // Statements are finalized ahead of their handle: sqlite3_close_v2 puts off the actual
        // close while a statement is still open on it.
        sqlite3_finalize(lookups[side]);
        sqlite3_close_v2(handles[side]);
    }
}
BENCHMARK(BM_Versus_VfsStatements)->Unit(benchmark::kMillisecond);

} // namespace
