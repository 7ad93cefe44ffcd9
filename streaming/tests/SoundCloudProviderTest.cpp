/*
 * Tests the SoundCloud provider, its pairing worker and its search thread against a fake service
 * on a loopback server. The fixture writes the settings and the default routes, and a test that
 * needs other answers replaces routes before it drives the object. Results are checked from two
 * sides, the signals emitted and the requests the server recorded. Pairing runs on a fake clock,
 * so its waits take no real time. Much of the work happens on other threads, so tests wait for a
 * signal or a request before they compare counts.
 */
#include "streaming/soundcloud/SoundCloudProvider.h"
#include "core/tests/SignalSpy.h"
#include "streaming/soundcloud/SoundCloudThread.h"
#include "streaming/soundcloud/StreamingSearchThread.h"
#include "streaming/tests/ProviderFixture.h"
#include "streaming/tests/ProviderTestSupport.h"
#include "streaming/tests/SoundCloudFake.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;
using Route = LoopbackHttpServer::Route;

// Lines recorded on whichever thread emitted them.
struct Events
{
    // Signal handlers call this on a worker's thread while the test thread polls has(), so the
    // vector is touched under the lock.
    void add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    // Hands out a copy, so the caller can walk or sort the lines after the lock is gone, while a
    // worker may still be adding more.
    std::vector<std::string> all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    // Searches the copy from all() and takes no lock itself: std::mutex is not recursive, so
    // holding it across that call would deadlock. The match is on the start of a line, so "token"
    // finds "token SoundCloud {...}".
    bool has(const std::string& prefix) const
    {
        for (const std::string& line : all())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// A pairing's seconds pass only when it sleeps.
struct FakeTime
{
    // Atomic because the worker's thread advances it inside its sleep while the test thread may
    // read or reset the counters.
    std::atomic<std::int64_t> ms{0};
    std::atomic<int> sleeps{0};
    // Runs on the sleeping thread with the number of the sleep just made. It has no lock, so
    // change it only while no pairing is under way.
    std::function<void(int)> onSleep;
    const std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();

    // The returned functions hold a pointer to this object, so it must outlive the worker that
    // uses them. The tests declare it before the worker, which is therefore destroyed first. The
    // default list begins with an all-zero address to show that the device id passes over it.
    SoundCloudThread::Platform platform(std::vector<std::string> addresses = {"00:00:00:00:00:00",
                                                                              "aa:bb:cc:dd:ee:ff"})
    {
        SoundCloudThread::Platform made;
        made.now = [this] { return base + std::chrono::milliseconds(ms.load()); };
        // Returns at once and moves the clock instead: a sleep of one second adds 1000 to ms, and
        // now() then reads one second later. The clock moves before the hook runs, so the hook
        // sees the time after the sleep.
        made.sleep = [this](std::chrono::milliseconds duration) {
            ms += duration.count();
            const int count = ++sleeps;
            if (onSleep)
                onSleep(count);
        };
        made.hardwareAddresses = [addresses] { return addresses; };
        return made;
    }
};

// Turns the four pairing signals into lines of text. The direct connections run the lambdas on the
// emitting thread, so lines arrive in the order of emission and without an event loop in the test.
// The lambdas keep a reference to events, which must outlive the worker.
void record(SoundCloudThread& worker, Events& events)
{
    const auto direct = Qt::DirectConnection;
    QObject::connect(
        &worker, &SoundCloudThread::pairingCode, &worker,
        [&](const QString& c) { events.add("code " + c.toStdString()); }, direct);
    QObject::connect(
        &worker, &SoundCloudThread::pairingCountdown, &worker,
        [&](int left) { events.add("countdown " + std::to_string(left)); }, direct);
    QObject::connect(
        &worker, &SoundCloudThread::pairingError, &worker,
        [&](const QString& m) { events.add("error " + m.toStdString()); }, direct);
    QObject::connect(
        &worker, &SoundCloudThread::pairingToken, &worker,
        [&](const QString& n, const QString& t) {
            events.add("token " + n.toStdString() + " " + t.toStdString());
        },
        direct);
}

// Gives each test the fake service with the streaming tier granted, and helpers that read the
// server's request log. The log grows through the whole test, so a check on one part of it
// compares against a count taken before.
class SoundCloudTest : public ProviderFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the two calls below use the server it provides.
        ProviderFixture::SetUp();
        soundcloudfake::pointSettingsAt(server);
        soundcloudfake::routeService(server);
    }

    // Requests in recorded order as method and path, with the query cut off. Without a question
    // mark find() gives npos, and substr() then keeps the whole target.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> asked;
        for (const auto& request : server.recorded())
            asked.push_back(request.method + " " + request.target.substr(0, request.target.find('?')));
        return asked;
    }

    // Compares whole strings, so "POST /sc/pairing/codes" does not count the polls of
    // /sc/pairing/codes/SC-4711.
    std::size_t count(const std::string& methodAndPath) const
    {
        const auto asked = paths();
        return std::size_t(std::count(asked.begin(), asked.end(), methodAndPath));
    }

    // Matches the start of the target, query included, and keeps the last hit. A path ending in a
    // question mark, such as "/sc/pairing/codes?", therefore leaves out longer paths below it.
    // With no hit the target stays empty, which callers can test for.
    LoopbackHttpServer::Recorded lastTo(const std::string& path) const
    {
        LoopbackHttpServer::Recorded found;
        for (const auto& request : server.recorded())
            if (request.target.rfind(path, 0) == 0)
                found = request;
        return found;
    }

    static Route answer(const std::string& body) { return Route{200, "OK", {}, body}; }

    // The same track the fake service describes, but with no url: a test that downloads it sets
    // the media address first.
    static Streaming::Track track7()
    {
        Streaming::Track track;
        track.id = "7";
        track.title = "Night Drive";
        track.duration = 180000;
        return track;
    }
};

