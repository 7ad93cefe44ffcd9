/*
 * Drives the Tidal worker with an API object that talks to a loopback HTTP service, and checks
 * which commands run, which are aborted and what the response callback hears. The fixture's first
 * command is a logout that blocks the worker until release(), so a test can fill the queue while
 * nothing is taken from it. One mutex and one condition variable guard the commands run, the
 * responses heard and the hold flag, as the worker's thread and the test's thread both touch them.
 * The last test needs no worker and puts a table of JSON answers through checkError().
 */
#include "streaming/tests/LoopbackHttpServer.h"

#include "streaming/tidal/Tidal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>

using namespace tidal;

namespace {

// The worker's API object over the loopback service: it notes which commands ran, can hold
// the worker inside a command, and sends its searches and logins to the service.
class FakeTidalAPI : public TidalAPI
{
public:
    // The vector, mutex, condition variable and flag are the fixture's and kept by reference, so
    // they must outlive this object. Request paths are added to the base URLs given here:
    // "search/" under "/v1/" reaches the service as "/v1/search/", the route the tests set.
    FakeTidalAPI(ResponseCallback callback, LoopbackHttpServer& service, std::vector<std::string>& ran,
                 std::mutex& mutex, std::condition_variable& changed, bool& held)
        : TidalAPI(std::move(callback),
                   TidalSettings{service.url("/v1/"), service.url("/auth/"), "client", "", ""}),
          service(service), ran(ran), mutex(mutex), changed(changed), held(held)
    {
    }

    void login(const TidalLoginCommand& command) override
    {
        note("login " + command.username);
        const nlohmann::json answer = getCatalogue("login/username", true, nullptr);
        // checkError() has already posted the forced logout when it sets this flag, so returning
        // here keeps the callback from hearing a success as well.
        if (checkError(answer).forcedLogout)
            return;
        postResponse(new TidalLoginSuccessResponse);
    }
    void search(const TidalSearchCommand& command) override
    {
        note("search " + command.action.searchText.toStdString());
        // The content of the answer is unused, but the request can fail: an answer that is not
        // JSON leaves by an exception here, so no search response is posted and the worker reports
        // type 17 instead.
        getCatalogue("search/", true, nullptr);
        auto* response = new TidalSearchResponse;
        response->action = command.action;
        postResponse(response);
    }
    // The three track commands and play() post no response, so a test can follow them only through
    // ran.
    void albumTracks(const TidalGetAlbumTracksCommand&) override { note("album"); }
    void playlistTracks(const TidalGetPlaylistTracksCommand&) override { note("playlist"); }
    void artistTracks(const TidalGetArtistTracksCommand&) override { note("artist"); }
    void play(const TidalPlayCommand& command) override { note("play " + command.track.id); }
    void logout() override
    {
        // Holds the worker until the test lets it go.
        note("logout");
        {
            // Waiting gives up the mutex, so the test can read ran and heard while the worker is
            // held. The inner scope frees it again before the response is posted, because the
            // fixture's callback locks the same mutex.
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return !held; });
        }
        postResponse(new TidalLogoutResponse);
    }

private:
    // Takes the mutex itself, which is not recursive, so no caller may hold it already. The
    // notification wakes waitUntil(), whose predicates often look at ran.
    void note(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(what);
        changed.notify_all();
    }

    LoopbackHttpServer& service;
    std::vector<std::string>& ran;
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& held;
};

struct TidalFixture : ::testing::Test
{
    LoopbackHttpServer service;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> ran;
    // Starts true so that the logout queued in SetUp() blocks; once release() has cleared it,
    // nothing sets it again.
    bool held = true;
    struct Heard
    {
        std::int32_t type;
        std::string text;
    };
    std::vector<Heard> heard;
    // Declared last and so destroyed first, while the service, mutex and vectors that its API
    // object and callback refer to still exist.
    std::unique_ptr<Tidal> worker;

    void SetUp() override
    {
        service.route("/v1/search/", {200, "OK", {}, "{\"items\": []}"});
        worker = std::make_unique<Tidal>(
            [this](TidalResponse* response) {
                std::string text;
                // The type number alone picks the class for the cast, with no check at run time,
                // so each number must stay matched to its class. Other responses, such as the
                // logout's type 2, are noted with an empty text.
                if (response->type == 22)
                    text =
                        static_cast<TidalActionAbortedResponse*>(response)->action.searchText.toStdString();
                else if (response->type == 17)
                    text = static_cast<TidalAPIErrorResponse*>(response)->message;
                else if (response->type == 19)
                    text = static_cast<TidalForceLogoutResponse*>(response)->message;
                std::lock_guard<std::mutex> lock(mutex);
                heard.push_back({response->type, text});
                changed.notify_all();
            },
            [this](ResponseCallback callback) {
                return std::make_unique<FakeTidalAPI>(std::move(callback), service, ran, mutex, changed,
                                                      held);
            });
        // Keep the worker busy so that later commands wait in the queue.
        worker->enqueueCommand(new TidalLogoutCommand);
        // Returns once "logout" is in ran, which means the worker has taken that command off the
        // queue and it can no longer be superseded or dropped.
        waitUntil([&] { return !ran.empty(); });
    }
    void TearDown() override
    {
        // The release must come first: shutdown() waits for the running command, and a logout
        // still held would never end.
        release();
        // The shutdown test has already called this once, so a second call has to be harmless.
        worker->shutdown();
    }

