// The track record: writing tracks with their category rows against the same rows written
// with bare SQLite in the same run, copies, change notifications and paths.
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/tables/Track.h"

#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

using namespace librarian;

constexpr int kTracks = 10000;

// Library files on tmpfs where there is one.
struct TrackFiles
{
    // The environment variable holds for the whole process from the first trackFiles() call on. It
    // and the two directories are set up before the Librarian is created, so the Librarian finds
    // them in place from the start; keep that order.
    TrackFiles()
        : dir(QDir("/dev/shm").exists() ? "/dev/shm/qm25-tracks-XXXXXX" : QDir::tempPath() + "/qm25-XXXXXX")
    {
        // Drives (for lookups and list queries) live below a system root of their own.
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media");
        QDir(dir.path()).mkpath("tmp");
        librarian =
            std::make_shared<Librarian>([](LoggingObject::Level, const std::string&, const std::string&) {},
                                        std::make_shared<veyFileFactory>(false), 1);
    }

    // Shares its counter with driveWith(), so a number is used once, either for a tN directory or
    // for a driveN directory.
    std::shared_ptr<Database> fresh()
    {
        return Database::create(librarian->logger(),
                                dir.path().toStdString() + "/t" + std::to_string(++count) +
                                    "/Halcyon Library",
                                librarian, true, EDatabaseType::Library);
    }

    // Must stay ahead of librarian: members are destroyed in reverse order, so the librarian is
    // let go here before the directory tree is deleted.
    QTemporaryDir dir;
    std::shared_ptr<Librarian> librarian;
    int count = 0;
};

// Created on first use. Static libraries further down call it while they are being initialised, so
// they are destroyed before the directory is.
TrackFiles& trackFiles()
{
    static TrackFiles instance;
    return instance;
}

std::string title(int i)
{
    return "Title " + std::to_string(i);
}

// Used both for writing tracks and for building lookup keys, so BM_TrackFindByPath finds what
// driveWith() stored. A change here reaches both sides.
std::string pathOf(int i)
{
    return "Music/" + std::to_string(i) + ".mp3";
}

// Gives the same field values on each call, with title and path derived from the index. Benchmarks
// that need a single track take front() of the result before their timed loop; the shared pointer
// keeps that track alive after the vector is gone.
std::vector<std::shared_ptr<Track>> tracksToWrite()
{
    std::vector<std::shared_ptr<Track>> tracks;
    tracks.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(pathOf(i));
        track->m_filename.setValue(std::to_string(i) + ".mp3");
        track->m_idAlbumArt.setValue(1);
        track->m_length.setValue(300);
        track->m_title.setValue(title(i));
        track->m_artist.setValue("Artist");
        tracks.push_back(track);
    }
    return tracks;
}

// A library on a drive of its own, filled with tracks.
std::shared_ptr<Database> driveWith(int tracks)
{
    TrackFiles& files = trackFiles();
    // The librarian derives the drive from a file path on it. x.mp3 serves only as a name; nothing
    // here creates such a file.
    auto database = files.librarian->databaseForPathAndType(files.dir.path().toStdString() + "/media/drive" +
                                                                std::to_string(++files.count) + "/x.mp3",
                                                            EDatabaseType::Library);
    auto connection = database->connection();
    connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
    std::vector<std::shared_ptr<Track>> rows;
    for (int i = 0; i < tracks; ++i) {
        auto track = std::make_shared<Track>();
        track->m_path.setValue(pathOf(i));
        track->m_filename.setValue(std::to_string(i) + ".mp3");
        track->m_idAlbumArt.setValue(1);
        // Lengths run from 120 to 419 and then repeat.
        track->m_length.setValue(120 + i % 300);
        // 7919 shares no factor with the 1000 or 20000 used by the callers, so each title occurs
        // once, in scattered order: for 20000 tracks the first ones are 0, 7919, 15838, 3757.
        // Sorting by title thus has real work to do. The product fits an int up to i = 271181.
        track->m_title.setValue("Title " + std::to_string((i * 7919) % tracks));
        // Every tenth track gets the other artist, 2 000 of 20 000, which gives the search for
        // "dub" a tenth of the rows; the titles and filenames made here do not contain that word.
        track->m_artist.setValue(i % 10 ? "Artist" : "Dub Artist");
        rows.push_back(track);
    }
    // One transaction spans the rows and their category values, which keeps filling a large drive
    // from committing batch by batch.
    connection->beginTransaction();
    Track::insertOrReplaceInBatches(*connection, rows);
    connection->endTransaction();
    return database;
}