// Runs one pairing per table row, each with a new worker and clock, and compares the last line it
// emits and the number of codes it asked for. The second row expects two code requests from a
// single listed answer, so it relies on the server repeating the last answer of a sequence.
TEST_F(SoundCloudTest, PairingFollowsTheServiceThroughItsAnswers)
{
    const std::string A = SoundCloud::UnableToConnectText;
    const std::string B = SoundCloud::GoRequiredText;
    const std::string token = R"(token SoundCloud {"access_token":"T-paired","provider":"SoundCloud"})";
    struct Case
    {
        const char* name;
        std::vector<std::string> codes;
        std::vector<std::string> polls;
        bool goTier;
        std::string last;
        std::size_t codeRequests;
    } cases[] = {
        {"created twice, then confirmed",
         {R"({"code":"SC-4711","poll_token":"pt/1","poll_interval_seconds":"1"})"},
         {R"({"status":"created"})", R"({"status":"created"})", R"({"status":"confirmed"})"},
         true,
         token,
         1},
        {"expired gives a new code",
         {R"({"code":"SC-4711","poll_token":"pt/1","poll_interval_seconds":"0"})"},
         {R"({"status":"expired"})", R"({"status":"confirmed"})"},
         true,
         token,
         2},
        {"missing keys use up the retries",
         {R"({"code":"SC-4711","poll_token":null})"},
         {R"({"status":"created"})"},
         true,
         "error " + A,
         1},
        {"the account lacks the tier",
         {R"({"code":"SC-4711","poll_token":"pt/1","poll_interval_seconds":"0"})"},
         {R"({"status":"confirmed"})"},
         false,
         "error " + B,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the tier for this row and has to come before the sequences below, since it also
        // writes both pairing routes with its defaults.
        soundcloudfake::routeService(server, c.goTier);
        std::vector<Route> codes, polls;
        for (const auto& each : c.codes)
            codes.push_back(answer(each));
        for (const auto& each : c.polls)
            polls.push_back(answer(each));
        server.routeSequence("/sc/pairing/codes", codes);
        server.routeSequence("/sc/pairing/codes/SC-4711", polls);
        // The server's log still holds the earlier rows, so the row's own requests are the
        // difference from this count.
        const std::size_t before = count("POST /sc/pairing/codes");
        // The clock and the events come before the worker, so they are still alive while the
        // worker is destroyed.
        FakeTime time;
        Events events;
        SoundCloudThread worker("qm25", time.platform());
        record(worker, events);
        worker.setAccessToken(std::string());
        worker.start();
        worker.requestPairing();
        // Waits for either ending, so a pairing that ends the wrong way shows up in the comparison
        // below instead of as a timeout.
        ASSERT_TRUE(waitUntil([&] { return events.has("token") || events.has("error"); }));
        const auto lines = events.all();
        EXPECT_EQ(lines.back(), c.last);
        EXPECT_EQ(count("POST /sc/pairing/codes") - before, c.codeRequests);
        // The rows that end in a token also fix the beginning: the code is announced first, then
        // the full 300 seconds.
        if (c.last == token) {
            EXPECT_EQ(lines[0], "code SC-4711");
            EXPECT_EQ(lines[1], "countdown 300");
        }
    }

    // The request log of the first case's kind: the device, the escaped poll token, the sign-in.
    const auto code = lastTo("/sc/pairing/codes?");
    EXPECT_EQ(code.target, std::string("/sc/pairing/codes?client_id=") + soundcloudfake::ClientId);
    // The id is the second address of FakeTime's default list, since the first is all zeros, and
    // the type ends in the "qm25" given to the worker.
    EXPECT_EQ(code.body, R"({"device":{"id":"aa:bb:cc:dd:ee:ff","name":"Marlow DJ","type":"marlow_qm25"}})");
    EXPECT_EQ(code.headers.at("Content-Type"), "application/json");
    const auto poll = lastTo("/sc/pairing/codes/SC-4711");
    EXPECT_EQ(poll.target, std::string("/sc/pairing/codes/SC-4711?client_id=") + soundcloudfake::ClientId +
                               "&poll_token=pt%2F1");
    // In the query the poll token was escaped to pt%2F1, but in this JSON body it stands as the
    // service sent it, pt/1.
    const auto signIn = lastTo("/sc/sign-in/pairing");
    EXPECT_EQ(signIn.body, std::string(R"({"client_id":")") + soundcloudfake::ClientId +
                               R"(","pairing_code":"SC-4711","poll_token":"pt/1","scope":"non-expiring"})");
}

