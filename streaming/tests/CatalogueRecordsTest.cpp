/*
 * Checks the records that catalogue requests and answers are made of, and the readers that fill
 * them from JSON. The record tests fix the defaults, the identifiers and the action markers, which
 * must stay distinct across threads and survive being carried in a QVariant through a queued call.
 * The reader tests put a known value in the target first, because a reader changes its target in
 * place and an unsuitable value shows only as a target left alone.
 */
#include "streaming/api/CatalogueRecords.h"
#include "streaming/api/JsonReaders.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

using nlohmann::json;
using Streaming::getJsonValue;

namespace {

struct Block
{
    std::int32_t id = 0;
    std::string name;
};

// The JSON library finds this function by argument-dependent lookup, so it has to stay in the
// namespace of Block. A value without these names leaves the defaults in place.
void from_json(const json& value, Block& block)
{
    getJsonValue(value, "id", block.id);
    getJsonValue(value, "name", block.name);
}

} // namespace

TEST(CatalogueRecords, NewTrackHasItsDefaults)
{
    const Streaming::Track track;
    // Tempo and key number start at -1, which no real value uses, whereas the duration starts at
    // 0.
    EXPECT_EQ(track.bpm, -1);
    EXPECT_EQ(track.key.camelotNumber, -1);
    EXPECT_FALSE(track.key.valid);
    EXPECT_EQ(track.duration, 0);
    EXPECT_FALSE(track.streamable);
    EXPECT_TRUE(track.title.empty());
    EXPECT_TRUE(track.album.images.empty());
    EXPECT_FALSE(track.release.present);
    EXPECT_EQ(Streaming::APIAction().limit, 100u);
}

TEST(CatalogueRecords, CategoriesGetFreshVersion4Identifiers)
{
    // The 4 that opens the third group is the version, and the 8, 9, a or b that opens the fourth
    // is the variant.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The identifier is made outside the lock so that the four threads really overlap
                // there; only the insert is serialised. A set drops duplicates, so one repeated
                // identifier would leave fewer than 4 x 200 = 800 entries.
                const std::string id = Streaming::Category().id;
                std::lock_guard<std::mutex> lock(mutex);
                seen.insert(id);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(seen.size(), 800u);
    for (const std::string& id : seen)
        ASSERT_TRUE(std::regex_match(id, form)) << id;
    // The first number fills the first three groups and the second the last two, highest digits
    // first.
    EXPECT_EQ(Streaming::uuidToString({0x0123456789ab4def, 0x8123456789abcdef}),
              "01234567-89ab-4def-8123-456789abcdef");
}

// Lists match answers and cancellations to their requests by the marker, so every new action
// needs its own, from whichever thread, and copies (queued signals, stored last actions) keep it.
TEST(CatalogueRecords, EveryNewActionDrawsTheNextMarkerAndCopiesKeepIt)
{
    Streaming::APIQuery query;
    query.kind = Streaming::ActionBrowse;
    query.itemId = "playlist-7";
    const Streaming::APIAction first(query);
    const Streaming::APIAction second(query);
    // The step of exactly one holds only while no other thread makes actions, so it is checked
    // before the threads below start.
    EXPECT_EQ(second.marker(), first.marker() + 1);
    EXPECT_FALSE(first.followUp);
    EXPECT_TRUE(first.wanted);
    EXPECT_EQ(first.second.itemId, "playlist-7");
    EXPECT_EQ(first.first().itemId, first.itemId);
    // An action made without a query draws no marker and stays at -1.
    EXPECT_EQ(Streaming::APIAction().marker(), -1);

    std::set<std::int32_t> markers;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                const std::int32_t marker = Streaming::APIAction(query).marker();
                std::lock_guard<std::mutex> lock(mutex);
                markers.insert(marker);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(markers.size(), 400u);

    Streaming::Paging<Streaming::Track> page;
    page.action = Streaming::APIAction(query);
    page.action.total = 1234;
    page.action.limit = 50;
    page.action.offset = 100;
    page.action.followUp = true;
    page.action.second.searchText = "again";
    registerStreamingMetaTypes();
    Streaming::Paging<Streaming::Track> received;
    QObject receiver;
    const QVariant carried = QVariant::fromValue(page);
    // Changed after the variant was filled: the receiver must still see 1234, which proves that
    // the variant has its own copy.
    page.action.total = 0;
    // The call runs only in processEvents below, so the variant is captured by value.
    QMetaObject::invokeMethod(
        &receiver, [&, carried] { received = carried.value<Streaming::Paging<Streaming::Track>>(); },
        Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.action.total, 1234);
    EXPECT_EQ(received.action.limit, 50u);
    EXPECT_EQ(received.action.offset, 100u);
    EXPECT_EQ(received.action.marker(), page.action.marker());
    EXPECT_EQ(page.action.total, 0);
    EXPECT_TRUE(received.action.followUp);
    EXPECT_EQ(received.action.second.searchText, "again");
}