// The handle still belongs to the connection, so the caller must keep the connection for as long
// as it uses the handle. A connection of another class makes the cast throw std::bad_cast.
sqlite3* handleOf(UniqueDatabaseConnection& connection)
{
    return dynamic_cast<DatabaseConnectionSqlite&>(connection.pooled()).handle();
}

// The rows the track writer makes, written with three prepared statements in one
// transaction: the 18 columns, then 15 MetaData and 12 MetaDataInteger rows per track
// holding the same values (NULL for the fields a track leaves empty).
void BM_TrackInsert_Bare(benchmark::State& state)
{
    // Each iteration writes into a new, empty library whose creation is not timed. Preparing the
    // three statements is timed, as are the transaction and its commit.
    for (auto _ : state) {
        state.PauseTiming();
        auto database = trackFiles().fresh();
        auto connection = database->connection();
        connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
        sqlite3* db = handleOf(*connection);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* row = nullptr;
        sqlite3_stmt* text = nullptr;
        sqlite3_stmt* number = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO Track (id, playOrder, length, lengthCalculated, bpm, year, path, filename, "
            "bitrate, bpmAnalyzed, trackType, isExternalTrack, uuidOfExternalDatabase, "
            "idTrackInExternalDatabase, idAlbumArt, fileBytes, pdbImportKey, uri) VALUES (NULL, "
            "NULL, 300, NULL, NULL, NULL, ?, ?, NULL, NULL, 1, 0, NULL, NULL, 1, NULL, 0, NULL)",
            -1, &row, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO MetaData (id, type, text) VALUES (?, ?, ?)", -1, &text,
                           nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO MetaDataInteger (id, type, value) VALUES (?, ?, ?)",
                           -1, &number, nullptr);
        for (int i = 0; i < kTracks; ++i) {
            const std::string path = pathOf(i);
            const std::string name = std::to_string(i) + ".mp3";
            sqlite3_bind_text(row, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(row);
            sqlite3_reset(row);
            // Has to be read before the category inserts below, because SQLite reports the latest
            // insert on the connection, which by then could be one of theirs.
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            const std::string heading = title(i);
            // Fifteen types; 11 and 14 are absent. BM_TrackLoadCategories_Bare reads the same
            // list, so the two must be changed together.
            for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16, 17}) {
                sqlite3_bind_int64(text, 1, id);
                sqlite3_bind_int(text, 2, type);
                // Each branch binds parameter 3, if only to NULL, because bindings survive
                // sqlite3_reset. Without the last branch type 3 would store "Artist" again, left
                // over from type 2.
                if (type == 1)
                    sqlite3_bind_text(text, 3, heading.c_str(), -1, SQLITE_TRANSIENT);
                else if (type == 2)
                    sqlite3_bind_text(text, 3, "Artist", -1, SQLITE_TRANSIENT);
                else if (type == 16)
                    sqlite3_bind_int(text, 3, 1);
                else
                    sqlite3_bind_null(text, 3);
                sqlite3_step(text);
                sqlite3_reset(text);
            }
            // Type 4 gets -1, type 12 gets 2 and the other ten get NULL. With the 15 text rows and
            // the Track row this makes 28 inserts per track, 280 000 per iteration.
            for (int type = 1; type <= 12; ++type) {
                sqlite3_bind_int64(number, 1, id);
                sqlite3_bind_int(number, 2, type);
                if (type == 4)
                    sqlite3_bind_int(number, 3, -1);
                else if (type == 12)
                    sqlite3_bind_int(number, 3, 2);
                else
                    sqlite3_bind_null(number, 3);
                sqlite3_step(number);
                sqlite3_reset(number);
            }
        }
        sqlite3_finalize(row);
        sqlite3_finalize(text);
        sqlite3_finalize(number);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Counts tracks and not the 28 rows behind each, as BM_TrackInsert_Library does, so the two
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_TrackInsert_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same tracks through the batch writer (44 rows per statement, then the category
// values), in one transaction on the same kind of file.
void BM_TrackInsert_Library(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto database = trackFiles().fresh();
        auto connection = database->connection();
        connection->executeWithValues("INSERT INTO AlbumArt (id, hash) VALUES (1, '')", {});
        auto tracks = tracksToWrite();
        state.ResumeTiming();
        // The chain stops at the first call that returns something other than 0, so a run that
        // could not begin, write or commit reports an error and not a time.
        if (connection->beginTransaction() != 0 ||
            Track::insertOrReplaceInBatches(*connection, tracks) != 0 || connection->endTransaction() != 0)
            state.SkipWithError("insert failed");
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_TrackInsert_Library)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 27 category fields of one stored track through the cached statements, in one
// transaction.
void BM_TrackStoreCategories(benchmark::State& state)
{
    auto database = trackFiles().fresh();
    auto connection = database->connection();
    auto track = tracksToWrite().front();
    // The track is stored once before the loop, so its row exists and the iterations write
    // category values for that same row.
    if (track->store(false, *connection) != 0)
        state.SkipWithError("store failed");
    for (auto _ : state) {
        connection->beginTransaction();
        // Only values that report isReference() live in the side tables; the others are columns of
        // the Track row and are passed over. Walking all the values is part of the time.
        for (ValueBase& value : track->valueIterator()) {
            if (value.isReference())
                value.saveReference(*connection);
        }
        connection->endTransaction();
    }
}
BENCHMARK(BM_TrackStoreCategories)->Unit(benchmark::kMicrosecond);

void BM_TrackConstruct(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<Track>());
}
BENCHMARK(BM_TrackConstruct);

void BM_TrackCopy(benchmark::State& state)
{
    // The source has its title, artist, path and filename set, so the copies carry real strings.
    // Destroying each copy is timed with it.
    const auto source = tracksToWrite().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<Track>(*source));
}
BENCHMARK(BM_TrackCopy);

