// Lists: entry writes against the same rows written with bare SQLite in the same run,
// maxima, counts, removal with renumbering and the list track query over two drives.
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/Track.h"

#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace librarian;

// A system root on tmpfs with drives below its "/media", and a Librarian over it.
struct ListFiles
{
    // The memory file system keeps the disk's speed out of the figures; where it is missing, the
    // ordinary temporary directory is used. QTemporaryDir replaces the XXXXXX with a unique
    // ending.
    ListFiles()
        : dir(QDir("/dev/shm").exists() ? "/dev/shm/qm25-lists-XXXXXX" : QDir::tempPath() + "/qm25-XXXXXX")
    {
        // The variable belongs to the whole process: each further ListFiles points it at its own
        // root.
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media");
        librarian =
            std::make_shared<Librarian>([](LoggingObject::Level, const std::string&, const std::string&) {},
                                        std::make_shared<veyFileFactory>(false), 1);
    }

    // The database is found from the path of a track on the drive. The path only has to lie in the
    // right place; nothing here creates a.mp3. The same name leads to the same drive again.
    std::shared_ptr<Database> drive(const std::string& name)
    {
        return librarian->databaseForPathAndType(dir.path().toStdString() + "/media/" + name + "/Music/a.mp3",
                                                 EDatabaseType::Library);
    }

    QTemporaryDir dir;
    std::shared_ptr<Librarian> librarian;
};

// One root for all benchmarks that don't bring their own; it lasts until the program ends.
ListFiles& files()
{
    static ListFiles instance;
    return instance;
}

// A playlist holding `entries` entries of `tracks` tracks, each track with a key row.
struct FilledList
{
    // Fills the drive in one transaction on the thread's connection: tracks with keys, then the
    // list, then its entries. Tracks may be 0 only when entries is 0 too, since the entry loop
    // divides by it.
    FilledList(const std::string& driveName, int tracks, int entries, ListFiles& where = files())
    {
        // The category is asked of the key field itself, so the rows written below carry the type
        // under which the library looks for keys.
        const ValueVariant keyCategory = Track().m_key.referenceCategory();
        database = where.drive(driveName);
        // The list operations take the thread's connection: the one the benchmark holds.
        scope = std::make_unique<Database::ThreadConnectionScope>(database);
        connection = database->connection();
        connection->beginTransaction();
        // Every track below names album art 1, so that row has to be there. OR IGNORE lets a drive
        // that already has it pass.
        connection->executeWithValues("INSERT OR IGNORE INTO AlbumArt (id, hash) VALUES (1, '')", {});
        for (int i = 0; i < tracks; ++i) {
            connection->executeWithValues("INSERT INTO Track (path, idAlbumArt) VALUES (?, 1)",
                                          {"Music/" + std::to_string(i) + ".mp3"});
            // lastInsertRowId() is still the track's id here, as no other insert has run in
            // between. The keys go from 0 to 23 and begin again with the 25th track.
            connection->executeWithValues("INSERT INTO MetaDataInteger (id, type, value) VALUES (?, ?, ?)",
                                          {connection->lastInsertRowId(), keyCategory, i % 24});
        }
        list = std::make_shared<List>();
        list->m_title.setValue("Party");
        list->m_type.setValue(EListType::Playlist);
        // Must come before the entries, which take the list's id from m_id.
        list->insert(*connection);
        const long long first = firstTrack();
        // Entries go round the tracks and count on their ids being consecutive. With 100 tracks,
        // entry 101 (i = 100) is the first track again. The literal list type 1 has to agree with
        // the Playlist type set above.
        for (int i = 0; i < entries; ++i)
            connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (?, 1, ?, ?)",
                {list->m_id.value(), first + i % tracks, i + 1});
        connection->commitTransaction();
    }

    // The lowest id among the tracks that have a path. MIN gives one row even for an empty table,
    // so the single step is enough.
    long long firstTrack()
    {
        std::shared_ptr<StatementInterface> statement;
        connection->createStatement("SELECT MIN(id) FROM Track WHERE path IS NOT NULL", statement);
        statement->executeForNextResult();
        long long first = 0;
        statement->readInt64(0, first);
        return first;
    }

    // The members are released from the bottom up: list, connection, thread scope and then the
    // database they belong to.
    std::shared_ptr<Database> database;
    std::unique_ptr<Database::ThreadConnectionScope> scope;
    std::shared_ptr<UniqueDatabaseConnection> connection;
    std::shared_ptr<List> list;
};

