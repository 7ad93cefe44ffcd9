// A streaming service's answer as the web sends it: parsed, checked for the service's error
// fields and read field by field, as the Tidal worker and the catalogue readers do.

#include "core/tests/fuzz/FuzzSupport.h"

#include "streaming/api/CatalogueRecords.h"
#include "streaming/api/JsonReaders.h"
#include "streaming/tidal/TidalAPI.h"

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(R"({"status": 401, "subStatus": 6001, "userMessage": "session gone"})");
    seeds.add(R"({"status": 404.5, "subStatus": "x"})");
    seeds.add(R"({"items": [null, {"id": 4000000000, "title": "t", "duration": 2.9e40, "streamReady": 1}]})");
    seeds.add(R"({"status": "ok"})");
}

struct Item
{
    std::int32_t id = 0;
    std::string title;
    std::int32_t duration = 0;
    std::uint32_t number = 0;
    float gain = 0;
    bool streamable = false;
};

void from_json(const nlohmann::json& value, Item& item)
{
    Streaming::getJsonValue(value, "id", item.id);
    Streaming::getJsonValue(value, "title", item.title);
    Streaming::getJsonValue(value, "duration", item.duration);
    Streaming::getJsonValue(value, "trackNumber", item.number);
    Streaming::getJsonValue(value, "replayGain", item.gain);
    Streaming::getJsonValue(value, "streamReady", item.streamable);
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
    const nlohmann::json answer = nlohmann::json::parse(
        reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (answer.is_discarded())
        return 0;
    static tidal::TidalAPI api([](TidalResponse*) {}, tidal::TidalSettings{});
    try {
        api.checkError(answer);
    } catch (const nlohmann::json::exception&) {
        // The worker reports these as a contact failure.
    }
    std::vector<Item> items;
    Streaming::getJsonValue(answer, "items", items);
    Item single;
    from_json(answer, single);
    return 0;
}
