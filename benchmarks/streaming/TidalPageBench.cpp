// Reading a 100-track page of the first service and converting it into the page a response
// carries (videos removed, the catalogue part copied), against parsing the same answer alone.
// Beside them, what a hostile answer nested 20 MB deep costs the bounded parse every client uses,
// against the bare parse it replaced (run one at a time under /usr/bin/time -v for the memory).
#include "streaming/api/JsonReaders.h"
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

// Parses the answer once an iteration and counts its bytes.
template <typename Parse> void parseEach(benchmark::State& state, const std::string& text, Parse parse)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text).is_discarded());
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

nlohmann::json bounded(const std::string& text)
{
    return Streaming::parseAnswer(text, false);
}

nlohmann::json bare(const std::string& text)
{
    return nlohmann::json::parse(text, nullptr, false);
}

void BM_BoundedParseOfThePage(benchmark::State& state)
{
    parseEach(state, hundredTracks(), bounded);
}
BENCHMARK(BM_BoundedParseOfThePage)->Unit(benchmark::kMillisecond);

std::string deepAnswer()
{
    const std::size_t half = 10u * 1024u * 1024u;
    return std::string(half, '[') + std::string(half, ']');
}

// The dearest answer the bounds let through, about 20 MB: as many values as allowed, each an
// object with a long text.
std::string widestAnswer()
{
    const std::string element = "{\"title\":\"" + std::string(140, 't') + "\"},";
    std::string text = "[";
    // Each element counts twice, for its object and for its comma.
    for (std::size_t i = 0; i + 1 < Streaming::MaxAnswerValues / 2; ++i)
        text += element;
    text += "0]";
    return text;
}

void BM_BoundedParseOfTheWidestAnswer(benchmark::State& state)
{
    const std::string text = widestAnswer();
    if (bounded(text).is_discarded())
        state.SkipWithError("the widest answer is refused: it is no longer the widest let through");
    parseEach(state, text, bounded);
}
BENCHMARK(BM_BoundedParseOfTheWidestAnswer)->Unit(benchmark::kMillisecond);

void BM_BoundedParseOfADeepAnswer(benchmark::State& state)
{
    parseEach(state, deepAnswer(), bounded);
}
BENCHMARK(BM_BoundedParseOfADeepAnswer)->Unit(benchmark::kMillisecond);

void BM_BareParseOfADeepAnswer(benchmark::State& state)
{
    parseEach(state, deepAnswer(), bare);
}
BENCHMARK(BM_BareParseOfADeepAnswer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