TEST(JsonReaders, ValuesConvertOnlyAsTheTableAllows)
{
    const json answer = json::parse(R"({"duration": 215000, "float": 2.9, "negative": -2.9, "yes": true,
        "quoted": "215000", "null": null, "empty": "", "one": 1, "big": 4000000000, "huge": 1e30,
        "minus": -5})");
    struct IntCase
    {
        const char* key;
        std::int32_t expected;
    };
    // Each target starts at 7, so an expected 7 means it was left alone. Fractions are cut towards
    // zero, 4000000000 wraps to 4000000000 - 4294967296 = -294967296, and the floating 1e30 stops
    // at the largest value.
    for (const IntCase& c : {IntCase{"duration", 215000},
                             {"float", 2},
                             {"negative", -2},
                             {"yes", 1},
                             {"quoted", 7},
                             {"null", 7},
                             {"absent", 7},
                             {"big", -294967296},
                             {"huge", 2147483647}}) {
        std::int32_t target = 7;
        getJsonValue(answer, c.key, target);
        EXPECT_EQ(target, c.expected) << c.key;
    }
    std::uint32_t unsignedTarget = 7;
    // The whole number -5 wraps to 4294967296 - 5, while the fractional -2.9 becomes 0.
    getJsonValue(answer, "minus", unsignedTarget);
    EXPECT_EQ(unsignedTarget, 4294967291u);
    getJsonValue(answer, "negative", unsignedTarget);
    EXPECT_EQ(unsignedTarget, 0u);

    bool flag = false;
    // The number 1 is not taken for true: only a JSON boolean changes the flag.
    getJsonValue(answer, "one", flag);
    EXPECT_FALSE(flag);
    getJsonValue(answer, "yes", flag);
    EXPECT_TRUE(flag);

    std::string text = "kept";
    getJsonValue(answer, "duration", text);
    EXPECT_EQ(text, "kept");
    getJsonValue(answer, "null", text);
    EXPECT_EQ(text, "kept");
    getJsonValue(answer, "empty", text);
    EXPECT_EQ(text, "");

    float number = 0;
    getJsonValue(answer, "float", number);
    EXPECT_FLOAT_EQ(number, 2.9f);

    std::int32_t untouched = 3;
    // Neither an array nor a bare string has named members, so both calls must leave the target
    // alone.
    getJsonValue(json::array({1, 2}), "0", untouched);
    getJsonValue(json("text"), "duration", untouched);
    EXPECT_EQ(untouched, 3);
}

TEST(JsonReaders, ListsAreReplacedOnlyByArrays)
{
    // Starting with two entries shows the difference between a list that was kept and one that was
    // replaced.
    std::vector<Block> blocks(2);
    const json answer =
        json::parse(R"({"object": {"id": 1}, "empty": [], "mixed": [null, {"id": 5, "name": "x"}, 3]})");
    getJsonValue(answer, "object", blocks);
    EXPECT_EQ(blocks.size(), 2u);
    // Each array element gives one entry, so positions match the array: null and 3 become default
    // blocks around the real one.
    getJsonValue(answer, "mixed", blocks);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].id, 0);
    EXPECT_EQ(blocks[1].id, 5);
    EXPECT_EQ(blocks[1].name, "x");
    EXPECT_EQ(blocks[2].id, 0);
    getJsonValue(answer, "empty", blocks);
    EXPECT_TRUE(blocks.empty());
}
