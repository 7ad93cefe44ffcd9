/*
 * Tests the response cache on its own and through the Beatport requests that use it. CacheFixture
 * points TMPDIR at a fresh directory and resets the cache, so that reads and writes land in files
 * a test can inspect, damage or count. FakeSession takes the place of the SDK and records what is
 * sent, which shows whether an answer came from the cache or from a request.
 */
#include "streaming/http/ResponseCache.h"
#include "streaming/api/APIAction.h"
#include "streaming/beatport/BeatportRequest.h"
#include "streaming/http/HTTPRequest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

// The SDK session's stand-in: answers every request at once, from a fixed body, and counts.
struct FakeSession : beatport::ISdkSession
{
    std::vector<beatport::SdkRequest> sent;
    // Zero counts as success; the failure test sets 7 and leaves the body filled.
    std::int32_t status = 0;
    std::string body = "{\"results\":[]}";
    bool answer = true;

    // Completes before it returns, so a caller has its answer before it knows the request's
    // number. That number is the count so far, 1 for the first. With answer false the request is
    // recorded but never completed.
    std::int32_t sendRequest(const beatport::SdkRequest& request, Completion completion) override
    {
        sent.push_back(request);
        if (answer)
            completion(status, &body);
        return std::int32_t(sent.size());
    }
};

// Each test gets a temporary directory of its own and a cache prepared afresh in it.
struct CacheFixture : ::testing::Test
{
    QTemporaryDir temporary;
    QByteArray savedTmpdir = qgetenv("TMPDIR");

    void SetUp() override
    {
        // The variable must change before the reset, so that the cache's next use finds the new
        // directory.
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
        Streaming::resetCacheForNextUse();
    }
    void TearDown() override
    {
        // Resets again, so that the next user of the cache does not go on with this test's
        // directory.
        Streaming::resetCacheForNextUse();
        // A null value means the variable was not set at all, which differs from set but empty, so
        // it is removed again.
        if (savedTmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmpdir);
    }
    // Must match the path the cache builds below TMPDIR, since tests place files here by hand.
    std::string cacheDir() const { return temporary.filePath("HalcyonOS/HTTPCache").toStdString(); }
};

} // namespace

TEST(ResponseCache, KeyDescribesTheChosenParts)
{
    using namespace Streaming;
    // The expected keys are fixed texts, so a change in how the parts are joined or hashed fails
    // here. Choosing no parts gives an empty key.
    EXPECT_EQ(cacheKey(CacheKeyUrl, "GET", "http://x/a", {{"q", "1"}}, {}, "b"),
              "72c08187267d659dc310d1fa32d2ec4bc56b3cc1");
    EXPECT_EQ(cacheKey(CacheKeyAll, "GET", "/v4/catalog/genres", {{"per_page", "25"}, {"page", "1"}}, {}, ""),
              "2c3e8964e56dfe82478179bc3b8382a5e4ba4e18");
    EXPECT_EQ(cacheKey(0, "GET", "/a", {}, {}, ""), "");
}

TEST_F(CacheFixture, FirstUseWipesTheDirectoryAndUnreadableFilesMiss)
{
    QDir().mkpath(QString::fromStdString(cacheDir()));
    // Written before the cache is first used; that first use, the cacheWrite below, is what
    // removes it.
    std::ofstream(cacheDir() + "/stale.cache") << "from the last run";
    Streaming::cacheWrite("fresh", "body");
    EXPECT_FALSE(std::ifstream(cacheDir() + "/stale.cache").good());
    EXPECT_EQ(Streaming::cacheRead("fresh"), "body");
    EXPECT_EQ(Streaming::cacheRead("absent"), "");
    // A directory under a cache file's name cannot be read as a file, whatever rights the test
    // runs with.
    QDir().mkpath(QString::fromStdString(cacheDir() + "/unreadable.cache"));
    EXPECT_EQ(Streaming::cacheRead("unreadable"), "");
}

// A cache file larger than any answer the service may send is no answer: it is not read.
TEST_F(CacheFixture, AFileLargerThanAnyAnswerIsAMiss)
{
    // The limit is inclusive: exactly MaxResponseBytes is read back whole, one byte more is a
    // miss.
    Streaming::cacheWrite("largest", std::string(Streaming::MaxResponseBytes, 'x'));
    EXPECT_EQ(Streaming::cacheRead("largest").size(), Streaming::MaxResponseBytes);
    Streaming::cacheWrite("grown", "{}");
    // Grows the file without the cache's knowledge, so the check has to happen on reading.
    std::filesystem::resize_file(cacheDir() + "/grown.cache", Streaming::MaxResponseBytes + 1);
    EXPECT_EQ(Streaming::cacheRead("grown").size(), 0u);
    Streaming::cacheWrite("written too large", std::string(Streaming::MaxResponseBytes + 1, 'x'));
    EXPECT_EQ(Streaming::cacheRead("written too large").size(), 0u);
}

TEST_F(CacheFixture, RepeatedGetIsAnsweredFromTheCache)
{
    FakeSession session;
    Streaming::APIAction action;
    // Page numbers start at 1: offset 50 with limit 25 gives 50 / 25 + 1 = page 3.
    action.limit = 25;
    action.offset = 50;
    action.useCache = true;
    EXPECT_EQ(beatport::beatportGet(session, "/catalog/genres", action, {{"b", "2"}, {"a", "1"}}),
              session.body);
    ASSERT_EQ(session.sent.size(), 1u);
    // A miss clears the flag; paging comes first, then the query in key order.
    EXPECT_FALSE(action.useCache);
    const std::vector<std::pair<std::string, std::string>> query{
        {"per_page", "25"}, {"page", "3"}, {"a", "1"}, {"b", "2"}};
    EXPECT_EQ(session.sent[0].query, query);

    // Asks the same again. The count stays at 1 and the flag stays set, which is how a caller can
    // tell a hit from a miss.
    action.useCache = true;
    EXPECT_EQ(beatport::beatportGet(session, "/catalog/genres", action, {{"b", "2"}, {"a", "1"}}),
              session.body);
    EXPECT_EQ(session.sent.size(), 1u);
    EXPECT_TRUE(action.useCache);

    // Searches are always sent, and cached all the same.
    action.searchText = QStringLiteral("house");
    beatport::beatportSearch(session, "tracks", action);
    beatport::beatportSearch(session, "tracks", action);
    // One request for the genres and two for the searches. The files number only two, since both
    // searches write the same entry.
    EXPECT_EQ(session.sent.size(), 3u);
    EXPECT_EQ(QDir(QString::fromStdString(cacheDir())).entryList(QDir::Files).size(), 2);
}

TEST_F(CacheFixture, FailedOrUnansweredRequestsGiveNothingAndCacheNothing)
{
    FakeSession session;
    session.status = 7;
    bool useCache = true;
    beatport::SdkRequest request;
    request.path = "/catalog/tracks/1";
    EXPECT_EQ(beatport::beatportSend(session, request, useCache), "");
    EXPECT_TRUE(QDir(QString::fromStdString(cacheDir())).entryList(QDir::Files).isEmpty());

    // An SDK that never completes must not hold the worker for good.
    session.answer = false;
    // Gives up after 20 ms instead of the default wait and returns an empty answer, as for a
    // failure.
    EXPECT_EQ(beatport::beatportSend(session, request, useCache, std::chrono::milliseconds(20)), "");
}