// First lets a pairing wait out its interval to fix the exact countdown, then cancels a second
// worker from inside its own wait and pairs again on that same worker.
TEST_F(SoundCloudTest, PairingCountsDownWhileItWaitsAndACancelEndsItSilently)
{
    server.route("/sc/pairing/codes",
                 answer(R"({"code":"SC-4711","poll_token":"pt","poll_interval_seconds":"0x5"})"));
    server.route("/sc/pairing/codes/SC-4711", answer(R"({"status":"confirmed"})"));
    FakeTime time;
    Events events;
    SoundCloudThread worker("qm25", time.platform());
    record(worker, events);
    worker.setAccessToken(std::string());
    worker.start();
    worker.requestPairing();
    ASSERT_TRUE(waitUntil([&] { return events.has("token"); }));
    // One 300 comes with the code. The wait then counts from 300 down to 295, five seconds, which
    // shows that the interval "0x5" is read as five and that the poll comes after the last of
    // them.
    EXPECT_EQ(events.all(), (std::vector<std::string>{
                                "code SC-4711", "countdown 300", "countdown 300", "countdown 299",
                                "countdown 298", "countdown 297", "countdown 296", "countdown 295",
                                R"(token SoundCloud {"access_token":"T-paired","provider":"SoundCloud"})"}));

    // A cancel in the wait: nothing more is said, no poll is sent, and the next pairing runs whole.
    const std::size_t polls = count("GET /sc/pairing/codes/SC-4711");
    // The clock is shared with the first worker, whose sleeps are already counted. From zero, the
    // hook below fires on the second worker's second sleep.
    time.sleeps = 0;
    Events cancelled;
    SoundCloudThread second("qm25", time.platform());
    record(second, cancelled);
    // Runs on the worker's own thread in the middle of its wait, so the cancel lands at the same
    // point on each run.
    time.onSleep = [&](int sleeps) {
        if (sleeps == 2)
            second.cancelPairing();
    };
    second.setAccessToken(std::string());
    second.start();
    second.requestPairing();
    // Two sleeps alone do not show that the pairing has ended, as the worker may still be inside
    // the second. Once it is inactive, the sleeps, events and polls below can be compared.
    ASSERT_TRUE(waitUntil([&] { return time.sleeps.load() >= 2 && !second.pairingActive(); }));
    EXPECT_EQ(time.sleeps.load(), 2);
    EXPECT_FALSE(cancelled.has("token") || cancelled.has("error"));
    EXPECT_EQ(count("GET /sc/pairing/codes/SC-4711"), polls);
    // The pairing is over and the worker makes no sleeps now, so the unlocked hook can be cleared
    // before the next request.
    time.onSleep = nullptr;
    second.requestPairing();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has("token"); }));
}

// Zero and empty addresses are passed over and the first other one wins, here "aa:bb" before
// "cc:dd". If a zero address is all there is besides an empty one, it is still used, and an empty
// list gives an empty id.
TEST_F(SoundCloudTest, TheDeviceIdIsTheFirstRealHardwareAddress)
{
    EXPECT_EQ(SoundCloudThread::deviceId({"00:00:00:00:00:00", "aa:bb", "cc:dd"}), "aa:bb");
    EXPECT_EQ(SoundCloudThread::deviceId({"", "00:00:00:00:00:00"}), "00:00:00:00:00:00");
    EXPECT_EQ(SoundCloudThread::deviceId({}), "");
}

// Signing in hands the user's profile to the worker: a service that is slow to answer keeps no
// screen waiting, and its answer, once it comes, still reaches the request that asked for it.
TEST_F(SoundCloudTest, ALoginLeavesTheProfileToTheWorker)
{
    Route profile = answer(R"({"urn":"soundcloud:users:42","features":{"content_high_tier":true}})");
    // The server keeps the body back until release(), so the profile cannot be read while the
    // login call runs.
    profile.holdBody = true;
    server.route("/sc/me/features", profile);
    SoundCloudProvider provider(nullptr, map.get());
    provider.startService();
    // Has to return before release() can run, as both are on this thread. A login that waited for
    // the profile would sit here until it gave up, and the server would count the request as
    // abandoned.
    provider.loginToService(QStringLiteral("SoundCloud"), QStringLiteral(R"({"access_token":"tok"})"));
    server.release();
    // The login leads to at least two profile requests. Waiting until all requests have finished
    // lets an abandoned one be counted before the check.
    ASSERT_TRUE(waitUntil([&] {
        return count("GET /sc/me/features") >= 2 && server.finishedCount() == server.requestCount();
    }));
    EXPECT_EQ(server.abandonedCount(), 0u) << "the login waited for the profile and gave up on it";
}

