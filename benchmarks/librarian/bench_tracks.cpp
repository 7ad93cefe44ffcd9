// The track record: writing tracks with their category rows against the same rows written
// with bare SQLite in the same run, copies, change notifications and paths.
#include "library/Database.h"
#include "library/Librarian.h"
#include "pool/UniqueDatabaseConnection.h"
#include "sqlite/DatabaseConnectionSqlite.h"
#include "tables/Track.h"

#include "file/veyFileFactory.h"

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
    TrackFiles()
        : dir(QDir("/dev/shm").exists() ? "/dev/shm/qm25-tracks-XXXXXX" : QDir::tempPath() + "/qm25-XXXXXX")
    {
        librarian =
            std::make_shared<Librarian>([](LoggingObject::Level, const std::string&, const std::string&) {},
                                        std::make_shared<veyFileFactory>(false), 1);
    }

    std::shared_ptr<Database> fresh()
    {
        return Database::create(librarian->logger(),
                                dir.path().toStdString() + "/t" + std::to_string(++count) +
                                    "/Halcyon Library",
                                librarian, true, EDatabaseType::Library);
    }

    QTemporaryDir dir;
    std::shared_ptr<Librarian> librarian;
    int count = 0;
};

TrackFiles& trackFiles()
{
    static TrackFiles instance;
    return instance;
}

std::string title(int i)
{
    return "Title " + std::to_string(i);
}

std::string pathOf(int i)
{
    return "Music/" + std::to_string(i) + ".mp3";
}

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

sqlite3* handleOf(UniqueDatabaseConnection& connection)
{
    return dynamic_cast<DatabaseConnectionSqlite&>(connection.pooled()).handle();
}

// The rows the track writer makes, written with three prepared statements in one
// transaction: the 18 columns, then 15 MetaData and 12 MetaDataInteger rows per track
// holding the same values (NULL for the fields a track leaves empty).
void BM_TrackInsert_Bare(benchmark::State& state)
{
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
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            const std::string heading = title(i);
            for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16, 17}) {
                sqlite3_bind_int64(text, 1, id);
                sqlite3_bind_int(text, 2, type);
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
    if (track->store(false, *connection) != 0)
        state.SkipWithError("store failed");
    for (auto _ : state) {
        connection->beginTransaction();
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
        track->setRowId(i);
        Track::subscribeToTrackNotifications(*track, *librarian);
        tracks.push_back(track);
    }
    Track changed;
    changed.m_title.setValue("Changed");
    const TrackNotification::Changed notification{&changed, false, 17};
    for (auto _ : state)
        librarian->notifier()->notify(notification);
}
BENCHMARK(BM_TrackChangedFanOut)->Unit(benchmark::kMicrosecond);

void BM_TrackAbsolutePath(benchmark::State& state)
{
    auto database = trackFiles().fresh();
    Track track;
    track.m_path.setValue("../Music/Artist/Album/01 Track.mp3");
    track.setDatabase(database);
    for (auto _ : state)
        benchmark::DoNotOptimize(track.absolutePath());
}
BENCHMARK(BM_TrackAbsolutePath);

void BM_TrackAlbumArtHash(benchmark::State& state)
{
    const Blob picture(1 << 20, 0x5a);
    for (auto _ : state)
        benchmark::DoNotOptimize(sha1Hex(picture.data(), static_cast<int>(picture.size())));
}
BENCHMARK(BM_TrackAlbumArtHash)->Unit(benchmark::kMillisecond);

} // namespace
