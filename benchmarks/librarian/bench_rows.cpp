// Row classes and their writers and readers. Each figure has a baseline of the same
// run: a plain member read for registry lookups, a bare allocation for row objects, and
// plain SQLite statements for writing and reading rows.
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/frozen/Crate_1_8_1.h"
#include "Librarian/tables/frozen/MetaData1_3_0.h"

#include "network/file/veyFileFactory.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>

namespace {

// One timed iteration makes this many passes, so a time in milliseconds reads directly as
// nanoseconds per pass: 5 ms over 1 000 000 passes is 5 ns, which covers both the table name and
// the column name.
constexpr int kLookups = 1000000;
constexpr int kTracks = 10000;

// Library files on tmpfs where there is one.
struct Files
{
    // Falls back to the temp path of the platform where /dev/shm does not exist; figures from the
    // two places compare different storage. QTemporaryDir replaces the XXXXXX with characters of
    // its own, so parallel runs do not share a directory.
    Files()
        : dir(QDir("/dev/shm").exists() ? "/dev/shm/qm25-bench-XXXXXX" : QDir::tempPath() + "/qm25-XXXXXX")
    {
        // The logger callback drops each message, so writing log output stays out of the figures.
        librarian = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 1);
    }

    // The counter is raised before use, so successive calls get db1, db2 and so on, and a
    // benchmark that needs an empty Track table does not meet rows from an earlier iteration.
    std::shared_ptr<librarian::Database> freshDatabase()
    {
        return librarian::Database::create(librarian->logger(),
                                           dir.path().toStdString() + "/db" + std::to_string(++count) +
                                               "/Halcyon Library",
                                           librarian, true, librarian::EDatabaseType::Library);
    }

    // Declared before librarian on purpose of order: members are destroyed in reverse, so this
    // object lets go of the librarian before the directory and the library files in it are
    // removed.
    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> librarian;
    int count = 0;
};

// Built on the first call, so a run filtered down to the lookup or construction benchmarks creates
// no directory here. A static that calls this while it is being initialised, as readDatabase()
// does, is destroyed before the directory goes.
Files& files()
{
    static Files instance;
    return instance;
}

// Holds the two names as ordinary members, which makes reading them cost a pointer dereference and
// nothing else.
struct Definition
{
    std::string table = "Track";
    std::string column = "path";
};

void BM_ColumnNames_Member(benchmark::State& state)
{
    const Definition definition;
    const Definition* pointer = &definition;
    for (auto _ : state) {
        std::size_t total = 0;
        for (int i = 0; i < kLookups; ++i) {
            // Makes the pointer opaque to the optimiser on each pass, so both sizes are read
            // again. Without it the compiler could see that a pass adds 5 + 4 = 9 and replace the
            // loop with the constant 9 000 000.
            benchmark::DoNotOptimize(pointer);
            total += pointer->table.size() + pointer->column.size();
        }
        // Consumes the sum; otherwise the additions would be dead code and could be removed.
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ColumnNames_Member)->Unit(benchmark::kMillisecond);

// tableName() and columnName() through the value interface: one registry lookup each.
void BM_ColumnNames_Registry(benchmark::State& state)
{
    // Built once ahead of the loop, so only the two name calls are timed, not the construction of
    // a track. The pointer to the base type keeps the calls on the general value interface.
    librarian::Track track;
    const librarian::ValueBase* value = &track.m_path;
    for (auto _ : state) {
        std::size_t total = 0;
        for (int i = 0; i < kLookups; ++i) {
            benchmark::DoNotOptimize(value);
            total += value->tableName().size() + value->columnName().size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ColumnNames_Registry)->Unit(benchmark::kMillisecond);

// Has the size of a Track, so the allocator is asked for a block of about the same size as in
// BM_Construct_Track.
struct Bytes
{
    char data[sizeof(librarian::Track)];
};

// make_shared value-initialises the array, so this figure holds the allocation, the zeroing of
// sizeof(Track) bytes and the release. What BM_Construct_Track takes beyond it is the work of the
// constructors and destructors.
void BM_Construct_Allocation(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<Bytes>());
}
BENCHMARK(BM_Construct_Allocation);

void BM_Construct_Track(benchmark::State& state)
{
    // The temporary pointer dies at the end of the statement, so each iteration times building,
    // destroying and freeing one row. The other construction benchmarks work the same way.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<librarian::Track>());
    // sizeof counts the object itself; heap memory owned by its members and the control block of
    // the shared pointer are not in it.
    state.counters["bytes"] = sizeof(librarian::Track);
}
BENCHMARK(BM_Construct_Track);

void BM_Construct_ListTrackList(benchmark::State& state)
{
    // Leaves the foreign-key targets alone; the difference to
    // BM_Construct_ListTrackListWithTargets is the price of building them.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<librarian::ListTrackList>());
    state.counters["bytes"] = sizeof(librarian::ListTrackList);
}
BENCHMARK(BM_Construct_ListTrackList);

// The rows the migrations read from older layouts, many at a time: their foreign-key
// targets stay unbuilt until something asks for them.
void BM_Construct_CrateTrackList_1_8_1(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<librarian::CrateTrackList_1_8_1>());
    state.counters["bytes"] = sizeof(librarian::CrateTrackList_1_8_1);
}
BENCHMARK(BM_Construct_CrateTrackList_1_8_1);

void BM_Construct_MetaData1_3_0(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<librarian::MetaData1_3_0>());
    state.counters["bytes"] = sizeof(librarian::MetaData1_3_0);
}
BENCHMARK(BM_Construct_MetaData1_3_0);