// Downloads the same track at the default high quality and again after a change to regular, then
// asks for a track whose media lacks the wanted stream.
TEST_F(SoundCloudTest, TheChosenQualityPicksTheStreamAndNoStreamEndsInOneFailure)
{
    SoundCloudProvider provider(nullptr, map.get());
    provider.startService();
    provider.loginToService(QStringLiteral("SoundCloud"), QStringLiteral(R"({"access_token":"tok"})"));
    qm25test::SignalSpy completed(&provider, &StreamingProvider::downloadCompleted);
    qm25test::SignalSpy failed(&provider, &StreamingProvider::showDownloadFailed);
    qm25test::SignalSpy started(&provider, &StreamingProvider::downloadStarted);
    const std::string downloads = provider.downloadsFolder() + "/";
    Streaming::Track track = track7();
    track.url = server.url("/sc/media/7");

    provider.requestTrackDownload(track, 0, 1, false);
    ASSERT_TRUE(waitUntil([&] { return completed.count() == 1; }));
    // The first index picks the emission and the second the argument: argument 1 is the file's
    // path and argument 3 the track, whose file type the download has filled in.
    const QString high = completed.at(0).at(1).toString();
    EXPECT_EQ(high.toStdString(), downloads + provider.getSha1TrackId("7").toStdString() + ".HIGH.m4a");
    EXPECT_EQ(high.toStdString().rfind(root.path().toStdString(), 0), 0u);
    EXPECT_NE(high.indexOf(QLatin1String("/SoundCloud/downloads/")), -1);
    EXPECT_EQ(completed.at(0).at(3).value<Streaming::Track>().fileType, "m4a");

    // The change applies to the next download without a new login. The quality is part of the file
    // name, so the two versions of one track do not share a file.
    provider.setConfigurationOption(QStringLiteral("quality"), QStringLiteral("REGULAR"));
    provider.requestTrackDownload(track, 0, 2, false);
    ASSERT_TRUE(waitUntil([&] { return completed.count() == 2; }));
    EXPECT_TRUE(completed.at(1).at(1).toString().endsWith(QLatin1String(".REGULAR.mp3")));
    EXPECT_EQ(completed.at(1).at(3).value<Streaming::Track>().fileType, "mp3");

    // Only the high-quality stream while the regular one is wanted: four tries, one failure,
    // and no download of an empty address.
    server.route("/sc/media/8", answer(soundcloudfake::mediaAnswer(server, false, true)));
    Streaming::Track only = track7();
    only.id = "8";
    only.title = "Only HQ";
    only.url = server.url("/sc/media/8");
    // Two downloads have started by now, so the check below compares with this count rather than
    // with zero.
    const int startedBefore = started.count();
    provider.requestTrackDownload(only, 0, 1, false);
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Only HQ"));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("Failed to get track from SoundCloud"));
    EXPECT_EQ(count("GET /sc/media/8"), 4u);
    EXPECT_EQ(started.count(), startedBefore);
    EXPECT_FALSE(
        QFile::exists(QString::fromStdString(downloads + provider.getSha1TrackId("8").toStdString() + ".")));
}

// Plays, pauses and ends one track on deck 0 and counts what the server receives. Repeated pauses
// or ends send one beacon, and the play report is sent once although the track is played three
// times.
TEST_F(SoundCloudTest, ADeckPlayingAServiceTrackReportsItsBeacons)
{
    SoundCloudProvider provider(nullptr, map.get());
    // A short interval, so that a checkpoint falls due while the test waits.
    provider.setCheckpointInterval(20);
    provider.startService();
    provider.loginToService(QStringLiteral("SoundCloud"), QStringLiteral(R"({"access_token":"tok"})"));
    qm25test::SignalSpy completed(&provider, &StreamingProvider::downloadCompleted);
    Streaming::Track track = track7();
    track.url = server.url("/sc/media/7");
    provider.requestTrackDownload(track, 0, 1, false);
    ASSERT_TRUE(waitUntil([&] { return completed.count() == 1; }));
    // Ties deck 0 to the downloaded file and its track id, which the deck calls below do not
    // carry.
    provider.onDeckTrackLoaded(0, completed.at(0).at(1).toString(), QStringLiteral("7"));

    const auto beacons = [this](const char* kind) { return count(std::string("GET /beacon/") + kind); };
    provider.deckPlayStarted(0);
    ASSERT_TRUE(waitUntil([&] { return beacons("play") == 1 && count("POST /sc/recently-played") == 1; }));
    EXPECT_EQ(lastTo("/sc/recently-played").body, R"({"track_urn":"soundcloud:tracks:7"})");
    const std::string play = lastTo("/beacon/play").target;
    // The address from the media answer already has a query, so the time is joined with an
    // ampersand: /beacon/play?t=7&ts= and the number.
    EXPECT_EQ(play.rfind("/beacon/play?t=7&ts=", 0), 0u) << play;
    // The 4 skips the characters of "&ts=". The bound shows that the time is in milliseconds since
    // 1970, as a count in seconds would be about a thousand times smaller.
    EXPECT_GT(std::stoll(play.substr(play.find("&ts=") + 4)), 1'600'000'000'000LL);
    ASSERT_TRUE(waitUntil([&] { return beacons("checkpoint") >= 1; }));

    // The second pause finds the deck already paused and adds no beacon. The counts are read after
    // the next play has arrived, so the pause sent before it had time to come in.
    provider.deckPlayPaused(0);
    provider.deckPlayPaused(0);
    provider.deckPlayStarted(0);
    ASSERT_TRUE(waitUntil([&] { return beacons("play") == 2; }));
    EXPECT_EQ(beacons("pause"), 1u);
    for (const char* kind : {"/beacon/pause?t=7&ts=", "/beacon/checkpoint?t=7&ts="})
        EXPECT_EQ(lastTo(kind).target.rfind(kind, 0), 0u) << kind;
    provider.deckTrackEndReached(0);
    provider.deckTrackEndReached(0);
    // The stop asks for fresh beacons for the next play: the track and its media once more.
    ASSERT_TRUE(waitUntil([&] { return beacons("stop") == 1 && count("GET /sc/media/7") == 2; }));
    EXPECT_EQ(count("POST /sc/recently-played"), 1u);
    // After the end the deck can play again and sends a third play beacon, but no second stop and
    // no second play report.
    provider.deckPlayPaused(0);
    provider.deckPlayStarted(0);
    ASSERT_TRUE(waitUntil([&] { return beacons("play") == 3; }));
    EXPECT_EQ(count("POST /sc/recently-played"), 1u);
    EXPECT_EQ(beacons("stop"), 1u);

    // Beacons for decks the player lacks are dropped.
    provider.onTrackBeacon(SoundCloud::Beacon{"x", "x", "x", "x"}, QStringLiteral("7"), 3);
    provider.onTrackBeacon(SoundCloud::Beacon{"x", "x", "x", "x"}, QStringLiteral("7"), 0);
}