// One Changed notification reaching 10 000 subscribed tracks, one of them for the row.
void BM_TrackChangedFanOut(benchmark::State& state)
{
    auto librarian = trackFiles().librarian;
    std::vector<std::shared_ptr<Track>> tracks;
    for (int i = 0; i < kTracks; ++i) {
        auto track = std::make_shared<Track>();
        // Row ids 0 to 9999 are handed out, so the notification for row 17 concerns exactly one of
        // the subscribers.
        track->setRowId(i);
        Track::subscribeToTrackNotifications(*track, *librarian);
        // Keeps the subscribed tracks alive for the whole loop; without it each would be destroyed
        // at the end of its pass.
        tracks.push_back(track);
    }
    Track changed;
    changed.m_title.setValue("Changed");
    // Holds a pointer to changed, not a copy, so changed must outlive the loop. The notification
    // is built once, which leaves only the delivery in the time.
    const TrackNotification::Changed notification{&changed, false, 17};
    for (auto _ : state)
        librarian->notifier()->notify(notification);
}
BENCHMARK(BM_TrackChangedFanOut)->Unit(benchmark::kMicrosecond);

void BM_TrackAbsolutePath(benchmark::State& state)
{
    auto database = trackFiles().fresh();
    Track track;
    // A relative path with a step to the parent directory; the database set on the next line is
    // the library it is relative to.
    track.m_path.setValue("../Music/Artist/Album/01 Track.mp3");
    track.setDatabase(database);
    for (auto _ : state)
        benchmark::DoNotOptimize(track.absolutePath());
}
BENCHMARK(BM_TrackAbsolutePath);