// A list entry once its foreign-key targets are built, as a full embedded row would be.
void BM_Construct_ListTrackListWithTargets(benchmark::State& state)
{
    // Each target() call makes its key build the row it refers to. The entry is local to the
    // iteration, so its destruction is timed along with the building.
    for (auto _ : state) {
        auto entry = std::make_shared<librarian::ListTrackList>();
        benchmark::DoNotOptimize(&entry->m_trackId.target());
        benchmark::DoNotOptimize(&entry->m_listId.target());
        benchmark::DoNotOptimize(&entry->m_listType.target());
    }
    // Follows the three calls above: one Track for m_trackId and one List each for m_listId and
    // m_listType. Change the sum together with those calls.
    state.counters["bytes"] =
        sizeof(librarian::ListTrackList) + sizeof(librarian::Track) + 2 * sizeof(librarian::List);
}
BENCHMARK(BM_Construct_ListTrackListWithTargets);

// The offset shifts path and filename but not the title: with 20000 the first track is
// /media/usb/Music/20000.mp3 with the title "Title 0". Both callers here pass 0.
std::vector<std::shared_ptr<librarian::Track>> newTracks(int offset)
{
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    tracks.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        auto track = std::make_shared<librarian::Track>();
        track->m_path.setValue("/media/usb/Music/" + std::to_string(offset + i) + ".mp3");
        track->m_filename.setValue(std::to_string(offset + i) + ".mp3");
        // Refers to the AlbumArt row with id 1, which the callers insert before they write the
        // tracks.
        track->m_idAlbumArt.setValue(1);
        track->m_length.setValue(300);
        track->m_title.setValue("Title " + std::to_string(i));
        track->m_artist.setValue("Artist");
        tracks.push_back(track);
    }
    return tracks;
}