// Builds entries for one and the same track, numbered from 1 to count, without storing anything.
// The values match those the bare versions bind, down to the "uuid" text, so both sides write
// equal rows.
std::vector<std::shared_ptr<ListTrackList>> entriesFor(const List& list, long long trackId, int count)
{
    std::vector<std::shared_ptr<ListTrackList>> entries;
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_shared<ListTrackList>();
        entry->m_listId.setValue(list.m_id.value());
        entry->m_listType.setValue(list.m_type.value());
        entry->m_trackId.setValue(trackId);
        entry->m_trackIdInOriginDatabase.setValue(trackId);
        entry->m_databaseUuid.setValue("uuid");
        entry->m_trackNumber.setValue(i + 1);
        entries.push_back(entry);
    }
    return entries;
}

// 10 000 single-row entry inserts in one transaction, through the cached statement.
void BM_ListEntryInsert_Library(benchmark::State& state)
{
    FilledList filled("insert" + std::to_string(state.iterations()), 1, 0);
    for (auto _ : state) {
        state.PauseTiming();
        // Building 10 000 objects and looking up the track are kept out of the time; the
        // transaction with its commit is in it.
        auto entries = entriesFor(*filled.list, filled.firstTrack(), 10000);
        state.ResumeTiming();
        filled.connection->beginTransaction();
        for (const auto& entry : entries)
            entry->insert(*filled.connection);
        filled.connection->commitTransaction();
    }
}
BENCHMARK(BM_ListEntryInsert_Library)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows with one bare prepared statement on the same file.
void BM_ListEntryInsert_Bare(benchmark::State& state)
{
    FilledList filled("bare", 1, 0);
    // The handle under the library's own connection, so file and connection settings are the same
    // on both sides. The cast to a reference throws if the pooled connection is of another kind.
    sqlite3* handle = dynamic_cast<DatabaseConnectionSqlite&>(filled.connection->pooled()).handle();
    const long long track = filled.firstTrack();
    for (auto _ : state) {
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        // Prepared once per iteration and inside the time, then run 10 000 times.
        sqlite3_prepare_v2(
            handle,
            "INSERT INTO ListTrackList ( id, listId, listType, trackId, trackIdInOriginDatabase, "
            "databaseUuid, trackNumber ) VALUES  ( ?, ?, ?, ?, ?, ?, ? )",
            -1, &statement, nullptr);
        for (int i = 0; i < 10000; ++i) {
            sqlite3_bind_null(statement, 1);
            sqlite3_bind_int64(statement, 2, filled.list->m_id.value());
            sqlite3_bind_int(statement, 3, 1);
            sqlite3_bind_int64(statement, 4, track);
            sqlite3_bind_int64(statement, 5, track);
            // SQLITE_STATIC spares a copy, which is allowed because a literal lives as long as the
            // program.
            sqlite3_bind_text(statement, 6, "uuid", -1, SQLITE_STATIC);
            sqlite3_bind_int(statement, 7, i + 1);
            sqlite3_step(statement);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    }
}
BENCHMARK(BM_ListEntryInsert_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);

// Hands all entries over in a single call. No transaction is opened here, so the time covers
// whatever insertEntries does by itself.
void BM_ListInsertEntries10000(benchmark::State& state)
{
    FilledList filled("batches", 1, 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto entries = entriesFor(*filled.list, filled.firstTrack(), 10000);
        state.ResumeTiming();
        ListTrackList::insertEntries(*filled.connection, entries);
    }
}
BENCHMARK(BM_ListInsertEntries10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 10 000 rows as bare multi-row statements of 114 rows (the 800-parameter
// slices), one prepared statement for the full slices, in one transaction.
void BM_ListInsertEntries10000_Bare(benchmark::State& state)
{
    FilledList filled("batchesbare", 1, 0);
    sqlite3* handle = dynamic_cast<DatabaseConnectionSqlite&>(filled.connection->pooled()).handle();
    const long long track = filled.firstTrack();
    // Builds an insert for the given number of rows with seven parameters each, numbered through:
    // two rows use 1 to 14. The caller has to finalize the statement.
    const auto prepare = [handle](int rows) {
        std::string text =
            "INSERT OR ROLLBACK INTO ListTrackList (\"id\",\"listId\",\"listType\",\"trackId\","
            "\"trackIdInOriginDatabase\",\"databaseUuid\",\"trackNumber\") VALUES  ";
        for (int row = 0; row < rows; ++row)
            text += row > 0 ? ", ( ?, ?, ?, ?, ?, ?, ?)" : "( ?, ?, ?, ?, ?, ?, ?)";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, text.c_str(), -1, &statement, nullptr);
        return statement;
    };
    // 800 / 7 = 114 in whole numbers, so a full statement binds 114 * 7 = 798 parameters.
    constexpr int kPerStatement = 800 / 7;
    sqlite3_stmt* full = prepare(kPerStatement);
    for (auto _ : state) {
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        for (int first = 0; first < 10000; first += kPerStatement) {
            // 87 full slices cover 9918 rows, so the 88th statement has only the remaining 82.
            const int rows = std::min(kPerStatement, 10000 - first);
            // The full statement is prepared once, before the timing; the one for the shorter rest
            // is prepared inside it, once per iteration.
            sqlite3_stmt* statement = rows == kPerStatement ? full : prepare(rows);
            int index = 1;
            // index runs on across the rows, so the second row of a slice starts at parameter 8.
            // row counts through all slices and keeps the track numbers going from 1 to 10 000.
            for (int row = first; row < first + rows; ++row) {
                sqlite3_bind_null(statement, index++);
                sqlite3_bind_int64(statement, index++, filled.list->m_id.value());
                sqlite3_bind_int(statement, index++, 1);
                sqlite3_bind_int64(statement, index++, track);
                sqlite3_bind_int64(statement, index++, track);
                sqlite3_bind_text(statement, index++, "uuid", -1, SQLITE_STATIC);
                sqlite3_bind_int(statement, index++, row + 1);
            }
            sqlite3_step(statement);
            sqlite3_reset(statement);
            // The full statement is needed again for the next slices and iterations and is
            // finalized after the loop.
            if (statement != full)
                sqlite3_finalize(statement);
        }
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(full);
}
BENCHMARK(BM_ListInsertEntries10000_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 000 cached maxima of one column.
void BM_ListSelectMax100000(benchmark::State& state)
{
    FilledList filled("maxima", 1, 10);
    // Never stored: it only lends its id column, which knows what to ask the maximum of.
    const List prototype;
    for (auto _ : state) {
        ValueVariant maximum;
        for (int i = 0; i < 100000; ++i)
            prototype.m_id.queryMaximum(*filled.connection, maximum);
        benchmark::DoNotOptimize(maximum);
    }
}
BENCHMARK(BM_ListSelectMax100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same maxima inside one read transaction, as the generic insert asks them inside
// its writer's transaction: no statement has to take the file's lock and look for a hot
// journal first.
void BM_ListSelectMax100000_InTransaction(benchmark::State& state)
{
    FilledList filled("maxima", 1, 10);
    const List prototype;
    for (auto _ : state) {
        ValueVariant maximum;
        // A plain BEGIN takes no lock yet. The first maximum takes the read lock, and it is then
        // held until the COMMIT.
        filled.connection->executeWithValues("BEGIN", {});
        for (int i = 0; i < 100000; ++i)
            prototype.m_id.queryMaximum(*filled.connection, maximum);
        filled.connection->executeWithValues("COMMIT", {});
        benchmark::DoNotOptimize(maximum);
    }
}
BENCHMARK(BM_ListSelectMax100000_InTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same query with one bare prepared statement on the connection's own handle; arg 1
// inside one read transaction.
void BM_ListSelectMax100000_Bare(benchmark::State& state)
{
    FilledList filled("maxima", 1, 10);
    sqlite3* handle = dynamic_cast<DatabaseConnectionSqlite&>(filled.connection->pooled()).handle();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT MAX(\"id\") FROM \"List\"", -1, &statement, nullptr);
    for (auto _ : state) {
        long long maximum = 0;
        // Without the BEGIN each step is a transaction of its own that takes and drops the file's
        // lock. Arg 0 is thus the counterpart of BM_ListSelectMax100000 and arg 1 that of the
        // version in a transaction.
        if (state.range(0))
            sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 100000; ++i) {
            sqlite3_step(statement);
            // Read before the reset, after which the row is no longer available.
            maximum = sqlite3_column_int64(statement, 0);
            sqlite3_reset(statement);
        }
        if (state.range(0))
            sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(maximum);
    }
    sqlite3_finalize(statement);
}
BENCHMARK(BM_ListSelectMax100000_Bare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListTrackListConstruct(benchmark::State& state)
{
    for (auto _ : state) {
        ListTrackList entry;
        benchmark::DoNotOptimize(entry);
    }
    // The size of the object itself, without anything its members allocate on the heap.
    state.counters["bytes"] = static_cast<double>(sizeof(ListTrackList));
}
BENCHMARK(BM_ListTrackListConstruct);

// A playlist of 100 000 entries, shared by the count benchmarks.
FilledList& countedList()
{
    // The 100 000 inserts are paid once, by whichever count benchmark runs first, ahead of its
    // loop. Each of the 100 tracks stands in the list 1000 times.
    static FilledList filled("count", 100, 100000);
    return filled;
}

void BM_ListCountTracks100000(benchmark::State& state)
{
    FilledList& filled = countedList();
    for (auto _ : state)
        benchmark::DoNotOptimize(filled.list->countTracks());
}
BENCHMARK(BM_ListCountTracks100000)->Unit(benchmark::kMillisecond);

// The count on both key columns with a bare prepared statement on the same file.
void BM_ListCountTracks100000_Bare(benchmark::State& state)
{
    FilledList& filled = countedList();
    sqlite3* handle = dynamic_cast<DatabaseConnectionSqlite&>(filled.connection->pooled()).handle();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT COUNT(listId) FROM ListTrackList WHERE listId = ? AND listType = ?",
                       -1, &statement, nullptr);
    for (auto _ : state) {
        // Bound again in each iteration, so binding is part of the time, as it would be for a
        // caller with changing lists.
        sqlite3_bind_int64(statement, 1, filled.list->m_id.value());
        sqlite3_bind_int(statement, 2, 1);
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
}
BENCHMARK(BM_ListCountTracks100000_Bare)->Unit(benchmark::kMillisecond);

// Removing one track of 10 000 entries by universal id: delete, renumber, announce.
void BM_ListRemoveOneOf10000(benchmark::State& state)
{
    // Every track is in the list once. Removals go from the front: taking the first entry leaves
    // 9999 behind it whose numbers have to move, which is the most renumbering one removal can
    // cause.
    FilledList filled("remove" + std::to_string(state.iterations()), 10000, 10000);
    const long long first = filled.firstTrack();
    long long next = first;
    for (auto _ : state)
        filled.list->removeTracksByUniversalIds({filled.database->universalTrackId(next++)});
}
BENCHMARK(BM_ListRemoveOneOf10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Adding 1 000 tracks of the list's own database inside a caller transaction.
void BM_ListAddTracks1000(benchmark::State& state)
{
    FilledList filled("add", 1000, 0);
    std::vector<std::shared_ptr<Track>> tracks;
    const long long first = filled.firstTrack();
    // The track objects are fetched before the timing, so the loop measures adding and not
    // loading.
    for (int i = 0; i < 1000; ++i)
        tracks.push_back(filled.database->track(filled.database->universalTrackId(first + i)));
    for (auto _ : state) {
        filled.connection->beginTransaction();
        // The list is not emptied between iterations, so later ones add to a list that has been
        // filled before.
        filled.list->addTracks(tracks, -1, false, false);
        filled.connection->commitTransaction();
    }
}
BENCHMARK(BM_ListAddTracks1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The list track query over two drives sorted by a MetaDataInteger value.
void BM_ListTrackQuery(benchmark::State& state)
{
    // A Librarian of its own: SQLite attaches at most ten files to one connection.
    const int perDrive = static_cast<int>(state.range(0)) / 2;
    // Declared before the two lists, so it outlives their connections. Half the entries go to each
    // drive: 10000 means 5000 on each, every one of the 1000 tracks five times.
    ListFiles own;
    FilledList one("a", 1000, perDrive, own);
    FilledList two("b", 1000, perDrive, own);
    auto all = own.librarian->multipleDatabaseConnection();
    std::size_t read = 0;
    int result = 0;
    for (auto _ : state) {
        // A new collection each time, so the count read below belongs to this iteration's query
        // alone.
        auto collection = TrackCollection::create(own.librarian, 16, true);
        // Both lists are titled "Party", so the one path names a list on each drive.
        result = List::buildTrackQuery(*all, 1, {"Party"}, false, {one.connection, two.connection}, {{4, 0}},
                                       true, collection, DatabaseInterruptor());
        read = collection->count();
    }
    // Shows whether the query found the entries of both drives; a fast time with too few entries
    // would mean nothing.
    state.counters["entries"] = static_cast<double>(read);
    state.counters["result"] = result;
}
BENCHMARK(BM_ListTrackQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A drive export's folders nested `depth` deep, imported as the importers do it: the path of
// each folder resolved in turn, from the top one down, in one transaction. Paths deeper than the
// library takes are refused; "resolved" counts the folders made.
std::vector<std::string> nestedFolders(int depth)
{
    // A depth of 3 gives "Folder 1", "Folder 2", "Folder 3", from the top down.
    std::vector<std::string> path;
    for (int i = 0; i < depth; ++i)
        path.push_back("Folder " + std::to_string(i + 1));
    return path;
}

// The tables that refer to lists are emptied first and List itself last, so no row is left
// pointing at a deleted list in between.
void clearLists(DatabaseConnectionInterface& connection)
{
    for (const char* table : {"ListHierarchy", "ListParentList", "ListTrackList", "List"})
        connection.executeWithValues(std::string("DELETE FROM ") + table, {});
}

void BM_ListPathResolveNestedFolders(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    // No tracks and no entries. The "Party" list that FilledList makes is removed by clearLists
    // before the first timed step.
    FilledList filled("nested" + std::to_string(depth), 0, 0);
    const std::vector<std::string> path = nestedFolders(depth);
    int resolved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearLists(*filled.connection);
        state.ResumeTiming();
        // Set back for each iteration, so the counter tells of the last one and not of a sum.
        resolved = 0;
        filled.connection->beginTransaction();
        for (int level = 1; level <= depth; ++level) {
            List list;
            // Level 3 resolves the first three names. Its parents were made by the levels before,
            // so each call has one new folder to add.
            const std::vector<std::string> prefix(path.begin(), path.begin() + level);
            // 0 is success. A refused path is not counted and the loop goes on to the next level.
            if (ListPath::resolve(*filled.database, EListType::Playlist, prefix, true, -1, list) == 0)
                ++resolved;
        }
        filled.connection->commitTransaction();
    }
    state.counters["resolved"] = resolved;
}
BENCHMARK(BM_ListPathResolveNestedFolders)->Arg(50)->Arg(64)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rows those folders end as (a list, its parent link and one hierarchy row per ancestor),
// written with bare prepared statements on the same file.
void BM_ListPathResolveNestedFolders_Bare(benchmark::State& state)
{
    // For a depth d this writes d lists, d parent links and d * (d - 1) / 2 hierarchy rows: 1225
    // of these for 50, 2016 for 64 and 4950 for 100. It knows no depth limit, so compare it with
    // the library's time only where "resolved" equals the depth.
    const int depth = static_cast<int>(state.range(0));
    FilledList filled("nestedbare" + std::to_string(depth), 0, 0);
    const std::vector<std::string> path = nestedFolders(depth);
    sqlite3* db = dynamic_cast<DatabaseConnectionSqlite&>(filled.connection->pooled()).handle();
    sqlite3_stmt* list = nullptr;
    sqlite3_stmt* parent = nullptr;
    sqlite3_stmt* hierarchy = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO List (id, type, title, path, isFolder, ordering) VALUES (?, 1, ?, ?, 1, ?)",
                       -1, &list, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ListParentList (listOriginId, listOriginType, listParentId, listParentType) "
                       "VALUES (?, 1, ?, 1)",
                       -1, &parent, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ListHierarchy (listId, listType, listIdChild, listTypeChild) VALUES (?, 1, ?, 1)",
                       -1, &hierarchy, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        // Needed before each run, because the ids written below are fixed and start at 1 again.
        clearLists(*filled.connection);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::string joined;
        for (int level = 1; level <= depth; ++level) {
            // The path column holds all names down to this folder, each followed by a semicolon:
            // "Folder 1;Folder 2;" at level 2.
            joined += path[std::size_t(level - 1)] + ";";
            sqlite3_bind_int(list, 1, level);
            sqlite3_bind_text(list, 2, path[std::size_t(level - 1)].c_str(), -1, SQLITE_TRANSIENT);
            // SQLITE_TRANSIENT makes SQLite take a copy, so joined can grow at the next level
            // without touching a bound value.
            sqlite3_bind_text(list, 3, joined.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(list, 4, level);
            sqlite3_step(list);
            sqlite3_reset(list);
            sqlite3_bind_int(parent, 1, level);
            // The top folder is entered as its own parent; below it, level 5 has parent 4.
            sqlite3_bind_int(parent, 2, level == 1 ? 1 : level - 1);
            sqlite3_step(parent);
            sqlite3_reset(parent);
            // One row for each folder above this one: level 4 writes 1, 2 and 3 with child 4, and
            // the top level writes none.
            for (int ancestor = 1; ancestor < level; ++ancestor) {
                sqlite3_bind_int(hierarchy, 1, ancestor);
                sqlite3_bind_int(hierarchy, 2, level);
                sqlite3_step(hierarchy);
                sqlite3_reset(hierarchy);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Finalized while filled still holds the connection that the statements were prepared on.
    sqlite3_finalize(list);
    sqlite3_finalize(parent);
    sqlite3_finalize(hierarchy);
}
BENCHMARK(BM_ListPathResolveNestedFolders_Bare)->Arg(50)->Arg(64)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
