/*
 * Drives the Beatport provider through its public calls against a loopback HTTP server with canned
 * answers, then checks the requests that reached the server and the signals the provider sent. A
 * test sets a route, makes the call, waits with waitUntil for the expected log line or recorded
 * download, and compares the text. The waits are needed because answers arrive on the provider's
 * own threads; what is decided inside the call is checked straight away. Catalogue requests come
 * after a login, whose token they carry. The fixture serves the cases that only need a started
 * provider, while the others build their own to get real downloads, a replaceable client or a
 * hand-moved clock.
 */
#include "streaming/tests/LoopbackHttpServer.h"
#include "streaming/tests/ProviderTestSupport.h"

#include "streaming/beatport/BeatportProvider.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The provider with the base's download step recorded instead of run.
class RecordingBeatport : public BeatportProvider
{
public:
    void startEventDownload(const std::string& location, std::int32_t deck, std::int32_t,
                            const Streaming::Track&, bool play, const std::string& format) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        downloads.push_back(location + " deck " + std::to_string(deck) + (play ? " play " : " cue ") +
                            format);
    }
    // Hands out a copy made under the lock, so a test can poll and index it while a provider
    // thread adds another entry.
    std::vector<std::string> downloadList()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return downloads;
    }

private:
    std::mutex mutex;
    std::vector<std::string> downloads;
};

struct BeatportProviderTest : ::testing::Test
{
    // The log is attached before the provider starts, so that no early signal is missed. The route
    // and the session factory are also in place before start.
    BeatportProviderTest() : log(provider)
    {
        // Each login gets the same token pair from here. Calling route again for this path
        // replaces the answer, which is how the rejected login gets its 401.
        server.route("/v4/auth/o/token/",
                     {200, "OK", {}, R"({"access_token": "tok", "refresh_token": "ref"})"});
        // The base address ends in /v4, so the recorded targets begin with it. The client name and
        // secret given here come back in the body of the login request.
        provider.setSessionFactory(beatport::createSession,
                                   beatport::BeatportSettings{server.url("/v4"), "client", "s3cret", ""});
        provider.start();
    }

    // Logs in with a password that holds a blank and an ampersand, so the posted body shows
    // whether the fields are encoded. ASSERT_TRUE leaves by a plain return, so a helper that uses
    // it has to return void.
    void logIn()
    {
        provider.loginToService("dj", R"({"username": "me", "password": "p w&x"})");
        // The wait is for exactly one success in the log, so the helper is meant for one call per
        // test.
        ASSERT_TRUE(waitUntil([&] { return log.count("loginSucceeded") == 1; }));
    }

    // Members go in reverse order: first the log, then the provider with its threads, and the
    // server last, so a request still running at the end has a server to talk to.
    LoopbackHttpServer server;
    RecordingBeatport provider;
    SignalLog log;
};

} // namespace

// Follows one account through a password login, a second provider that logs in from the kept text,
// and a logout. Both providers use the same server, so the recorded requests add up: one after the
// first login, two after the second.
TEST_F(BeatportProviderTest, APasswordLoginPostsTheGrantAndReportsTheAccount)
{
    logIn();
    const auto requests = server.recorded();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v4/auth/o/token/");
    // The blank of "p w&x" is sent as %20 and the ampersand as %26. A bare ampersand would end the
    // password field after "p w" and begin a new field.
    EXPECT_EQ(requests[0].body,
              "client_id=client&client_secret=s3cret&username=me&password=p%20w%26x&grant_type=password");
    // The account kept is the login's refresh token: the password is never stored.
    EXPECT_EQ(
        log.starting("loginSucceeded")[0],
        R"(loginSucceeded Beatport LINK dj {"provider":"Beatport LINK","refreshToken":"ref","username":"me"})");

    // A later start logs in with what was kept.
    RecordingBeatport next;
    SignalLog nextLog(next);
    next.setSessionFactory(beatport::createSession,
                           beatport::BeatportSettings{server.url("/v4"), "client", "s3cret", ""});
    next.start();
    // Cuts the fixed words off the logged line, which leaves the JSON account text carried by the
    // signal. The prefix has to match the log line exactly, provider name and label included.
    next.loginToService("dj", QString::fromStdString(log.starting("loginSucceeded")[0].substr(
                                  std::string("loginSucceeded Beatport LINK dj ").size())));
    ASSERT_TRUE(waitUntil([&] { return nextLog.count("loginSucceeded") == 1; }));
    ASSERT_EQ(server.recorded().size(), 2u);
    // The kept text has a refresh token and no password, so the grant type changes and neither
    // user name nor password is sent.
    EXPECT_EQ(server.recorded()[1].body,
              "client_id=client&client_secret=s3cret&refresh_token=ref&grant_type=refresh_token");
    EXPECT_EQ(nextLog.starting("loginSucceeded")[0].find("password"), std::string::npos);

    provider.logoutFromService();
    ASSERT_TRUE(waitUntil([&] { return log.count("loggedOut") == 1; }));
    EXPECT_EQ(log.starting("loggedOut")[0], "loggedOut dj");
    EXPECT_TRUE(provider.authorisation().isEmpty());
}

