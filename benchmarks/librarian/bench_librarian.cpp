// Library database hot paths. Each figure comes with a baseline measured in the same
// run: plain SQLite calls for reading, SQLite's own LIKE for REGEXP, and the
// "SELECT 1" that every pool round trip runs.
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/ConnectionPool.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include "network/file/veyFileFactory.h"
#include "core/util/HeapPolicy.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

// The heap behaves as in the player, whose start-up settles this before anything else.
const bool heapSettled = (vey::settleHeapPolicy(), true);

// Also the number of items per iteration, which turns the read and filter times into rows per
// second.
constexpr int kRows = 100000;

// One library with a table of 100 000 rows, shared by all benchmarks.
struct Library
{
    Library()
    {
        librarian = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 1);
        database = librarian::Database::create(
            librarian->logger(), dir.path().toStdString() + "/Halcyon Library", librarian, true, 1);
        auto connection = database->connection();
        connection->executeWithValues("CREATE TABLE t (id INTEGER PRIMARY KEY, title TEXT, bpm REAL)", {});
        // One transaction around all inserts; otherwise SQLite would commit each of the 100 000
        // rows on its own.
        connection->beginTransaction();
        std::shared_ptr<librarian::StatementInterface> insert;
        connection->createStatement("INSERT INTO t (title, bpm) VALUES (?, ?)", insert);
        for (int i = 0; i < kRows; ++i) {
            // Every tenth title contains "house", so both filters find 10 000 rows. The tempo runs
            // from 120 to 139 and starts again.
            const std::string title =
                (i % 10 == 0 ? "Deep house track " : "Techno track ") + std::to_string(i);
            insert->executeWithValues({title, 120.0 + i % 20});
        }
        // The statement is let go before the transaction ends and before the connection leaves
        // this scope.
        insert.reset();
        connection->endTransaction();
        // Kept so that BM_ReadRows_Sqlite can open the very same file without the library.
        path = database->mainPool()->filePath();
    }

    // Declared first, so the directory is removed only after the database and the Librarian have
    // been released.
    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
    std::shared_ptr<librarian::Database> database;
    std::string path;
};

// Filled on the first call. The benchmarks call it ahead of their loops, so the filling is not
// timed, and the initialisation of a local static runs once even when sixteen threads arrive
// together.
Library& library()
{
    static Library instance;
    return instance;
}

void BM_ReadRows_Sqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    // A connection of its own, outside the library's pool, opened once for all iterations.
    sqlite3_open_v2(library().path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, title, bpm FROM t", -1, &statement, nullptr);
        long long sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            sum += sqlite3_column_int64(statement, 0);
            std::string title(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
            // All three columns go into the sum so that each is really fetched. The first row,
            // "Deep house track 0" at 120 BPM, adds its id 1 and then 18 + 120 = 138.
            sum += static_cast<long long>(title.size() + sqlite3_column_double(statement, 2));
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadRows_Sqlite)->Unit(benchmark::kMillisecond);

void BM_ReadRows_Library(benchmark::State& state)
{
    auto connection = library().database->connection();
    for (auto _ : state) {
        // Created anew in each iteration, as the SQLite version prepares and finalizes its
        // statement in each.
        std::shared_ptr<librarian::StatementInterface> statement;
        connection->createStatement("SELECT id, title, bpm FROM t", statement);
        long long sum = 0;
        long long id = 0;
        // One string serves all rows here, while the SQLite version constructs a new one per row.
        std::string title;
        double bpm = 0;
        // 0 means that a row is ready to be read; any other value ends the loop.
        while (statement->executeForNextResult() == 0) {
            statement->readInt64(0, id);
            statement->readString(1, title);
            statement->readDouble(2, bpm);
            sum += id + static_cast<long long>(title.size() + bpm);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadRows_Library)->Unit(benchmark::kMillisecond);

// Runs a query that yields a single row with one integer. The items are the rows scanned, not the
// rows matched, so the two filters can be compared directly.
void countMatching(benchmark::State& state, const char* sql)
{
    auto connection = library().database->connection();
    for (auto _ : state) {
        std::shared_ptr<librarian::StatementInterface> statement;
        connection->createStatement(sql, statement);
        int count = 0;
        statement->executeForNextResult();
        statement->readInt(0, count);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Filter_Like(benchmark::State& state)
{
    // The leading % rules out an index search, so every title is compared, as with REGEXP.
    countMatching(state, "SELECT COUNT(*) FROM t WHERE title LIKE '%house%'");
}
BENCHMARK(BM_Filter_Like)->Unit(benchmark::kMillisecond);

// The expression is compiled for every row, as the library's REGEXP does.
void BM_Filter_Regexp(benchmark::State& state)
{
    // SQLite has the REGEXP operator but no function behind it. The query needs a connection on
    // which the library has registered one, so a bare handle would not do.
    countMatching(state, "SELECT COUNT(*) FROM t WHERE title REGEXP '.*house.*'");
}
BENCHMARK(BM_Filter_Regexp)->Unit(benchmark::kMillisecond);

// The same connection is kept for the whole run, so nothing is taken from or given back to the
// pool. What BM_Pool_RoundTrip costs beyond this is the pool's own share.
void BM_Pool_SelectOne(benchmark::State& state)
{
    auto connection = library().database->connection();
    for (auto _ : state)
        benchmark::DoNotOptimize(connection->clear());
}
BENCHMARK(BM_Pool_SelectOne);

// Take a connection through a handle and give it back (which runs "SELECT 1").
void BM_Pool_RoundTrip(benchmark::State& state)
{
    auto pool = library().database->mainPool();
    const librarian::LoggingObject::Logger logger = library().librarian->logger();
    for (auto _ : state) {
        // The handle's destructor gives the connection back at the end of the iteration, so both
        // halves of the trip are timed.
        librarian::UniqueDatabaseConnection handle(logger, pool);
        benchmark::DoNotOptimize(&handle);
    }
}
BENCHMARK(BM_Pool_RoundTrip);
// Sixteen threads compete for the one pool. Wall time is used because a thread that waits for a
// connection uses no processor time.
BENCHMARK(BM_Pool_RoundTrip)->Threads(16)->UseRealTime();

} // namespace