// Queues two searches before the thread runs, so the later one replaces the earlier, then cancels
// a search whose request is already at the server.
TEST_F(SoundCloudTest, TheSearchThreadRunsOnlyTheLatestSearchOfEachKind)
{
    SoundCloudSearchThread thread("tok", "anon", nullptr);
    Events events;
    const auto direct = Qt::DirectConnection;
    QObject::connect(
        &thread, &StreamingSearchThread::actionCancelled, &thread,
        [&](const Streaming::APIAction& a) { events.add("cancelled " + a.searchText.toStdString()); },
        direct);
    QObject::connect(
        &thread, &StreamingSearchThread::trackSearchResult, &thread,
        [&](const Streaming::Paging<Streaming::Track>& p) {
            events.add("tracks " + p.action.searchText.toStdString());
        },
        direct);
    QObject::connect(
        &thread, &StreamingSearchThread::artistSearchResult, &thread,
        [&](const Streaming::Paging<Streaming::Artist>&, int type) {
            events.add("artists " + std::to_string(type));
        },
        direct);
    QObject::connect(
        &thread, &StreamingSearchThread::albumSearchResult, &thread,
        [&](const Streaming::Paging<Streaming::Album>&, int type) {
            events.add("albums " + std::to_string(type));
        },
        direct);
    QObject::connect(
        &thread, &StreamingSearchThread::playlistSearchResult, &thread,
        [&](const Streaming::Paging<Streaming::Playlist>&, int type) {
            events.add("playlists " + std::to_string(type));
        },
        direct);
    QObject::connect(
        &thread, &SoundCloudSearchThread::userIsGoSubscribed, &thread,
        [&](bool go) { events.add(go ? "go" : "no go"); }, direct);

    Streaming::APIAction first;
    first.searchText = QStringLiteral("first");
    // Category 8 searches tracks, artists, albums and playlists together. Category 4, used further
    // down, asks for tracks.
    first.searchCategory = 8;
    Streaming::APIAction second = first;
    second.searchText = QStringLiteral("second");
    // The thread has not started, so both requests meet in its queue. The cancellation of "first"
    // is emitted inside the second call and is there to check at once.
    thread.requestTextSearch(first);
    thread.requestTextSearch(second);
    EXPECT_EQ(events.all(), std::vector<std::string>{"cancelled first"});
    thread.start();
    // Six lines are one cancellation, the answer about the tier and one result for each of the
    // four kinds.
    ASSERT_TRUE(waitUntil([&] { return events.all().size() == 6; }));
    auto lines = events.all();
    EXPECT_EQ(lines[1], "go");
    // The tier has to be known before the searches, so its place is checked above. The order among
    // the four results is not part of the test, hence the sort of that part alone.
    std::sort(lines.begin() + 2, lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"cancelled first", "go", "albums 2", "artists 1",
                                               "playlists 3", "tracks second"}));
    for (const auto& request : server.recorded())
        EXPECT_EQ(request.target.find("first"), std::string::npos) << request.target;

    // A search the user replaces while it runs gives its cancellation, not its page.
    server.route("/sc/search/tracks",
                 Route{200, "OK", {}, "{\"collection\":[]}", true, 0, {}, std::string::npos, true});
    Streaming::APIAction held;
    held.searchText = QStringLiteral("held");
    held.searchCategory = 4;
    const std::size_t asked = server.requestCount();
    thread.requestTextSearch(held);
    // The request must have reached the server first, or the cancel would hit a search that is
    // still queued.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() > asked; }));
    // The capture covers just the cancel. The comparison below wants exactly one line, so anything
    // else printed to standard output in this stretch would fail it.
    testing::internal::CaptureStdout();
    thread.cancelCurrentRequest();
    ASSERT_TRUE(waitUntil([&] { return events.has("cancelled held"); }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error type encountered: API; Message: Failed to get results\n");
    EXPECT_FALSE(events.has("tracks held"));
    server.release();

    qm25test::SignalSpy done(&thread, &StreamingSearchThread::done);
    // The spy is read after the thread has ended, when no further emission can come. takeQueued()
    // collects what was emitted from that thread before the count is taken.
    thread.stop();
    ASSERT_TRUE(thread.wait(5000));
    done.takeQueued();
    EXPECT_EQ(done.count(), 1);
}

// Without the tier the thread reports it once and ends by itself: no stop() is called, yet wait()
// succeeds. The search queued before the start is never sent, and done is not emitted.
TEST_F(SoundCloudTest, AUserWithoutTheTierGetsNoSearchesAndNoEnd)
{
    soundcloudfake::routeService(server, false);
    SoundCloudSearchThread thread("tok", "anon", nullptr);
    qm25test::SignalSpy subscribed(&thread, &SoundCloudSearchThread::userIsGoSubscribed);
    qm25test::SignalSpy done(&thread, &StreamingSearchThread::done);
    Streaming::APIAction search;
    search.searchText = QStringLiteral("x");
    search.searchCategory = 4;
    thread.requestTextSearch(search);
    thread.start();
    ASSERT_TRUE(thread.wait(5000));
    // Both spies are emptied after the thread has ended, so a count of zero for done is final and
    // not just early.
    subscribed.takeQueued();
    done.takeQueued();
    ASSERT_EQ(subscribed.count(), 1);
    EXPECT_FALSE(subscribed.at(0).at(0).toBool());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(count("GET /sc/search/tracks"), 0u);
}

// Follows one provider through three unusable accounts, a login, a second login while logged in,
// and the loss of the tier.
TEST_F(SoundCloudTest, LoginNeedsATokenAndTheTier)
{
    SoundCloudProvider provider(nullptr, map.get());
    provider.startService();
    Events events;
    // Everything here runs on the test's thread, so the default connection calls the handler at
    // once and the lines can be compared straight after each call.
    QObject::connect(&provider, &StreamingProvider::loginFailed, &provider,
                     [&](const QString& n, const QString& m, bool clear) {
                         events.add("failed " + n.toStdString() + " " + m.toStdString() +
                                    (clear ? " clear" : ""));
                     });
    QObject::connect(&provider, &StreamingProvider::loginSucceeded, &provider,
                     [&](const QString&, const QString& label, const QString&) {
                         events.add("succeeded " + label.toStdString());
                     });
    QObject::connect(&provider, &StreamingProvider::loggedOut, &provider,
                     [&](const QString& label) { events.add("loggedOut " + label.toStdString()); });

    // Text that does not parse, an object without a token and an empty token all fail alike, and
    // none of them leaves a search thread behind.
    for (const char* broken : {"not json", R"({"provider":"SoundCloud"})", R"({"access_token":""})"}) {
        SCOPED_TRACE(broken);
        provider.loginToService(QStringLiteral("dj"), QString::fromUtf8(broken));
        EXPECT_FALSE(provider.loggedIn());
        EXPECT_EQ(provider.searchThread(), nullptr);
    }
    EXPECT_EQ(events.all(), std::vector<std::string>(
                                3, "failed SoundCloud The SoundCloud account could not be read. clear"));

    // The account text can carry a saved configuration, and its quality reaches both the provider
    // and the worker.
    provider.loginToService(
        QStringLiteral("dj"),
        QStringLiteral(R"({"access_token":"tok","configuration":{"quality":"REGULAR"}})"));
    EXPECT_TRUE(provider.loggedIn());
    EXPECT_EQ(provider.quality(), "REGULAR");
    EXPECT_FALSE(provider.worker()->highQuality());
    SoundCloudSearchThread* search = provider.searchThread();
    // While logged in, another login changes nothing: the search thread is the same object and the
    // label stays "dj".
    provider.loginToService(QStringLiteral("again"), QStringLiteral("{}"));
    EXPECT_EQ(provider.searchThread(), search);
    EXPECT_EQ(provider.accountLabel(), QStringLiteral("dj"));

    // A confirmed tier adds no line. A missing one adds two, the failure first and then the
    // logout.
    const auto before = events.all().size();
    provider.onIsGoUser(true);
    EXPECT_EQ(events.all().size(), before);
    provider.onIsGoUser(false);
    const auto lines = events.all();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], "failed SoundCloud " + std::string(SoundCloud::GoRequiredText) + " clear");
    EXPECT_EQ(lines[before + 1], "loggedOut dj");
    EXPECT_FALSE(provider.loggedIn());
    // The logout also puts the quality back to high, so the REGULAR of this account does not pass
    // to the next one.
    EXPECT_EQ(provider.quality(), "HIGH");
    EXPECT_TRUE(provider.worker()->highQuality());
    // The search thread ends on its own time, so its pointer is waited for, unlike the state
    // checked above.
    ASSERT_TRUE(waitUntil([&] { return provider.searchThread() == nullptr; }));
}

