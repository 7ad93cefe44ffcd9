// The filter boxes' values over a 100 000-track library, generated here: the distinct Genre,
// Artist, Album, BPM and Key values of the whole collection, as the collection job computes
// them on its thread before the boxes take them. The baseline is bare SQLite answering the
// same five questions on the same file in the same run; bare_ratio is the layer's time over
// it. The work runs on the collection job's thread; the GUI thread only takes the result.
// - FilterValues100k: a collection of 100 000 ids (a search result, a pick in a box), where
//   every value is asked for the collection's ids;
// - FilterValuesWholeDevice100k: the whole library of a drive as the browser opens it, where
//   the text columns read their values without the ids.

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "Librarian/tables/TrackColumn.h"
#include "benchmarks/library/InternalLibrary.h"
#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kTracks = 100000;
const std::vector<std::int32_t> kColumns = {librarian::TrackColumnGenre, librarian::TrackColumnArtist,
                                            librarian::TrackColumnAlbum, librarian::TrackColumnBpmAnalyzed,
                                            librarian::TrackColumnKey};

struct Library : bench::InternalLibrary
{
    Library()
        : InternalLibrary("filtervalues",
                          [](librarian::Librarian& library) { library.setFilterColumns(kColumns); })
    {
        database = librarian->databaseOfType(root, 1);
        auto connection = database->connection();
        connection->executeWithValues("BEGIN", {});
        std::vector<long long> ids;
        for (int i = 0; i < kTracks; ++i) {
            librarian::Track track;
            track.m_path.setValue("Music/t" + std::to_string(i) + ".mp3");
            track.m_title.setValue("Title " + std::to_string(i));
            track.m_genre.setValue("Genre " + std::to_string(i % 53));
            track.m_artist.setValue("Artist " + std::to_string(i % 977));
            track.m_album.setValue("Album " + std::to_string(i % 4001));
            track.m_bpmAnalyzed.setValue(80.0 + double(i % 900) / 10.0);
            track.m_key.setValue(i % 25 - 1);
            track.store(false, *connection);
            ids.push_back(database->universalTrackId(track.id()));
        }
        connection->executeWithValues("COMMIT", {});
        collection = librarian::TrackCollection::create(librarian, 1, false);
        collection->setTrackIds(ids);
        wholeDevice = librarian::TrackCollection::create(librarian, 2, false);
        wholeDevice->setSourceDevice(librarian->deviceOfDatabase(*database));
        wholeDevice->setTrackIds(ids);
        localIds.reserve(ids.size() * 7);
        for (long long id : ids)
            localIds += (localIds.empty() ? "" : ",") + std::to_string(database->localTrackId(id));
    }

    std::shared_ptr<librarian::Database> database;
    std::shared_ptr<librarian::TrackCollection> collection;
    std::shared_ptr<librarian::TrackCollection> wholeDevice;
    std::string localIds;
};

Library& library()
{
    static Library shared;
    return shared;
}

// The five distinct-value questions in bare SQL over the collection's ids, on its own
// connection to the library file.
double bareSeconds(sqlite3* db, benchmark::State& state)
{
    Library& shared = library();
    librarian::Track prototype;
    const auto started = std::chrono::steady_clock::now();
    for (const std::int32_t column : kColumns) {
        const librarian::ValueBase& value = prototype.valueForColumn(column);
        std::string sql;
        if (value.isReference()) {
            const std::string name = value.referenceValueColumn();
            sql = "SELECT " + name + " AS value, " + (value.isNumeric() ? name : "UPPER(" + name + ")") +
                  " AS valueUpper FROM " + value.referenceTable() + " WHERE " +
                  value.referenceCategoryColumn() + " = " +
                  std::to_string(std::get<int>(value.referenceCategory())) + " AND id IN (" +
                  shared.localIds + ") GROUP BY value ORDER BY valueUpper";
        } else {
            const std::string name = value.columnName();
            const std::string shown = name == "bpmAnalyzed" ? "round(" + name + ", 1)" : name;
            sql = "SELECT " + shown + " AS value FROM Track WHERE id IN (" + shared.localIds +
                  ") GROUP BY value ORDER BY value";
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return 0.0;
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_type(statement, 0));
        sqlite3_finalize(statement);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void measure(benchmark::State& state, librarian::TrackCollection& collection)
{
    Library& shared = library();
    sqlite3* bare = nullptr;
    // The library's main file, in its folder.
    const std::string file = shared.database->path() + "/m.db";
    if (sqlite3_open_v2(file.c_str(), &bare, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(bare));
        sqlite3_close(bare);
        return;
    }
    double layer = 0.0, baseline = 0.0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            shared.collection->computeUniqueFilterValues(librarian::DatabaseInterruptor()));
        layer += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        baseline += bareSeconds(bare, state);
        state.ResumeTiming();
    }
    sqlite3_close(bare);
    state.counters["values"] = double(collection.uniqueFilterValueCount(librarian::TrackColumnAlbum));
    state.counters["bare_ratio"] = baseline > 0.0 ? layer / baseline : 0.0;
}

void BM_FilterValues100k(benchmark::State& state)
{
    measure(state, *library().collection);
}
BENCHMARK(BM_FilterValues100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FilterValuesWholeDevice100k(benchmark::State& state)
{
    measure(state, *library().wholeDevice);
}
BENCHMARK(BM_FilterValuesWholeDevice100k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
