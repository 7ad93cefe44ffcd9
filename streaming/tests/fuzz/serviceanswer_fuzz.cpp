// A streaming service's answer as the web sends it: parsed, checked for the service's error
// fields and read field by field, as the Tidal worker and the catalogue readers do.

#include "core/tests/fuzz/FuzzSupport.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/tidal/TidalAPI.h"

#include <nlohmann/json.hpp>

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(R"({"status": 401, "subStatus": 6001, "userMessage": "session gone"})");
    seeds.add(R"({"status": 404.5, "subStatus": "x"})");
    seeds.add(R"({"items": [null, {"id": 4000000000, "title": "t", "duration": 2.9e40, "streamReady": 1}]})");
    seeds.add(R"({"status": "ok"})");
    seeds.add(R"({"items": {"a": {"item": {"id": 1, "cover": "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"}}},
                  "totalNumberOfItems": -3, "limit": 1e30})");
    seeds.add(R"({"type": "video", "item": {"artists": "x", "album": {"artists": 5}, "version": "v"}})");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const nlohmann::json answer =
        Streaming::parseAnswer(std::string(reinterpret_cast<const char*>(data), size), false);
    if (answer.is_discarded())
        return 0;
    static tidal::TidalAPI api([](TidalResponse*) {}, tidal::TidalSettings{});
    try {
        api.checkError(answer);
    } catch (const nlohmann::json::exception&) {
        // The worker reports these as a contact failure.
    }
    // The readers never fail: whatever the answer holds, a page of records comes out.
    Streaming::Paging<tidal::Track> tracks;
    Streaming::from_json(answer, tracks);
    removeVideos(tracks);
    Streaming::Paging<tidal::Album> albums;
    Streaming::from_json(answer, albums);
    Streaming::Paging<tidal::Artist> artists;
    Streaming::from_json(answer, artists);
    Streaming::Paging<tidal::Playlist> playlists;
    Streaming::from_json(answer, playlists);
    tidal::Track single;
    tidal::from_json(answer, single);
    Streaming::Paging<Streaming::Track> converted;
    tidal::toStreamingPage(tracks, converted);
    return 0;
}
