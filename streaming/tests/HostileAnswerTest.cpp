/*
 * Checks that answers nested too deeply or holding too many values are refused, first by the
 * parser and then by the service code that uses it. Two helpers build the texts as nested or flat
 * arrays sized from the parser's own limits, so the cases move with those limits. The first test
 * probes both sides of each limit; the second passes texts far beyond them to two clients over the
 * loopback server and to one page reader directly.
 */
#include "streaming/api/JsonReaders.h"
#include "streaming/beatport/BeatportRecords.h"
#include "streaming/soundcloud/SoundCloudWebApi.h"
#include "streaming/tests/LoopbackHttpServer.h"
#include "streaming/tidal/TidalAPI.h"

#include <gtest/gtest.h>

namespace {

// nested(2) gives "[[0]]"; the inner text sits in the innermost array.
std::string nested(std::size_t depth, const std::string& inside = "0")
{
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

// flat(3) gives "[0,0,0]"; the first value is always written, so flat(0) equals flat(1).
std::string flat(std::size_t values)
{
    std::string text = "[0";
    for (std::size_t i = 1; i < values; ++i)
        text += ",0";
    return text + "]";
}

} // namespace

// An answer is built only within its bounds of depth and count; brackets and commas inside
// texts are no structure.
TEST(ServiceAnswer, ItsShapeIsBoundedBeforeItIsBuilt)
{
    using Streaming::MaxAnswerDepth;
    using Streaming::MaxAnswerValues;
    // The array counts as a value too: MaxAnswerValues - 1 zeros just fit, one more does not.
    // Likewise an enclosing object uses up a level of depth.
    const struct
    {
        const char* name;
        std::string text;
        bool parsed;
    } cases[] = {
        {"at the depth bound", nested(MaxAnswerDepth), true},
        {"one level deeper", nested(MaxAnswerDepth + 1), false},
        {"deep inside an object", R"({"a":)" + nested(MaxAnswerDepth) + "}", false},
        {"brackets in a text", nested(MaxAnswerDepth - 1, "\"" + std::string(100, '[') + "\""), true},
        {"an escaped quote keeps the text open",
         nested(MaxAnswerDepth - 1,
                R"("\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[")"),
         true},
        {"at the count bound", flat(MaxAnswerValues - 1), true},
        {"over the count bound", flat(MaxAnswerValues), false},
        {"commas in texts", "[\"" + std::string(MaxAnswerValues + 1, ',') + "\"]", true},
        {"not JSON at all", "<html>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With false as second argument a refusal comes back as a discarded value; without it the
        // parser throws. Both forms must agree on each text.
        EXPECT_EQ(!Streaming::parseAnswer(c.text, false).is_discarded(), c.parsed);
        if (c.parsed)
            EXPECT_NO_THROW(Streaming::parseAnswer(c.text));
        else
            EXPECT_THROW(Streaming::parseAnswer(c.text), nlohmann::json::parse_error);
    }
}

// Each service's client fails the request a hostile answer came with, as it fails any answer
// it cannot read.
TEST(ServiceAnswer, EveryClientFailsTheRequestOfAHostileAnswer)
{
    const std::string deep = nested(Streaming::MaxAnswerDepth * 1000);
    const std::string crowded = flat(Streaming::MaxAnswerValues * 2);
    LoopbackHttpServer server;
    // Keeps a proxy set in the environment from taking the requests meant for loopback.
    qputenv("NO_PROXY", "127.0.0.1,localhost");

    for (const std::string* hostile : {&deep, &crowded}) {
        // What the first service's request throws, its worker answers with its failure.
        server.route("/v1/featured", {200, "OK", {}, *hostile});
        tidal::TidalAPI tidal(
            [](TidalResponse*) {},
            tidal::TidalSettings{server.url("/v1/"), server.url("/auth/"), "c", "", "", ""});
        EXPECT_THROW(tidal.getContainerContent(Streaming::APIAction(), 6, std::string()),
                     nlohmann::json::parse_error);

        server.route("/sc/search/tracks", {200, "OK", {}, *hostile});
        SoundCloud::Settings settings;
        settings.partnerBase = server.url("/sc");
        SoundCloud::SoundCloudWebApi soundCloud(std::string(), "anon", settings);
        Streaming::APIAction action;
        action.searchText = QStringLiteral("deep");
        Streaming::RequestError error;
        EXPECT_TRUE(soundCloud.searchTracks(action, error).items.empty());
        // This client does not throw: the failure shows as an empty page together with an error
        // code other than 0.
        EXPECT_NE(error.code, 0);

        // The page reader takes the text itself, so no route is needed.
        Streaming::Paging<Streaming::Track> page;
        EXPECT_EQ(beatport::readTrackPage(*hostile, page), beatport::PageResult::Invalid);
    }
}