void BM_TrackAlbumArtHash(benchmark::State& state)
{
    // 1 MiB of one repeated byte, allocated outside the loop, so the time is per MiB hashed: 2 ms
    // would mean 500 MiB per second.
    const Blob picture(1 << 20, 0x5a);
    for (auto _ : state)
        benchmark::DoNotOptimize(sha1Hex(picture.data(), static_cast<int>(picture.size())));
}
BENCHMARK(BM_TrackAlbumArtHash)->Unit(benchmark::kMillisecond);

// One lookup by path in a library of 20 000 tracks (one statement with the 27 joins).
void BM_TrackFindByPath(benchmark::State& state)
{
    // Static because the benchmark library may call this function several times while it looks for
    // a suitable iteration count; the 20 000 tracks are then written only once.
    static auto database = driveWith(20000);
    auto connection = database->connection();
    int i = 0;
    for (auto _ : state) {
        Track key;
        // The index wraps at 20 000, the number of tracks stored, so each key exists and a miss is
        // a real error. Going through the paths in turn avoids timing one repeated key. Building
        // the two Track objects is included in the time.
        key.m_path.setValue(pathOf(i++ % 20000));
        Track found;
        if (Track::findTrack({&key.m_path}, 1, *connection, found) != 0)
            state.SkipWithError("lookup failed");
    }
}
BENCHMARK(BM_TrackFindByPath)->Unit(benchmark::kMicrosecond);

// The 27 category values of one track, one cached statement each.
void BM_TrackLoadCategories(benchmark::State& state)
{
    static auto database = driveWith(1000);
    auto connection = database->connection();
    Track track;
    // The id alone is enough to load the category values, so the Track row itself is not read. 500
    // lies within the 1 000 tracks of the drive.
    track.m_id.setValue(500);
    for (auto _ : state) {
        for (ValueBase& value : track.valueIterator()) {
            if (value.isReference())
                value.loadReference(*connection);
        }
    }
}
BENCHMARK(BM_TrackLoadCategories)->Unit(benchmark::kMicrosecond);

// The same 27 rows read with two prepared bare statements (text and number categories).
void BM_TrackLoadCategories_Bare(benchmark::State& state)
{
    // A drive of its own, but filled by the same function as the one in BM_TrackLoadCategories, so
    // track 500 has the same contents in both.
    static auto database = driveWith(1000);
    auto connection = database->connection();
    sqlite3* db = handleOf(*connection);
    sqlite3_stmt* text = nullptr;
    sqlite3_stmt* number = nullptr;
    sqlite3_prepare_v2(db, "SELECT text FROM MetaData WHERE id = ? AND type = ?", -1, &text, nullptr);
    sqlite3_prepare_v2(db, "SELECT value FROM MetaDataInteger WHERE id = ? AND type = ?", -1, &number,
                       nullptr);
    for (auto _ : state) {
        for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16, 17}) {
            sqlite3_bind_int64(text, 1, 500);
            sqlite3_bind_int(text, 2, type);
            if (sqlite3_step(text) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_text(text, 0));
            // Ends the read and makes the statement ready for the next type. The text pointer
            // above is not valid past this point, so it has to be consumed before.
            sqlite3_reset(text);
        }
        for (int type = 1; type <= 12; ++type) {
            sqlite3_bind_int64(number, 1, 500);
            sqlite3_bind_int(number, 2, type);
            if (sqlite3_step(number) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(number, 0));
            sqlite3_reset(number);
        }
    }
    sqlite3_finalize(text);
    sqlite3_finalize(number);
}
BENCHMARK(BM_TrackLoadCategories_Bare)->Unit(benchmark::kMicrosecond);