    // The predicate runs with the mutex held, so it must read the fields directly; calling types()
    // or release() from it would deadlock. The result is false if ten seconds pass without the
    // predicate becoming true.
    template <typename Predicate> bool waitUntil(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), predicate);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }
    // The count includes the logout from SetUp(), which the returned list leaves out: for seven
    // expected commands the caller passes eight. On a timeout the list is shorter, and the
    // caller's comparison fails.
    std::vector<std::string> ranAfterRelease(std::size_t count)
    {
        release();
        waitUntil([&] { return ran.size() >= count; });
        std::lock_guard<std::mutex> lock(mutex);
        return std::vector<std::string>(ran.begin() + 1, ran.end());
    }

    // The raw pointer is meant for enqueueCommand(), which takes over the command and frees it,
    // whether it was run or not.
    template <typename Command> Command* catalogue(const char* text, std::int32_t category)
    {
        auto* command = new Command;
        command->action.searchText = QString::fromLatin1(text);
        command->action.searchCategory = category;
        return command;
    }
    TidalPlayCommand* play(const char* id, std::int32_t deck)
    {
        auto* command = new TidalPlayCommand;
        command->track.id = id;
        command->deck = deck;
        return command;
    }
    std::vector<std::int32_t> types()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::int32_t> list;
        for (const Heard& h : heard)
            list.push_back(h.type);
        return list;
    }
};

} // namespace

// A search or album request aborts a queued search and tells the callback, while playlist and
// artist requests leave the queue alone. A play replaces a queued play for the same deck without
// any response, but two plays with deck -1 both stay.
TEST_F(TidalFixture, NewCommandsSupersedeQueuedOnesAsTheyShould)
{
    worker->enqueueCommand(catalogue<TidalSearchCommand>("first", 4));
    worker->enqueueCommand(catalogue<TidalSearchCommand>("second", 4));
    // The first search is told before the second enqueue returned.
    {
        // The worker is still held, so the abort can only have been posted by the enqueuing
        // thread, and the logout's own response is not there yet. The scope frees the mutex before
        // the next enqueue, whose abort needs it in the callback.
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].type, 22);
        EXPECT_EQ(heard[0].text, "first");
    }
    worker->enqueueCommand(catalogue<TidalSearchCommand>("albums", 2));
    worker->enqueueCommand(catalogue<TidalGetAlbumTracksCommand>("", 2));
    worker->enqueueCommand(catalogue<TidalGetPlaylistTracksCommand>("", 0));
    worker->enqueueCommand(catalogue<TidalGetArtistTracksCommand>("", 0));
    worker->enqueueCommand(play("dropped", 2));
    worker->enqueueCommand(play("kept", 2));
    worker->enqueueCommand(play("no deck 1", -1));
    worker->enqueueCommand(play("no deck 2", -1));
    auto* login = new TidalLoginCommand;
    login->username = "a";
    worker->enqueueCommand(login);

    // "second" was aborted by the search of albums, which the album tracks aborted in turn.
    const std::vector<std::string> expected{"album",          "playlist",       "artist", "play kept",
                                            "play no deck 1", "play no deck 2", "login a"};
    EXPECT_EQ(ranAfterRelease(1 + expected.size()), expected);
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> aborted;
    for (const Heard& h : heard)
        if (h.type == 22)
            aborted.push_back(h.text);
    EXPECT_EQ(aborted, (std::vector<std::string>{"first", "second", "albums"}));
}