TEST_F(SoundCloudTest, QualityOptionsSizesAndLengthsFollowTheirTables)
{
    SoundCloudProvider provider(nullptr, map.get());
    provider.startService();
    qm25test::SignalSpy updated(&provider, &StreamingProvider::configurationOptionsUpdated);
    // The rows run in order on one provider. A row that makes no update expects the state left by
    // the row before it: the empty quality and the unknown option "volume" both leave REGULAR in
    // place.
    struct Option
    {
        const char* name;
        const char* value;
        bool updates;
        bool high;
        const char* selectedLabel;
    } options[] = {
        {"quality", "REGULAR", true, false, "Regular (128kb/s MP3)"},
        {"quality", "", false, false, "Regular (128kb/s MP3)"},
        {"volume", "HIGH", false, false, "Regular (128kb/s MP3)"},
        {"quality", "HIGH", true, true, "High (256kb/s AAC)"},
        {"quality", "LOSSLESS", true, false, "High (256kb/s AAC)"},
    };
    for (const Option& o : options) {
        SCOPED_TRACE(std::string(o.name) + "=" + o.value);
        const int before = updated.count();
        provider.setConfigurationOption(QLatin1String(o.name), QLatin1String(o.value));
        EXPECT_EQ(updated.count() - before, o.updates ? 1 : 0);
        EXPECT_EQ(provider.worker()->highQuality(), o.high);
        const QJsonArray described =
            QJsonDocument::fromJson(provider.getConfigurationOptions().toUtf8()).array();
        EXPECT_EQ(described.at(0).toObject().value(QLatin1String("selectedLabel")).toString().toStdString(),
                  o.selectedLabel);
        EXPECT_EQ(described.at(0).toObject().value(QLatin1String("choices")).toArray().size(), 2);
    }

    // The size is the length in milliseconds times 32 bytes for m4a (256 kb/s) or 16 for mp3 (128
    // kb/s): 180000 * 32 = 5760000. A length of zero gives 100000 instead. The longest allowed
    // lengths are 14400000 ms, four hours, for m4a and 48600000 ms, thirteen and a half hours, for
    // mp3. The limit itself still passes and one millisecond more does not.
    struct Size
    {
        int duration;
        const char* fileType;
        int bytes;
        bool tooLong;
    } sizes[] = {
        {180000, "m4a", 5760000, false},    {180000, "mp3", 2880000, false},
        {0, "mp3", 100000, false},          {14400000, "m4a", 460800000, false},
        {14400001, "m4a", 460800032, true}, {48600000, "mp3", 777600000, false},
        {48600001, "mp3", 777600016, true},
    };
    for (const Size& s : sizes) {
        Streaming::Track track;
        track.duration = s.duration;
        track.fileType = s.fileType;
        EXPECT_EQ(provider.estimatedTrackSize(track), s.bytes) << s.duration << s.fileType;
        EXPECT_EQ(provider.isTrackTooLong(track), s.tooLong) << s.duration << s.fileType;
    }
}

