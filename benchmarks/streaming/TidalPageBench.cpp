// Reading a 100-track page of the first service and converting it into the page a response
// carries (videos removed, the catalogue part copied), against parsing the same answer alone.
#include "streaming/tidal/TidalRecords.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

std::string hundredTracks()
{
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 100; ++i)
        items.push_back({{"type", i % 10 == 9 ? "video" : "track"},
                         {"item",
                          {{"id", 1000 + i},
                           {"title", "Track " + std::to_string(i)},
                           {"version", i % 4 == 0 ? "Extended Mix" : ""},
                           {"duration", 200 + i},
                           {"replayGain", -7.5},
                           {"peak", 0.98},
                           {"allowStreaming", true},
                           {"streamReady", true},
                           {"streamStartDate", "2019-04-01T00:00:00.000+0000"},
                           {"trackNumber", i + 1},
                           {"volumeNumber", 1},
                           {"popularity", 40},
                           {"copyright", "A Label"},
                           {"url", "http://www.example.test/track/" + std::to_string(1000 + i)},
                           {"isrc", "GBAAA1900001"},
                           {"explicit", false},
                           {"audioQuality", "LOSSLESS"},
                           {"artist", {{"id", 7}, {"name", "Artist"}, {"type", "MAIN"}}},
                           {"artists", {{{"id", 7}, {"name", "Artist"}}, {{"id", 8}, {"name", "Guest"}}}},
                           {"album",
                            {{"id", 55},
                             {"title", "Album"},
                             {"cover", "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"},
                             {"releaseDate", "2019-04-01"}}}}}});
    return nlohmann::json{{"limit", 100}, {"offset", 0}, {"totalNumberOfItems", 480}, {"items", items}}
        .dump();
}

void BM_TidalParseOnly(benchmark::State& state)
{
    const std::string text = hundredTracks();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(BM_TidalParseOnly)->Unit(benchmark::kMillisecond);

void BM_TidalReadAndConvertPage(benchmark::State& state)
{
    tidal::setImageBase("https://images.example/");
    const std::string text = hundredTracks();
    for (auto _ : state) {
        Streaming::Paging<tidal::Track> page;
        Streaming::from_json(nlohmann::json::parse(text), page);
        removeVideos(page);
        Streaming::Paging<Streaming::Track> converted;
        tidal::toStreamingPage(page, converted);
        benchmark::DoNotOptimize(converted.items.data());
    }
}
BENCHMARK(BM_TidalReadAndConvertPage)->Unit(benchmark::kMillisecond);

} // namespace
