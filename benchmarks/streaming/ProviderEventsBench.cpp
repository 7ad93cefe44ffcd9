// The next-generation provider's hot paths: the loading-status walk over 50 events (25 in
// flight, 25 queued) against the same walk over none, and reading a 100-track catalogue answer
// against parsing it alone.
#include "streaming/beatport/BeatportRecords.h"
#include "streaming/providers/StreamingProviderNext.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

// Its service hooks are empty bodies or return empty answers, so no login, client or download work
// gets into the timing and the base class alone is measured.
class IdleProvider : public StreamingProviderNext
{
public:
    IdleProvider() : StreamingProviderNext("Bench", nullptr, nullptr) {}
    // Stopped here, while the object is still whole: once this body has ended the overrides of
    // this class are gone, and a virtual call made from the base destructor would no longer reach
    // them.
    ~IdleProvider() override { stopWorkers(); }
    QString getConfigurationOptions() override { return QStringLiteral("[]"); }
    void setConfigurationOption(const QString&, const QString&) override {}
    std::vector<Collections> getActiveCollections() override { return {}; }
    void requestTrackDownload(const Streaming::Track&, int, int, bool) override {}
    void getTrackById(const QString&, int, bool) override {}
    void preloadTrack(const Streaming::Track&, int) override {}
    std::string pingUrl() override { return {}; }
    void loginToService(const QString&, const QString&) override {}
    void logoutFromService() override {}
    void startEventDownload(const std::string&, std::int32_t, std::int32_t, const Streaming::Track&, bool,
                            const std::string&) override
    {
    }

protected:
    void createServiceClient(std::function<void(const StreamingEventPtr&)>) override {}
};

// The type follows i % 3, so both halves of a load are mixed: 0 to 24 give 9 playlist, 8 track and
// 8 search events, 25 to 49 give 8, 9 and 8.
StreamingEventPtr browseEvent(int i)
{
    switch (i % 3) {
    case 0: {
        auto event = std::make_shared<StreamingGetPlaylistsEvent>();
        event->page.action.itemId = QString::number(i);
        return event;
    }
    case 1:
        return std::make_shared<StreamingGetTracksEvent>();
    default:
        return std::make_shared<StreamingSearchEvent>();
    }
}

// Splits by integer division: 50 gives 0 to 24 wrapped in dispatch events and 25 to 49 posted, an
// odd 5 would give 2 and 3, and 0 leaves the provider as constructed.
void fill(IdleProvider& provider, int events)
{
    for (int i = 0; i < events / 2; ++i)
        provider.handleEvent(std::make_shared<StreamingEventDispatchEvent>(browseEvent(i)));
    for (int i = events / 2; i < events; ++i) {
        auto event = browseEvent(i);
        // Distinct keys, so that none supersedes another.
        event->setKey("bench" + std::to_string(i));
        provider.postEvent(event);
    }
}

void BM_UpdateLoadingStatus(benchmark::State& state)
{
    // The library may call this function several times to settle on an iteration count. A provider
    // of its own for each call keeps events from piling up, and filling it before the loop leaves
    // only the walk timed.
    IdleProvider provider;
    fill(provider, int(state.range(0)));
    for (auto _ : state)
        provider.updateLoadingStatus();
}
BENCHMARK(BM_UpdateLoadingStatus)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

std::string trackAnswer()
{
    nlohmann::json results = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) {
        // A brace list becomes a JSON object when each of its elements is a pair that begins with
        // a string, and an array otherwise. So the {"id", ...} pairs make objects, while
        // "artists", whose two elements are objects themselves, becomes an array.
        results.push_back(
            {{"track",
              {{"id", 17000000 + i},
               {"name", "A rather long track title number " + std::to_string(i)},
               {"mix_name", "Extended Mix"},
               {"url", "https://api.invalid/v4/catalog/tracks/" + std::to_string(i)},
               {"key", {{"camelot_number", 8}, {"camelot_letter", "A"}, {"id", 3}, {"name", "A Minor"}}},
               {"length_ms", 384000},
               {"length", "6:24"},
               {"bpm", 124},
               {"sale_type", {{"id", 1}, {"name", "purchase"}}},
               {"genre", {{"id", 5}, {"name", "House"}, {"slug", "house"}}},
               {"sub_genre", {{"id", 50}, {"name", "Deep House"}, {"slug", "deep-house"}}},
               {"release",
                {{"id", 900 + i},
                 {"name", "Release"},
                 {"image", {{"id", 1}, {"uri", "https://img.invalid/" + std::to_string(i) + ".jpg"}}},
                 {"label", {{"id", 7}, {"name", "Label"}, {"slug", "label"}}}}},
               {"artists", {{{"id", 1}, {"name", "First"}}, {{"id", 2}, {"name", "Second"}}}},
               {"publish_date", "2021-04-02"},
               {"is_available_for_streaming", true},
               {"available_worldwide", true},
               {"current_status", {{"id", 10}, {"name", "General Content"}}}}}});
    }
    return nlohmann::json{{"count", 100}, {"results", results}}.dump();
}

void BM_BeatportTrackPageRead(benchmark::State& state)
{
    const std::string body = trackAnswer();
    for (auto _ : state) {
        // A fresh page each time, so no records or capacity carry over; building and freeing them
        // counts in the time.
        Streaming::Paging<Streaming::Track> page;
        benchmark::DoNotOptimize(beatport::readTrackPage(body, page));
        benchmark::DoNotOptimize(page.items.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_BeatportTrackPageRead)->Unit(benchmark::kMillisecond);

// Uses the same body and byte count as the read above, so the gap between the two results is the
// cost of turning JSON into records.
void BM_BeatportTrackPageParseOnly(benchmark::State& state)
{
    const std::string body = trackAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(body));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_BeatportTrackPageParseOnly)->Unit(benchmark::kMillisecond);

} // namespace