// The provider remembers the ids it has shown, so repeats are dropped within a page and across
// pages.
TEST_F(SoundCloudTest, RepeatedTracksAreDroppedAndTheRestRenumbered)
{
    SoundCloudProvider provider(nullptr, map.get());
    Streaming::Paging<Streaming::Track> page;
    page.action.total = 3;
    for (const char* id : {"a", "a", "b"}) {
        Streaming::Track track;
        track.id = id;
        // Numbers run 1, 2, 3 over a, a, b. With the second "a" gone, "b" moves from 3 to 2 and
        // the total falls from 3 to 2.
        track.trackNumber = int(page.items.size()) + 1;
        // The markup is taken out of the description on the same pass, leaving "Live at the pier".
        track.description = "<p>Live at <b>the pier</b></p>";
        page.items.push_back(track);
    }
    provider.dedupeTrackPage(page);
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[1].id, "b");
    EXPECT_EQ(page.items[1].trackNumber, 2);
    EXPECT_EQ(page.items[0].description, "Live at the pier");
    EXPECT_EQ(page.action.total, 2);

    // A later page of the same listing drops what an earlier one showed.
    Streaming::Paging<Streaming::Track> next;
    // An offset above zero marks the page as a continuation, so the "b" of the first page still
    // counts as shown.
    next.action.offset = 20;
    // A total of -1 is no count to subtract from, so it stays as it is although a track is
    // dropped.
    next.action.total = -1;
    next.items.resize(2);
    next.items[0].id = "b";
    next.items[1].id = "c";
    provider.dedupeTrackPage(next);
    ASSERT_EQ(next.items.size(), 1u);
    EXPECT_EQ(next.items[0].id, "c");
    EXPECT_EQ(next.action.total, -1);
}