TEST_F(BeatportProviderTest, RejectedAndMalformedCredentialsFailTheLogin)
{
    server.route("/v4/auth/o/token/", {401, "Unauthorized", {}, R"({"error": "invalid_grant"})"});
    provider.loginToService("dj", R"({"username": "me", "password": "wrong"})");
    ASSERT_TRUE(waitUntil([&] { return log.count("loginFailed") == 1; }));
    EXPECT_EQ(log.starting("loginFailed")[0],
              "loginFailed Beatport LINK Invalid username or password. clear");

    // The two calls below are followed by no wait: text that cannot be used is refused inside the
    // call. The count saved here must be the same at the end, which shows that no request went
    // out.
    const std::size_t sent = server.requestCount();
    provider.loginToService("dj", "not json");
    EXPECT_EQ(log.starting("loginFailed").back(), "loginFailed Beatport LINK Bad credentials provided clear");
    // "[1]" is valid JSON but no object, so this login fails too. With silent login on, the
    // failure is not signalled and the count stays at two.
    provider.setSilentLogin(true);
    provider.loginToService("dj", "[1]");
    EXPECT_EQ(log.count("loginFailed"), 2u);
    EXPECT_EQ(server.requestCount(), sent);
}

// Tries three answers on one logged-in provider: a location, a conflict, and a path without a
// route. Only the first may start a download, so the list still has one entry at the end.
TEST_F(BeatportProviderTest, AFetchedTrackStartsItsDownloadOrReportsTheAccountInUse)
{
    logIn();
    // The format is taken from the end of the quality name: "x.aac" here is recorded as "aac".
    server.route("/v4/catalog/tracks/5/stream/",
                 {200, "OK", {}, R"({"location": "https://cdn.invalid/5", "stream_quality": "x.aac"})"});
    Streaming::Track track;
    track.id = "5";
    provider.requestTrack(track, 0, 2, true);
    ASSERT_TRUE(waitUntil([&] { return provider.downloadList().size() == 1; }));
    EXPECT_EQ(provider.downloadList()[0], "https://cdn.invalid/5 deck 2 play aac");
    const auto requests = server.recorded();
    EXPECT_EQ(requests.back().headers.at("Authorization"), "Bearer tok");

    server.route("/v4/catalog/tracks/6/stream/", {409, "Conflict", {}, "{}"});
    track.id = "6";
    provider.requestTrack(track, 0, 1, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("showAccountInUse") == 1; }));
    EXPECT_EQ(log.starting("showAccountInUse")[0], "showAccountInUse Another device is playing stop");

    // Track 404 has no route, so the server's answer for an unknown path has to end as an unknown
    // track, reported for deck 1.
    track.id = "404";
    provider.requestTrack(track, 0, 1, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("showTrackNotAvailable") == 1; }));
    EXPECT_EQ(log.starting("showTrackNotAvailable")[0], "showTrackNotAvailable 1 Unknown track next");
    EXPECT_EQ(provider.downloadList().size(), 1u);
}