// The 18 Track columns of 10 000 rows through one prepared statement in one transaction.
void BM_InsertTracks_Sqlite(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        // Creating the library and its AlbumArt row is kept out of the time. Each iteration needs
        // a new library, since inserting into a table that already holds rows would measure
        // something else.
        state.PauseTiming();
        auto database = files().freshDatabase();
        auto connection = database->connection();
        connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
        // The cast to a reference throws std::bad_cast if the pooled connection is of another
        // class. The handle is only borrowed, so connection has to stay in scope for as long as db
        // is used.
        sqlite3* db = dynamic_cast<librarian::DatabaseConnectionSqlite&>(connection->pooled()).handle();
        ++round;
        state.ResumeTiming();
        // Without an explicit transaction SQLite would commit after each INSERT, and the figure
        // would be dominated by 10 000 commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // Only path and filename vary, so only they are bound; the other 16 values are literals.
        // They match what BM_InsertTracks_RowsOnly sets on its rows: length 300, trackType 1,
        // idAlbumArt 1 and pdbImportKey 0.
        sqlite3_prepare_v2(
            db,
            "INSERT INTO Track (id, playOrder, length, lengthCalculated, bpm, year, path, filename, "
            "bitrate, bpmAnalyzed, trackType, isExternalTrack, uuidOfExternalDatabase, "
            "idTrackInExternalDatabase, idAlbumArt, fileBytes, pdbImportKey, uri) VALUES (NULL, NULL, "
            "300, NULL, NULL, NULL, ?, ?, NULL, NULL, 1, 0, NULL, NULL, 1, NULL, 0, NULL)",
            -1, &insert, nullptr);
        for (int i = 0; i < kTracks; ++i) {
            const std::string name = std::to_string(i) + ".mp3";
            const std::string path = "/media/usb/Music/" + name;
            // SQLITE_TRANSIENT has SQLite copy the text during the call, so the binding does not
            // depend on strings that die at the end of the pass. The length -1 means up to the
            // terminating zero.
            sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before it takes new bindings and
            // runs again.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // The commit lies inside the timed part, so handing the pages to the file counts towards
        // the figure.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
}
// A fixed count replaces the search of the library for a long enough run, which would repeat the
// untimed but slow setup many times.
BENCHMARK(BM_InsertTracks_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// The batch writer: 10 000 new tracks, 44 rows per statement, then their 27 category
// values each (270 000 side rows, one transaction per statement's rows).
void BM_InsertTracks_WithCategories(benchmark::State& state)
{
    // At 44 rows per statement, 10 000 tracks take 228 statements: 227 full ones write 9 988 rows
    // and the last one writes 12.
    for (auto _ : state) {
        state.PauseTiming();
        auto database = files().freshDatabase();
        auto connection = database->connection();
        connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
        auto tracks = newTracks(0);
        state.ResumeTiming();
        if (librarian::Track::insertOrReplaceInBatches(*connection, tracks) != 0)
            state.SkipWithError("insert failed");
    }
    // Counts one Track row plus 27 category rows per track, 280 000 items per iteration. The item
    // rate is therefore per row written, not per track as in BM_InsertTracks_Sqlite.
    state.SetItemsProcessed(state.iterations() * kTracks * 28);
}
BENCHMARK(BM_InsertTracks_WithCategories)->Unit(benchmark::kMillisecond)->Iterations(3);

using namespace librarian;

// The 18 stored columns of a track without its category values, under the track's own
// column ids: the row part of the batch above.
class TrackRowOnly final : public MappingClass<TrackRowOnly>
{
public:
    // Hands out the table name of Track, so these rows land in the real Track table and not in one
    // of their own.
    static const std::string& staticTableName() { return Track::staticTableName(); }
    static const ColumnList& columnList()
    {
        using R = TrackRowOnly;
        // Built once, on the first call, and shared by the rows. The order is that of the column
        // list in the plain INSERT above; a column added to Track needs a member below and an
        // entry here to keep the two benchmarks comparable.
        static const ColumnList columns = {
            &memberValue<R, &R::m_id>,           &memberValue<R, &R::m_playOrder>,
            &memberValue<R, &R::m_length>,       &memberValue<R, &R::m_lengthCalculated>,
            &memberValue<R, &R::m_bpm>,          &memberValue<R, &R::m_year>,
            &memberValue<R, &R::m_path>,         &memberValue<R, &R::m_filename>,
            &memberValue<R, &R::m_bitrate>,      &memberValue<R, &R::m_bpmAnalyzed>,
            &memberValue<R, &R::m_trackType>,    &memberValue<R, &R::m_isExternalTrack>,
            &memberValue<R, &R::m_uuid>,         &memberValue<R, &R::m_idInExternal>,
            &memberValue<R, &R::m_idAlbumArt>,   &memberValue<R, &R::m_fileBytes>,
            &memberValue<R, &R::m_pdbImportKey>, &memberValue<R, &R::m_uri>};
        return columns;
    }

    ValuePrimaryKey<long long, SchemaData, Track_id> m_id{true, [] {}};
    ValueNullable<int, SchemaData, Track_playOrder> m_playOrder;
    ValueNullable<int, SchemaData, Track_length> m_length;
    ValueNullable<int, SchemaData, Track_lengthCalculated> m_lengthCalculated;
    ValueNullable<int, SchemaData, Track_bpm> m_bpm;
    ValueNullable<int, SchemaData, Track_year> m_year;
    Value<std::string, SchemaData, Track_path> m_path;
    Value<std::string, SchemaData, Track_filename> m_filename;
    ValueNullable<int, SchemaData, Track_bitrate> m_bitrate;
    ValueNullable<double, SchemaData, Track_bpmAnalyzed> m_bpmAnalyzed;
    Value<int, SchemaData, Track_trackType> m_trackType;
    Value<bool, SchemaData, Track_isExternalTrack> m_isExternalTrack;
    ValueNullable<std::string, SchemaData, Track_uuidOfExternalDatabase> m_uuid;
    ValueNullable<long long, SchemaData, Track_idTrackInExternalDatabase> m_idInExternal;
    Value<long long, SchemaData, Track_idAlbumArt> m_idAlbumArt;
    ValueNullable<long long, SchemaData, Track_fileBytes> m_fileBytes;
    ValueNullable<int, SchemaData, Track_pdbImportKey> m_pdbImportKey;
    ValueNullable<std::string, SchemaData, Track_uri> m_uri;
};

void BM_InsertTracks_RowsOnly(benchmark::State& state)
{
    // Nothing reads this object; building a Track before the first TrackRowOnly is its whole
    // effect. The rows below work under Track's column ids, so keep it ahead of them.
    const Track registration;
    for (auto _ : state) {
        state.PauseTiming();
        auto database = files().freshDatabase();
        auto connection = database->connection();
        connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
        std::vector<std::shared_ptr<TrackRowOnly>> rows;
        for (int i = 0; i < kTracks; ++i) {
            auto row = std::make_shared<TrackRowOnly>();
            row->m_path.setValue("/media/usb/Music/" + std::to_string(i) + ".mp3");
            row->m_filename.setValue(std::to_string(i) + ".mp3");
            row->m_idAlbumArt.setValue(1);
            // Length, trackType, idAlbumArt and pdbImportKey repeat the literals of the plain
            // INSERT, so both benchmarks store the same values in these columns.
            row->m_length.setValue(300);
            row->m_trackType.setValue(1);
            row->m_pdbImportKey.setValue(0);
            rows.push_back(row);
        }
        state.ResumeTiming();
        if (TrackRowOnly::insertOrReplaceInBatches(*connection, rows) != 0)
            state.SkipWithError("insert failed");
    }
    // Counts rows of the one table, so the rate compares directly with BM_InsertTracks_Sqlite.
    state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_InsertTracks_RowsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Filled once, on the first call, and shared by the two select benchmarks, which call it before
// their timed loops and only read from it. A short fill would show in BM_SelectTracks_Library,
// which insists on exactly 10 000 rows.
std::shared_ptr<librarian::Database>& readDatabase()
{
    static std::shared_ptr<librarian::Database> database = [] {
        auto created = files().freshDatabase();
        auto connection = created->connection();
        connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
        librarian::Track::insertOrReplaceInBatches(*connection, newTracks(0));
        return created;
    }();
    return database;
}

void BM_SelectTracks_Sqlite(benchmark::State& state)
{
    auto connection = readDatabase()->connection();
    sqlite3* db = dynamic_cast<librarian::DatabaseConnectionSqlite&>(connection->pooled()).handle();
    sqlite3_stmt* select = nullptr;
    // Prepared once before the loop, so compiling the SQL is not part of the figure.
    sqlite3_prepare_v2(
        db,
        "SELECT id, playOrder, length, lengthCalculated, bpm, year, path, filename, bitrate, "
        "bpmAnalyzed, trackType, isExternalTrack, uuidOfExternalDatabase, idTrackInExternalDatabase, "
        "idAlbumArt, fileBytes, pdbImportKey, uri FROM Track",
        -1, &select, nullptr);
    for (auto _ : state) {
        std::vector<std::pair<long long, std::string>> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            long long sum = 0;
            // Reads each column as an integer so that none is skipped. NULL gives 0 and text gives
            // its leading digits: "17.mp3" adds 17, a path starting with a slash adds 0.
            for (int column = 0; column < 18; ++column)
                sum += sqlite3_column_int64(select, column);
            // Column 6, counted from 0, is path. The text has to be copied into the pair here,
            // because SQLite's pointer is valid only until the statement is stepped or reset.
            rows.emplace_back(sum, reinterpret_cast<const char*>(sqlite3_column_text(select, 6)));
        }
        // Rewinds the statement so that the next iteration starts again at the first row.
        sqlite3_reset(select);
        benchmark::DoNotOptimize(rows.data());
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_SelectTracks_Sqlite)->Unit(benchmark::kMillisecond);

void BM_SelectTracks_Library(benchmark::State& state)
{
    auto connection = readDatabase()->connection();
    for (auto _ : state) {
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        // The empty filter selects the whole table. Checking the count as well as the result keeps
        // a short read from passing as a fast one. The vector is local, so destroying 10 000
        // tracks is timed too.
        if (librarian::Track::selectRows(*connection, {}, tracks) != 0 || tracks.size() != kTracks)
            state.SkipWithError("select failed");
        benchmark::DoNotOptimize(tracks.data());
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_SelectTracks_Library)->Unit(benchmark::kMillisecond);

constexpr int kIds = 100000;

// The keys are new and ascending, so each emplace allocates a node. The map is also destroyed
// within the timed iteration.
void BM_UniversalIds_Map(benchmark::State& state)
{
    for (auto _ : state) {
        std::map<long long, long long> ids;
        for (int i = 0; i < kIds; ++i)
            ids.emplace(i, i + 1);
        benchmark::DoNotOptimize(ids.size());
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(BM_UniversalIds_Map)->Unit(benchmark::kMillisecond);

void BM_UniversalIds_Database(benchmark::State& state)
{
    for (auto _ : state) {
        // With a new library per iteration, none of the 100 000 ids has been asked for there
        // before, so the figure is for first requests and not for repeated ones.
        state.PauseTiming();
        auto database = files().freshDatabase();
        state.ResumeTiming();
        long long last = 0;
        for (int i = 0; i < kIds; ++i)
            last = database->universalTrackId(i);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}
BENCHMARK(BM_UniversalIds_Database)->Unit(benchmark::kMillisecond);

} // namespace