// Opens menus, genres, playlists and a user's tracks through performAction, and checks which
// request each one becomes.
TEST_F(SoundCloudTest, BrowsingRoutesEachActionToItsRequestAndNewAndHotListsTheGenres)
{
    // One genre key has a display name and the other has none, so the list shows "Deep House" and
    // then the bare "unheard".
    server.route("/sc/trending", answer(R"({"categories":[{"music":["deephouse","unheard"]}]})"));
    server.route("/sc/recently-played/tracks", answer(R"([{"urn":"soundcloud:tracks:7","played_at":1}])"));
    SoundCloudProvider provider(nullptr, map.get());
    provider.startService();
    provider.loginToService(QStringLiteral("SoundCloud"), QStringLiteral(R"({"access_token":"tok"})"));
    qm25test::SignalSpy categories(&provider, &StreamingProvider::gotCategories);
    qm25test::SignalSpy containers(&provider, &StreamingProvider::gotPlaylistContainerContent);
    qm25test::SignalSpy tracks(&provider, &StreamingProvider::gotTracks);

    // Builds an action of kind 1, the browsing kind. The parent matters for genres: it tells a key
    // from "NewHot" apart from a playlist id with the same containerKind.
    const auto open = [&](int content, const char* container, const char* userData = "") {
        Streaming::APIAction action;
        action.kind = 1;
        action.containerKind = content;
        action.itemId = QLatin1String(container);
        action.parentId = QLatin1String(userData);
        provider.performAction(action);
    };
    const auto roots = provider.rootCategories();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[2].name, "New and Hot");
    EXPECT_EQ(roots[2].id, "NewHot");
    EXPECT_EQ(roots[2].contentType, 1);
    open(1, "Library");
    open(1, "Stream");
    // Both menus are built without asking the service, so their signals are here with no wait.
    ASSERT_EQ(categories.count(), 2);
    const auto library = categories.at(0).at(1).value<std::vector<Streaming::Category>>();
    ASSERT_EQ(library.size(), 7u);
    EXPECT_EQ(library[4].name, "Liked Playlists/Albums");
    EXPECT_EQ(categories.at(1).at(1).value<std::vector<Streaming::Category>>()[0].id, "StreamTracks");

    open(1, "NewHot");
    ASSERT_TRUE(waitUntil([&] { return containers.count() == 1; }));
    EXPECT_EQ(containers.at(0).at(0).toString(), QStringLiteral("NewHot"));
    const auto genres = containers.at(0).at(1).value<Streaming::Paging<Streaming::Playlist>>();
    // The entry for all genres is put in front of the two the service named, which makes three.
    ASSERT_EQ(genres.items.size(), 3u);
    EXPECT_EQ(genres.items[0].title, "All Music Genres");
    EXPECT_EQ(genres.items[1].title, "Deep House");
    EXPECT_EQ(genres.items[2].title, "unheard");
    EXPECT_EQ(genres.items[2].parentId, "NewHot");
    EXPECT_EQ(genres.action.itemId, QStringLiteral("NewHot"));

    // Opening genres and playlists asks for their tracks.
    struct Case
    {
        // Value 6 stands for a genre or a playlist, depending on userData, 8 for a user's tracks
        // and 5 for a fixed list such as the likes.
        int content;
        const char* container;
        const char* userData;
        const char* path;
        const char* genres; // what the request says of genres
    } requests[] = {
        {6, "allmusicgenres", "NewHot", "/sc/trending/music", ""},
        {6, "deephouse", "NewHot", "/sc/trending/music", "&genres=deephouse"},
        {6, "123", "", "/sc/playlists/soundcloud:playlists:123/tracks", ""},
        {8, "55", "", "/sc/users/soundcloud:users:55/tracks/uploads", ""},
        {5, "LikedTracks", "", "/sc/users/me/likes/tracks", ""},
        {5, "History", "", "/sc/recently-played/tracks", ""},
    };
    for (const Case& c : requests) {
        SCOPED_TRACE(c.container);
        const int before = tracks.count();
        open(c.content, c.container, c.userData);
        ASSERT_TRUE(waitUntil([&] { return tracks.count() == before + 1; }));
        // The first two rows share a path and differ in the query, so the latest request is the
        // one to look at.
        const auto request = lastTo(c.path);
        ASSERT_FALSE(request.target.empty());
        const std::size_t genres = request.target.find("&genres=");
        // Seventeen characters are the length of "&genres=deephouse", which cuts off any
        // parameters after it. The other rows expect no genres parameter, and an empty string
        // stands for that.
        EXPECT_EQ(genres == std::string::npos ? std::string() : request.target.substr(genres, 17), c.genres);
    }
    // An action with no container has nothing to open. The call just has to return.
    open(0, "");
}

// A real search sets "now" as the current text, then results are handed straight to the provider's
// handlers to play the part of late answers.
TEST_F(SoundCloudTest, SearchResultsForAnOlderTextAreCancelled)
{
    SoundCloudProvider provider(nullptr, map.get());
    qm25test::SignalSpy cancelled(&provider, &StreamingProvider::actionCancelled);
    qm25test::SignalSpy artists(&provider, &StreamingProvider::artistSearchResult);
    qm25test::SignalSpy tracks(&provider, &StreamingProvider::trackSearchResult);
    provider.startService();
    provider.loginToService(QStringLiteral("SoundCloud"), QStringLiteral(R"({"access_token":"tok"})"));
    Streaming::APIAction search;
    search.kind = 2;
    search.searchCategory = 4;
    search.searchText = QStringLiteral("now");
    provider.performAction(search);
    // Waiting for the real result fixes the track count at one, so the old page below must leave
    // it there.
    ASSERT_TRUE(waitUntil([&] { return tracks.count() == 1; }));

    Streaming::Paging<Streaming::Artist> stale;
    stale.action.searchText = QStringLiteral("before");
    provider.onArtistSearchResult(stale, 1);
    Streaming::Paging<Streaming::Artist> current;
    current.action.searchText = QStringLiteral("now");
    provider.onArtistSearchResult(current, 1);
    // Kind 2 makes this page a search result, like the action performed above, and not a browsed
    // list.
    Streaming::Paging<Streaming::Track> oldTracks;
    oldTracks.action.kind = 2;
    oldTracks.action.searchText = QStringLiteral("before");
    provider.onTrackSearchResult(oldTracks);
    // One cancellation comes from the artists and one from the tracks, both for "before". The
    // artist page for "now" is passed on, which gives the single artist result below.
    ASSERT_EQ(cancelled.count(), 2);
    EXPECT_EQ(cancelled.at(0).at(0).value<Streaming::APIAction>().searchText, QStringLiteral("before"));
    EXPECT_EQ(artists.count(), 1);
    EXPECT_EQ(tracks.count(), 1);
}

} // namespace