// The service's error document in place of the audio is no track: it is deleted and the track
// reported missing; real audio completes as usual.
TEST(BeatportDownloadTest, AnErrorDocumentDownloadedInPlaceOfTheTrackIsNoTrack)
{
    // A proxy named in the environment must not get between the provider and the loopback server,
    // so this is set before the first request.
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    LoopbackHttpServer server;
    server.route("/v4/auth/o/token/", {200, "OK", {}, R"({"access_token": "tok", "refresh_token": "ref"})"});
    // Both stream answers point back to this server, so the provider's real download step runs.
    // The tracks differ only in what is served under /cdn/.
    for (const char* id : {"5", "6"})
        server.route(std::string("/v4/catalog/tracks/") + id + "/stream/",
                     {200,
                      "OK",
                      {},
                      R"({"location": ")" + server.url(std::string("/cdn/") + id) +
                          R"(", "stream_quality": ".aac"})"});
    // The status is 200, so only the body shows that this is an error and not audio.
    server.route("/cdn/5", {200, "OK", {}, R"(<?xml version="1.0"?><Error>AccessDenied</Error>)"});
    server.route("/cdn/6", {200, "OK", {}, std::string(4000, 'a')});
    BeatportProvider provider;
    provider.setSessionFactory(beatport::createSession,
                               beatport::BeatportSettings{server.url("/v4"), "client", "s3cret", ""});
    provider.start();
    // The provider reports from its worker and download threads.
    SignalLog log(provider);
    provider.login(QStringLiteral("me"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return log.count("loginSucceeded") == 1; }));

    Streaming::Track track;
    track.id = "5";
    provider.requestTrack(track, 0, 1, true);
    ASSERT_TRUE(waitUntil([&] { return log.count("showTrackNotAvailable") == 1; }));
    EXPECT_EQ(log.starting("showTrackNotAvailable")[0],
              "showTrackNotAvailable 1 This track is missing from the server next");
    // The folder is read as soon as the signal is logged, so the file must be deleted before the
    // track is reported missing.
    EXPECT_TRUE(QDir(QString::fromStdString(provider.downloadsFolder())).entryList(QDir::Files).isEmpty());

    track.id = "6";
    provider.requestTrack(track, 0, 1, true);
    ASSERT_TRUE(waitUntil([&] { return log.count("downloadCompleted") == 1; }));
    // What follows the deck number in the line is the path of the finished file. Its size must
    // equal the 4000 bytes served.
    const std::string completed = log.starting("downloadCompleted 1 ")[0];
    EXPECT_EQ(
        QFile(QString::fromStdString(completed.substr(std::string("downloadCompleted 1 ").size()))).size(),
        4000);
    EXPECT_EQ(log.count("showTrackNotAvailable"), 1u);
}

TEST_F(BeatportProviderTest, SearchesAnswerThroughTheirResultSignals)
{
    logIn();
    // The route names the path alone, yet it answers the request with its query string.
    server.route("/v4/catalog/search", {200, "OK", {}, R"({"artists": [{"id": 1, "name": "A"}]})"});
    Streaming::APIAction empty;
    // A search without text is settled inside the call: it counts as handled and clears the
    // results, so no wait is needed.
    empty.kind = 2;
    provider.performAction(empty);
    EXPECT_EQ(log.count("actionHandled"), 1u);
    EXPECT_EQ(log.count("clearAllSearchResults"), 1u);

    Streaming::APIAction search;
    search.kind = 2;
    search.searchText = "deep";
    // Category 1 is sent as type=artists. The action's limit keeps its default of 100, while the
    // request asks for 20 per page.
    search.searchCategory = 1;
    provider.performAction(search);
    ASSERT_TRUE(waitUntil([&] { return log.count("artistSearchResult") == 1; }));
    EXPECT_EQ(log.starting("artistSearchResult")[0], "artistSearchResult 1");
    EXPECT_EQ(server.recorded().back().target, "/v4/catalog/search?q=deep&type=artists&per_page=20&page=1");

    Streaming::APIAction browse;
    browse.kind = 1;
    browse.containerKind = 0;
    browse.itemId = "nothing";
    provider.performAction(browse);
    EXPECT_EQ(log.starting("actionCancelled").back(), "actionCancelled nothing");
}

// The provider whose service client the test may make again, as a new session start does.
class RenewableBeatport : public BeatportProvider
{
public:
    // Makes a new client whose finished events go to this provider's handleEvent. The callback
    // holds a bare this, so the client must not outlive the provider.
    void renewClient()
    {
        createServiceClient([this](const StreamingEventPtr& event) { handleEvent(event); });
    }
    // A weak pointer keeps no client alive, so expired() tells whether the provider has let go of
    // it.
    std::weak_ptr<IStreamingProvider> client() const { return serviceClient(); }
};