void BM_TrackUpdateRows(benchmark::State& state)
{
    // Not static, unlike the drives of the read benchmarks: the loop changes the rows, so each
    // call starts from a newly filled library.
    auto database = driveWith(1000);
    auto connection = database->connection();
    std::vector<std::shared_ptr<Track>> tracks;
    // Ids start at 1, not 0: the 1 000 rows of a new library are expected under 1 to 1000.
    for (int i = 1; i <= 1000; ++i) {
        auto track = std::make_shared<Track>();
        Track::loadById(i, *connection, *track);
        tracks.push_back(track);
    }
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const auto& track : tracks) {
            // The round number gives each iteration values that differ from the stored ones, 101
            // and "Genre 1" first, then 102 and "Genre 2". The bpm is a column of the Track row
            // and the genre a category value, so both kinds of write are covered.
            track->m_bpm.setValue(100 + round);
            track->m_genre.setValue("Genre " + std::to_string(round));
        }
        if (Track::updateRows(*connection, tracks) != 0)
            state.SkipWithError("update failed");
    }
}
BENCHMARK(BM_TrackUpdateRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every track of two drives of 20 000 tracks sorted by title, into a collection; and one
// search term over title, artist, filename and length.
void listQuery(benchmark::State& state, const std::vector<std::string>& texts)
{
    // Runs once for both list benchmarks, which share this function; filling again on each call
    // would add two more drives and change the number of rows queried.
    static const bool filled = [] {
        driveWith(20000);
        driveWith(20000);
        return true;
    }();
    static_cast<void>(filled);
    auto librarian = trackFiles().librarian;
    auto multi = librarian->multipleDatabaseConnection();
    Track fields;
    // Points into fields, so that track must outlive the loop. It only tells the query which
    // columns to use; its values are not set.
    const std::vector<const ValueBase*> columns{&fields.m_title, &fields.m_artist, &fields.m_filename,
                                                &fields.m_length};
    std::size_t rows = 0;
    for (auto _ : state) {
        // New collections for each iteration, so the result is always added to an empty target.
        auto source = TrackCollection::create(librarian, 0, true);
        auto target = TrackCollection::create(librarian, 0, true);
        if (Track::findAllContainingTextWithOrderGetUniversalIds(
                *multi, *librarian, texts, columns, {{TrackColumnTitle, OrderAscending}},
                multi->connections(EDatabaseType::Library), *source, false, target,
                DatabaseInterruptor()) != 0)
            state.SkipWithError("query failed");
        rows = target->count();
    }
    // Shows the row count of the last iteration beside the time, so a figure can be checked
    // against the number of rows it stands for.
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_TrackListQuery_SortedByTitle(benchmark::State& state)
{
    // Without search texts the query keeps every track, so this measures reading and sorting.
    listQuery(state, {});
}
BENCHMARK(BM_TrackListQuery_SortedByTitle)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrackListQuery_Search(benchmark::State& state)
{
    listQuery(state, {"dub"});
}
BENCHMARK(BM_TrackListQuery_Search)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Saving one changed track (title) between two drives: without a reference to it
// (argument 0), and with a reference on the other drive that is written anew (1).
void BM_TrackSaveWithReferences(benchmark::State& state)
{
    // Two new drives per call, since the loop changes the stored track and the reference must not
    // carry over from an earlier call.
    auto origin = driveWith(1000);
    auto other = driveWith(1000);
    auto connection = origin->connection();
    auto track = std::make_shared<Track>();
    // Differs from the numbered names pathOf() gives, so this track does not share a path with one
    // of the 1 000 already on the drive.
    track->m_path.setValue("Music/saved.mp3");
    track->m_title.setValue(title(0));
    if (track->store(false, *connection) != 0)
        state.SkipWithError("store failed");
    long long reference = -1;
    // The argument is tested first, so with 0 no reference is created at all and with 1 a failure
    // to create it is reported.
    if (state.range(0) && trackFiles().librarian->createTrackReference(other, *track, reference) != 0)
        state.SkipWithError("reference failed");
    int i = 0;
    for (auto _ : state) {
        // Raised before use: the track was stored as "Title 0", so the first save writes "Title
        // 1". Each iteration thus has a changed value to save.
        track->m_title.setValue(title(++i));
        if (track->saveChangedValues(false, *connection) != 0)
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_TrackSaveWithReferences)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