TEST_F(TidalFixture, FailuresReachTheProviderAndTheNextCommandRuns)
{
    // A search answer that is not JSON, then a login whose session is gone.
    service.route("/v1/search/", {200, "OK", {}, "<html>maintenance</html>"});
    service.route("/v1/login/username", {401, "Unauthorized", {}, R"({"status": 401, "subStatus": 6001})"});
    // The flag is static, so a value left by another test in the process would carry over into
    // this login.
    tidal::TidalAPI::setPasswordLoginRefused(false);
    worker->enqueueCommand(catalogue<TidalSearchCommand>("broken", 4));
    auto* login = new TidalLoginCommand;
    login->username = "b";
    worker->enqueueCommand(login);
    release();
    // Three responses are due, in queue order: 2 for the logout from SetUp(), 17 for the search
    // whose answer does not parse, and 19 for the login answered with 401 and 6001.
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 3; }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(heard[0].type, 2);
    EXPECT_EQ(heard[1].type, 17);
    EXPECT_EQ(heard[1].text, Tidal::ContactFailure);
    EXPECT_EQ(heard[2].type, 19);
    EXPECT_EQ(heard[2].text, "User trying to get streamurl does not have a valid session");
    EXPECT_EQ(heard.size(), 3u);
}

// A command that says when it is destroyed.
struct CountedLogout : TidalLogoutCommand
{
    // The counter is atomic because the command may be destroyed on the worker's thread or on the
    // one that enqueues it.
    explicit CountedLogout(std::atomic<int>& gone) : gone(gone) {}
    ~CountedLogout() override { ++gone; }
    std::atomic<int>& gone;
};

TEST_F(TidalFixture, ShutdownFinishesTheRunningCommandAndDropsTheQueue)
{
    std::atomic<int> gone{0};
    worker->enqueueCommand(catalogue<TidalSearchCommand>("queued", 4));
    worker->enqueueCommand(play("queued", 1));
    worker->enqueueCommand(new CountedLogout(gone));
    // Needs a thread of its own, since shutdown() blocks until the held logout ends and only this
    // thread releases it.
    std::thread stopper([&] { worker->shutdown(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Releasing before the worker is quitting would let it go on to the queued commands. The
    // deadline keeps a worker that never quits from hanging the loop.
    while (!worker->isQuitting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    release();
    stopper.join();
    // Only the logout answered: the queued search is dropped without the type 22 that a superseded
    // search gets.
    EXPECT_EQ(types(), std::vector<std::int32_t>{2});
    EXPECT_EQ(gone.load(), 1) << "a queued command is freed unrun";

    // What comes after the end is freed at once, and runs never.
    worker->enqueueCommand(new CountedLogout(gone));
    worker->enqueueCommand(catalogue<TidalSearchCommand>("late", 4));
    // Checked straight after the enqueue, so the late command must have been freed before
    // enqueueCommand() returned.
    EXPECT_EQ(gone.load(), 2);
    EXPECT_EQ(types(), std::vector<std::int32_t>{2});
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ran, std::vector<std::string>{"logout"});
}

TEST(TidalCheckError, AnswersAreReadAsTheTableSays)
{
    std::vector<std::pair<std::int32_t, std::string>> posted;
    TidalAPI api(
        [&](TidalResponse* response) {
            // The cast holds because only the forced logout is posted for these answers; a case
            // that posts another type would need a branch on the type first.
            posted.emplace_back(response->type, static_cast<TidalForceLogoutResponse*>(response)->message);
        },
        TidalSettings{});
    struct Case
    {
        const char* answer;
        std::int32_t status;
        std::int32_t subStatus;
        const char* message;
        bool forced;
    };
    // The userMessage wins over the built-in text for the codes. A subStatus that is not a number
    // counts as 0, a fractional status is cut (500.7 gives 500), and an answer without a status,
    // even an array, is no error. Only the last row forces a logout, so exactly one response is
    // posted.
    const Case cases[] = {
        {R"({"status": 404, "subStatus": 2001, "userMessage": "No such album"})", 404, 2001, "No such album",
         false},
        {R"({"status": 404, "subStatus": 2001})", 404, 2001, "Entity Not Found", false},
        {R"({"status": 418, "subStatus": "teapot"})", 418, 0, "Unknown Error", false},
        {R"({"status": 500.7})", 500, 0, "Server Error", false},
        {R"({"items": []})", 0, 0, "", false},
        {R"([1, 2])", 0, 0, "", false},
        {R"({"status": 401, "subStatus": 6001})", 401, 6001,
         "User trying to get streamurl does not have a valid session", true},
    };
    for (const Case& c : cases) {
        const TidalError error = api.checkError(nlohmann::json::parse(c.answer));
        EXPECT_EQ(error.status, c.status) << c.answer;
        EXPECT_EQ(error.subStatus, c.subStatus) << c.answer;
        EXPECT_EQ(error.message, c.message) << c.answer;
        EXPECT_EQ(error.forcedLogout, c.forced) << c.answer;
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, 19);
    EXPECT_EQ(posted[0].second, "User trying to get streamurl does not have a valid session");
    // A status of the wrong kind is an error of the answer, which the worker reports.
    EXPECT_THROW(api.checkError(nlohmann::json::parse(R"({"status": "ok"})")), nlohmann::json::exception);
}