TEST(BeatportServiceClientTest, AMadeAgainClientIsTheOnlyOneAndAnswersOptionsAndRootCategories)
{
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    qApp->setProperty("Version", QStringLiteral("1.5.1"));
    qApp->setProperty("RepositoryVersion", QStringLiteral("abc123"));
    LoopbackHttpServer server;
    server.route("/v4/auth/o/token/", {200, "OK", {}, R"({"access_token": "tok", "refresh_token": "ref"})"});
    // Declared ahead of the provider because its factory uses both: locals go in reverse order, so
    // these outlast the provider's threads.
    std::mutex mutex;
    std::vector<beatport::SessionConfig> sessions;
    RenewableBeatport provider;
    provider.setSessionFactory(
        [&](const beatport::SessionConfig& config) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                sessions.push_back(config);
            }
            return beatport::createSession(config);
        },
        beatport::BeatportSettings{server.url("/v4"), "client", "s3cret", ""});

    // Asked before the service has a client, the provider answers nothing instead of crashing.
    EXPECT_TRUE(provider.getConfigurationOptions().isEmpty());
    EXPECT_TRUE(provider.getRootCategories().empty());

    provider.start();
    const std::weak_ptr<IStreamingProvider> first = provider.client();
    provider.renewClient();
    EXPECT_TRUE(first.expired());
    const std::weak_ptr<IStreamingProvider> second = provider.client();
    ASSERT_FALSE(second.expired());

    EXPECT_TRUE(provider.getConfigurationOptions().contains(QStringLiteral("High (256kb/s AAC)")));
    std::vector<std::string> roots;
    for (const Streaming::Category& category : provider.getRootCategories())
        roots.push_back(category.name);
    EXPECT_EQ(roots, (std::vector<std::string>{"Top 100 Tracks", "Latest Tracks", "Curated Playlists",
                                               "My Playlists", "My Downloads"}));

    // The new client serves the provider: a login goes through it and names the player.
    SignalLog log(provider);
    provider.login(QStringLiteral("me"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return log.count("loginSucceeded") == 1; }));
    std::lock_guard<std::mutex> lock(mutex);
    // Two clients were made but the factory ran once, so making a client does not by itself open a
    // session.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].options.at("client_version"), "MarlowDJ  1.5.1.abc123");
    EXPECT_EQ(sessions[0].dataFolder, provider.cacheFolder() + "/data");
    EXPECT_FALSE(second.expired());
}

TEST_F(BeatportProviderTest, ANewSearchWithdrawsTheOneStillRunningAndOnlyItsOwnResultsShow)
{
    logIn();
    // The body is held back until release is called, so the first search is certain to be running
    // when the second is typed.
    auto holdSearches = LoopbackHttpServer::Route{200, "OK", {}, R"({"artists": [{"id": 1, "name": "A"}]})"};
    holdSearches.holdBody = true;
    server.route("/v4/catalog/search", holdSearches);
    // Counts the requests for one search text. The closing ampersand matters: "q=a&" is not found
    // in "q=ab&", so the two searches stay apart.
    auto searchesSent = [&](const std::string& text) {
        std::size_t found = 0;
        for (const auto& request : server.recorded())
            found += request.target.find("q=" + text + "&") != std::string::npos;
        return found;
    };
    Streaming::APIAction typed;
    typed.kind = 2;
    typed.searchCategory = 1;
    typed.searchText = "a";
    provider.performAction(typed);
    ASSERT_TRUE(waitUntil([&] { return searchesSent("a") == 1; }));

    typed.searchText = "ab";
    provider.performAction(typed);
    EXPECT_EQ(log.starting("actionCancelled"), std::vector<std::string>{"actionCancelled a"});
    // The service answers one request at a time: the new search waits for the old answer.
    server.release();
    ASSERT_TRUE(waitUntil([&] { return log.count("artistSearchResult") == 1; }));
    EXPECT_EQ(searchesSent("ab"), 1u);
    // Absence cannot be waited for, so a short pause and a pass of the event loop give a wrong
    // late result the chance to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("artistSearchResult"), 1u) << "the withdrawn search showed results";
    for (const std::string& line : log.starting("actionCancelled"))
        EXPECT_EQ(line, "actionCancelled a");
}

TEST(BeatportLoginTest, AFailingServiceTimesTheLoginOutAndKeepsTheStoredCredentials)
{
    LoopbackHttpServer server;
    server.route("/v4/auth/o/token/", {503, "Service Unavailable", {}, "busy"});
    RecordingBeatport provider;
    provider.setSessionFactory(beatport::createSession,
                               beatport::BeatportSettings{server.url("/v4"), "c", "s", ""});
    FakeClock time;
    provider.setClock(time.clock());
    SignalLog log(provider);
    provider.start();
    provider.loginToService("dj", R"({"username": "me", "password": "pw"})");
    // Each round waits for the next request, sees that no failure is reported yet, and moves the
    // clock on by 10000 ms. The login fails only after the third round, at 30 seconds on the fake
    // clock. The log line ends in "keep", where a refused password ends in "clear".
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == attempt; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(log.count("loginFailed"), 0u);
        time.advance(std::chrono::milliseconds(10000));
    }
    ASSERT_TRUE(waitUntil([&] { return log.count("loginFailed") == 1; }));
    EXPECT_EQ(log.starting("loginFailed")[0], "loginFailed Beatport LINK Operation timed out keep");
}
