// The streaming track list painted: every role of 100 rows whose tracks are looked up in a
// 10 000-row streaming database (the rows of earlier downloads). Goal 16 ms; goal_share is the
// measured time as a fraction of it. Each iteration starts with a fresh page, so every row's
// library look-up is made once (cold), then served from the row's cache for the other roles.

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "benchmarks/library/InternalLibrary.h"
#include "library/models/StreamingCollectionModel.h"
#include "network/file/veyFileFactory.h"
#include "streaming/api/TrackStatePath.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kStoredTracks = 10000;
constexpr int kRows = 100;

Streaming::Track serviceTrack(int number)
{
    Streaming::Track track;
    track.id = std::to_string(number);
    track.title = "Title " + track.id;
    track.serviceName = "Beatport LINK";
    track.uri = makeTrackStatePath(track);
    track.duration = 215499;
    track.streamable = true;
    track.bpm = 124;
    track.key.camelotNumber = 8;
    track.key.camelotLetter = "A";
    track.artists.resize(2);
    track.artists[0].name = "Ana";
    track.artists[1].name = "Bo";
    track.album.images.push_back({64, "https://images.test/" + track.id + ".jpg", 64});
    return track;
}

struct StreamingLibrary : bench::InternalLibrary
{
    StreamingLibrary() : InternalLibrary("streaming")
    {
        const auto database = librarian->databaseOfType(root, librarian::EDatabaseType::Streaming);
        if (!database)
            return;
        auto connection = database->connection();
        connection->executeWithValues("BEGIN", {});
        for (int i = 0; i < kStoredTracks; ++i) {
            librarian::Track track;
            track.m_path.setValue(makeTrackStatePath(serviceTrack(i * 7)));
            track.m_title.setValue("Title " + std::to_string(i));
            // Tempos the service's own (124) cannot be mistaken for.
            track.m_bpmAnalyzed.setValue(90.4 + i % 9);
            track.m_key.setValue(i % 24);
            track.store(false, *connection);
        }
        connection->executeWithValues("COMMIT", {});
        ready = true;
    }

    bool ready = false;
};

void BM_StreamingTrackListAllRoles(benchmark::State& state)
{
    static StreamingLibrary library;
    if (!library.ready) {
        state.SkipWithError("no streaming database");
        return;
    }
    StreamingCollectionModel model(library.librarian);
    Streaming::Paging<Streaming::Track> page;
    // Every other row is a track the library holds.
    for (int row = 0; row < kRows; ++row)
        page.items.push_back(serviceTrack(row * 7 * (row % 2 == 0 ? 1 : kStoredTracks)));
    int known = 0;
    for (auto _ : state) {
        model.clear();
        model.append(page);
        known = 0;
        for (int row = 0; row < kRows; ++row) {
            const QModelIndex index = model.index(row, 0);
            for (int role = AbstractCollectionModel::Song; role < AbstractCollectionModel::End; ++role)
                benchmark::DoNotOptimize(model.data(index, role));
            known += model.data(index, AbstractCollectionModel::Bpm).toString().startsWith(QLatin1Char('9'))
                         ? 1
                         : 0;
        }
    }
    state.counters["rows_in_library"] = double(known);
    state.counters["goal_share"] = benchmark::Counter(
        0.016 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamingTrackListAllRoles)->Unit(benchmark::kMillisecond);

} // namespace
