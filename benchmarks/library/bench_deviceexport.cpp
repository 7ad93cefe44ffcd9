// Another DJ program's device export read as its import reads it: the track table walked and
// read in batches of 128 rows, and the five name lists preloaded, over a generated export of
// N tracks (and N / 20 names per list). Goal: 20 000 tracks within 0.5 s; "budget_ratio" is the
// time taken over that budget, scaled to N.
// The cues of one track's analysis files merged: N memory cues in the basic file, their twins
// in the extended one in the opposite order. The work must grow as N does: "per_cue_us" stays
// flat from 2 000 to 32 000 cues.

#include "library/import/RekordboxExportFile.h"
#include "library/tests/DeviceExportWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>

namespace {

void writeExport(const QString& drive, int tracks)
{
    using namespace exporttest;
    ExportWriter writer;
    std::vector<QByteArray> rows;
    rows.reserve(size_t(tracks));
    for (int i = 0; i < tracks; ++i) {
        ExportTrack track;
        track.id = quint32(i + 1);
        track.artistId = track.albumId = track.genreId = track.labelId = track.artworkId =
            quint32(i % 50 + 1);
        track.path = "/Contents/Artist/Album/" + QByteArray::number(i) + ".mp3";
        track.title = "Track title " + QByteArray::number(i);
        track.analysisPath = "/PIONEER/USBANLZ/P000/" + QByteArray::number(i) + "/ANLZ0000.DAT";
        rows.push_back(trackRow(track));
    }
    writer.chain(0, rows, 100);
    const int names = std::max(1, tracks / 20);
    const std::vector<std::pair<int, std::pair<int, int>>> tables{
        {1, {0, 4}}, {2, {4, 10}}, {3, {12, 22}}, {4, {0, 4}}, {13, {0, 4}}};
    int extra = 100 + tracks / 16 + 10;
    for (const auto& [type, layout] : tables) {
        std::vector<QByteArray> nameRows;
        for (int i = 0; i < names; ++i)
            nameRows.push_back(
                idNameRow(quint32(i + 1), "Name " + QByteArray::number(i), layout.first, layout.second));
        writer.chain(type, nameRows, extra);
        extra += names / 16 + 2;
    }
    writer.write(drive, 1);
}

void BM_DeviceExportTableWalkAndPreloads(benchmark::State& state)
{
    const int tracks = int(state.range(0));
    QTemporaryDir drive;
    writeExport(drive.path(), tracks);
    double seconds = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        RekordboxExportFile file(drive.path());
        RekordboxNameTable albums, artists, labels, genres, artworks;
        file.readAlbums(albums, 0, INT_MAX);
        file.readArtists(artists, 0, INT_MAX);
        file.readLabels(labels, 0, INT_MAX);
        file.readGenres(genres, 0, INT_MAX);
        file.readArtworks(artworks, 0, INT_MAX);
        const int count = file.tableRowCount(RekordboxExportFile::Tracks);
        size_t read = 0;
        for (int first = 0; first < count; first += 128) {
            std::vector<RekordboxTrackRow> rows;
            file.readTrackRows(rows, first, 128);
            read += rows.size();
        }
        benchmark::DoNotOptimize(read);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (int(read) != tracks)
            state.SkipWithError("rows lost");
    }
    state.counters["budget_ratio"] = seconds / double(state.iterations()) / (0.5 * tracks / 20000.0);
}

void BM_DeviceExportCueMerge(benchmark::State& state)
{
    using namespace exporttest;
    const int count = int(state.range(0));
    QTemporaryDir drive;
    std::vector<AnalysisCue> basic, extended;
    for (int i = 0; i < count; ++i) {
        AnalysisCue cue;
        cue.position = quint32(i * 10);
        basic.push_back(cue);
        cue.comment = QStringLiteral("Cue");
        extended.insert(extended.begin(), cue);
    }
    writeFile(drive.path() + "/ANLZ.DAT", analysisFile({cueList(basic, false)}));
    writeFile(drive.path() + "/ANLZ.EXT", analysisFile({cueList(extended, true)}));
    const RekordboxExportFile file(drive.path());
    double seconds = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        std::vector<RekordboxCueEntry> merged;
        if (!file.readCuePoints(QStringLiteral("/ANLZ.DAT"), merged) || int(merged.size()) != count)
            state.SkipWithError("cues lost");
        benchmark::DoNotOptimize(merged.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    state.counters["per_cue_us"] = seconds * 1e6 / double(state.iterations()) / double(count);
}

} // namespace

BENCHMARK(BM_DeviceExportCueMerge)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceExportTableWalkAndPreloads)->Arg(20000)->Unit(benchmark::kMillisecond);
