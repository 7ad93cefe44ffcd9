// The streaming layer's hot paths, each beside its bare library on the same data: reading a
// catalogue page of 100 items with the tolerant getter against parsing it alone, and a 50 MB
// loopback download through a request against bare libcurl.
#include "streaming/tests/LoopbackHttpServer.h"

#include "streaming/api/CatalogueRecords.h"
#include "streaming/api/JsonReaders.h"
#include "streaming/http/HTTPRequest.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QTemporaryDir>

#include <cstdio>

namespace {

// Built the same on each call, so both page benchmarks work on equal text. The 400 and 300
// character strings and the three artists per item, 300 on the page, give the reader long copies
// and nested records to handle.
std::string pageText()
{
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) {
        nlohmann::json artists = nlohmann::json::array();
        for (int a = 0; a < 3; ++a)
            artists.push_back({{"id", 1000 + a},
                               {"name", "Artist " + std::to_string(a)},
                               {"type", "MAIN"},
                               {"picture", "0a1b2c3d-0000-4000-8000-00000000000" + std::to_string(a)}});
        // readPage leaves "version", "isrc", "audioQuality" and "album" alone, so they weigh on
        // the parse and not on the reading.
        items.push_back({{"id", 4000000 + i},
                         {"title", "A rather long track title number " + std::to_string(i)},
                         {"duration", 215 + i},
                         {"trackNumber", i + 1},
                         {"volumeNumber", 1},
                         {"explicit", i % 2 == 0},
                         {"streamReady", true},
                         {"popularity", 42.5},
                         {"copyright", std::string(400, 'c')},
                         {"isrc", "GBAAA0000001"},
                         {"version", nullptr},
                         {"audioQuality", "LOSSLESS"},
                         {"artists", artists},
                         {"album", {{"id", 77}, {"title", "Album title"}, {"cover", "aa-bb-cc"}}},
                         {"description", std::string(300, 'd')}});
    }
    return nlohmann::json{{"limit", 100}, {"offset", 0}, {"totalNumberOfItems", 1200}, {"items", items}}
        .dump();
}

// Holds just the two artist fields that readPage passes on; "type" and "picture" are parsed but
// not kept.
struct PageArtist
{
    std::string id;
    std::string name;
};

// nlohmann::json finds this by argument-dependent lookup when it converts the "artists" array, so
// it has to stay in the namespace of PageArtist.
void from_json(const nlohmann::json& value, PageArtist& artist)
{
    // The answer carries the id as a number while the record keeps text: 1002 becomes "1002".
    // Starting from 0 gives a defined "0" if the getter leaves the variable untouched.
    std::int32_t id = 0;
    Streaming::getJsonValue(value, "id", id);
    artist.id = std::to_string(id);
    Streaming::getJsonValue(value, "name", artist.name);
}

// Copies the wanted fields into records that own their text, so the page does not depend on the
// parsed answer afterwards. An answer without an "items" array gives an empty page.
Streaming::Paging<Streaming::Track> readPage(const nlohmann::json& answer)
{
    Streaming::Paging<Streaming::Track> page;
    const auto items = answer.find("items");
    // find also returns end() when the answer is not an object. That test must come first, as
    // end() may not be dereferenced.
    if (items == answer.end() || !items->is_array())
        return page;
    page.items.reserve(items->size());
    for (const auto& item : *items) {
        Streaming::Track track;
        std::int32_t id = 0;
        Streaming::getJsonValue(item, "id", id);
        track.id = std::to_string(id);
        Streaming::getJsonValue(item, "title", track.title);
        Streaming::getJsonValue(item, "duration", track.duration);
        Streaming::getJsonValue(item, "trackNumber", track.trackNumber);
        Streaming::getJsonValue(item, "volumeNumber", track.volumeNumber);
        Streaming::getJsonValue(item, "explicit", track.explicitContent);
        Streaming::getJsonValue(item, "streamReady", track.streamable);
        Streaming::getJsonValue(item, "popularity", track.popularity);
        Streaming::getJsonValue(item, "copyright", track.label);
        Streaming::getJsonValue(item, "description", track.description);
        // Declared inside the loop, so one item's artists cannot leak into the next. The id and
        // name are then copied into Streaming::Artist, a cost that is part of the measured time.
        std::vector<PageArtist> artists;
        Streaming::getJsonValue(item, "artists", artists);
        for (const PageArtist& artist : artists) {
            Streaming::Artist record;
            record.id = artist.id;
            record.name = artist.name;
            track.artists.push_back(std::move(record));
        }
        page.items.push_back(std::move(track));
    }
    return page;
}

void BM_ParsePageBare(benchmark::State& state)
{
    const std::string text = pageText();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ParsePageBare)->Unit(benchmark::kMillisecond);

void BM_ParseAndReadPage(benchmark::State& state)
{
    const std::string text = pageText();
    for (auto _ : state) {
        // The parsed answer is a temporary that lives until readPage has returned, so its
        // destruction is timed here as it is in the bare parse.
        const auto page = readPage(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(page.items.data());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ParseAndReadPage)->Unit(benchmark::kMillisecond);

constexpr std::size_t DownloadBytes = 50u * 1024u * 1024u;

// Created on the first call and shared by both download benchmarks, so the 50 MB body is built
// once. It is never deleted and serves until the process ends. Both callers fetch the address
// before their loop, which keeps this set-up out of the timing.
LoopbackHttpServer& fileServer()
{
    static LoopbackHttpServer* server = [] {
        auto* s = new LoopbackHttpServer;
        s->route("/file", {200, "OK", {}, std::string(DownloadBytes, 'z'), true, 1u << 20});
        return s;
    }();
    return *server;
}

// Nothing is discarded: the bytes go to the file. fwrite counts elements, so the product with size
// gives bytes, and libcurl fails the transfer when that differs from what it handed over, as after
// a short write.
std::size_t discardToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

void BM_DownloadBareCurl(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("bare.bin").toStdString();
    const std::string url = fileServer().url("/file");
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // Clears the options but keeps the handle's live connections and caches, so a later
        // iteration can reuse a connection. Every option has to be set again after it.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("bare download failed");
        // Closing inside the loop puts the flush of the last buffered bytes into the time.
        std::fclose(file);
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(std::int64_t(state.iterations() * DownloadBytes));
}
// Wall-clock time, because a transfer spends part of its time waiting on the socket, which this
// thread's CPU time would leave out. The byte rate follows the same clock.
BENCHMARK(BM_DownloadBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadRequest(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("request.bin").toStdString();
    const std::string url = fileServer().url("/file");
    int progressReports = 0;
    for (auto _ : state) {
        // A new request for every download, unlike the single handle kept by the bare benchmark,
        // so its construction and release are timed too.
        auto request = std::make_shared<Streaming::HTTPRequest>();
        request->setOutputPath(path);
        request->setCallback([&](const std::shared_ptr<Streaming::HTTPRequest>&, HTTPStatus stage,
                                 std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {
            // The comparison binds tighter than +=, so a progress stage adds 1 and another stage
            // adds 0.
            progressReports += stage == HTTPProgress;
            return HTTPContinue;
        });
        request->prepare(false, url, "GET");
        if (!request->perform())
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * DownloadBytes));
    // The count runs over all iterations, so it is divided by them: 300 reports in 10 downloads
    // show as 30.
    state.counters["progressPerRun"] = double(progressReports) / double(state.iterations());
}
BENCHMARK(BM_DownloadRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
