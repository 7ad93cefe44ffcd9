/*
 * Exercises the providers' event worker and pairing poller with a scripted client in place of a
 * service. A posted event is passed by the worker to the client, whose script may fill it in and
 * hand it to the callback; the provider then turns it into signals, which a log keeps as lines of
 * text. A null script answers nothing and so holds requests in flight. Where timing matters, a
 * fake clock is moved by hand, so timeouts and retries need no real waiting, while short real
 * pauses show that nothing happened too early. Clock, script and simulated network are set before
 * the provider starts, and what scripts and tests share is atomic or guarded by a mutex.
 */
#include "streaming/tests/ProviderTestSupport.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "streaming/providers/IStreamingProvider.h"
#include "streaming/providers/StreamingEvent.h"

#include "translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

namespace {

// A service client whose answers the test scripts; it records every event it is handed.
class ScriptedClient : public IStreamingProvider
{
public:
    using Script =
        std::function<void(const StreamingEventPtr&, const std::function<void(const StreamingEventPtr&)>&)>;

    // The first argument is the way back into the provider. The script may be null, and then each
    // event is recorded and left unanswered.
    ScriptedClient(std::function<void(const StreamingEventPtr&)> done, Script answer)
        : callback(std::move(done)), script(std::move(answer))
    {
    }
    bool hideLoginDialogOnFailure() override { return false; }
    void processEvent(const StreamingEventPtr& event) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(event);
        }
        if (script)
            script(event, callback);
    }
    std::int32_t estimatedStreamSize(const Streaming::Track&) override { return 0; }
    std::string getConfigurationOptions() override { return "[]"; }
    std::string healthCheckUrl() override { return std::string(); }
    std::vector<Streaming::Category> rootCategories() override { return {}; }
    std::vector<std::pair<std::int32_t, std::string>> searchCategories() override { return {}; }

    // Counts attempts, not distinct events: a request that is sent three times is recorded three
    // times and gives 3.
    std::size_t count(std::int32_t type)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (const auto& event : seen)
            n += event->type == type;
        return n;
    }

    // Public so that a test can deliver an answer itself, on its own thread and at a moment it
    // chooses.
    std::function<void(const StreamingEventPtr&)> callback;

private:
    Script script;
    std::mutex mutex;
    std::vector<StreamingEventPtr> seen;
};

// A provider with its service side stubbed: logins and downloads are noted instead of carried out,
// and a few inner steps are opened to the tests.
class TestProvider : public StreamingProviderNext
{
public:
    explicit TestProvider(ScriptedClient::Script answer, StateMap* stateMap = nullptr)
        : StreamingProviderNext("Svc", nullptr, stateMap), script(std::move(answer))
    {
    }
    // The workers are stopped here and not left to the base, because they call the overrides of
    // this class and use its lists and mutex, which are gone once this destructor has finished.
    ~TestProvider() override { stopWorkers(); }

    using StreamingProvider::setAccountLabel;
    QString getConfigurationOptions() override { return QStringLiteral("[]"); }
    void setConfigurationOption(const QString&, const QString&) override {}
    std::vector<Collections> getActiveCollections() override { return {}; }
    void requestTrackDownload(const Streaming::Track&, int, int, bool) override {}
    void getTrackById(const QString&, int, bool) override {}
    void preloadTrack(const Streaming::Track&, int) override {}
    std::string pingUrl() override { return {}; }

    // Notes the request only. The tests read from the list whether a lost session or a completed
    // pairing asked for a login, and with which account text.
    void loginToService(const QString& label, const QString& auth) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        logins.emplace_back(label.toStdString(), auth.toStdString());
    }
    void logoutFromService() override {}
    void startEventDownload(const std::string& location, std::int32_t deck, std::int32_t,
                            const Streaming::Track&, bool, const std::string& format) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        downloads.push_back(location + " " + std::to_string(deck) + " " + format);
    }
    void cancelTrackListsBut(const StreamingEventPtr& event) { cancelOtherTrackLists(event); }
    void withdrawSearches() { cancelSupersededSearches(); }

    // The cast holds because createServiceClient makes no other type. The bare pointer is good
    // only as long as the provider keeps that client.
    ScriptedClient* client() { return static_cast<ScriptedClient*>(serviceClient().get()); }
    std::vector<std::string> downloadList()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return downloads;
    }
    std::vector<std::pair<std::string, std::string>> loginList()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return logins;
    }

protected:
    // The callback is moved into the client, but the script is copied, so another client made
    // later would get the same one.
    void createServiceClient(std::function<void(const StreamingEventPtr&)> callback) override
    {
        replaceServiceClient(std::make_shared<ScriptedClient>(std::move(callback), script));
    }

private:
    ScriptedClient::Script script;
    std::mutex mutex;
    std::vector<std::string> downloads;
    std::vector<std::pair<std::string, std::string>> logins;
};

// Makes a track list request for one container. The container's name is what the provider compares
// when it decides which lists to withdraw, and what the cancellation line shows.
std::shared_ptr<StreamingGetTracksEvent> trackList(const char* itemId)
{
    auto event = std::make_shared<StreamingGetTracksEvent>();
    event->page.action.itemId = itemId;
    return event;
}

} // namespace

TEST(StreamingEventTest, ReportsAreClaimedOncePerChainAndCompletionClimbs)
{
    auto parent = std::make_shared<StreamingSearchEvent>();
    auto child = std::make_shared<StreamingSearchEvent>();
    child->setParent(parent);
    auto sibling = std::make_shared<StreamingSearchEvent>();
    sibling->setParent(parent);

    // One claim by the child uses up the whole chain: the parent becomes completed and reported,
    // so the parent, its other child and the child itself are all refused afterwards. This is what
    // keeps a request with several parts to a single report.
    EXPECT_TRUE(child->claimReport());
    EXPECT_TRUE(parent->isCompleted());
    EXPECT_TRUE(parent->isReported());
    EXPECT_FALSE(parent->claimReport());
    EXPECT_FALSE(sibling->claimReport());
    EXPECT_FALSE(child->claimReport());

    auto grandchild = std::make_shared<StreamingGetTracksEvent>();
    auto middle = std::make_shared<StreamingGetTracksEvent>();
    auto root = std::make_shared<StreamingGetTracksEvent>();
    middle->setParent(root);
    grandchild->setParent(middle);
    // Completion climbs two levels to the root, but the root is not reported by it: a report has
    // to be claimed separately.
    grandchild->markCompleted();
    EXPECT_TRUE(middle->isCompleted() && root->isCompleted());
    EXPECT_FALSE(root->isReported());
}

TEST(StreamingEventTest, ErrorsBudgetsAndKeys)
{
    auto tracks = trackList("A");
    // Given a total first, so that the reset to 0 by the error can be seen. The false passed to
    // setError means not retryable, and it takes the remaining retries to 0 at once.
    tracks->page.action.total = 40;
    tracks->setError(4, "bad", false);
    EXPECT_EQ(tracks->retriesLeft(), 0);
    EXPECT_EQ(tracks->page.action.total, 0);
    EXPECT_TRUE(tracks->isFailed());

    // Without a deck the key is empty, and with one it names the deck, so two requests for the
    // same deck have the same key.
    StreamingGetTrackEvent noDeck;
    EXPECT_EQ(noDeck.deck, -2);
    EXPECT_EQ(noDeck.key(), "");
    EXPECT_TRUE(noDeck.tryNext);
    EXPECT_EQ(StreamingGetTrackEvent(2).key(), "streaming_deck=2");
    EXPECT_TRUE(StreamingSearchEvent().dispatchWhenCompleted);
    EXPECT_EQ(StreamingCheckPairingCodeEvent().key(), "checkpair");
}

TEST(EventWorkerTest, ANewerTrackListSupersedesTheQueuedOneAtOnce)
{
    TestProvider provider(nullptr);
    SignalLog log(provider);
    // Not started: the events stay queued.
    provider.postEvent(trackList("old"));
    // A request of another type in between: it must neither cancel the waiting track list nor be
    // cancelled by the next one.
    auto playlists = std::make_shared<StreamingGetPlaylistsEvent>();
    playlists->page.action.itemId = "Top100";
    provider.postEvent(playlists);
    EXPECT_EQ(log.count("actionCancelled"), 0u);
    provider.postEvent(trackList("new"));
    // The cancellation is sent from within postEvent, which is why this works on a provider that
    // was never started and needs no wait.
    EXPECT_EQ(log.starting("actionCancelled"), std::vector<std::string>{"actionCancelled old"});
    provider.updateLoadingStatus();

    // The browse operation's own rule: other containers' track lists go, queued or in flight.
    auto again = trackList("new");
    auto other = trackList("third");
    provider.postEvent(other);
    // The event passed in names the container to spare. The list for "third" belongs to another
    // one, so it is both cancelled and completed, while the playlist request is of another type
    // and stays.
    provider.cancelTrackListsBut(again);
    EXPECT_TRUE(other->isCancelled() && other->isCompleted());
    EXPECT_FALSE(playlists->isCancelled());
}

TEST(EventWorkerTest, LoadingIndicatorsFollowTheAgeOfRequestsInFlightAndShowRetryForQueuedOnes)
{
    FakeClock time;
    TestProvider provider(nullptr);
    provider.setClock(time.clock());
    std::mutex mutex;
    std::map<std::string, int> latest;
    std::vector<std::string> emitted;
    // Runs directly on whichever thread sends the signal, the provider's own included, so the map
    // and the list are guarded.
    auto note = [&](const std::string& what, int state) {
        std::lock_guard<std::mutex> lock(mutex);
        latest[what] = state;
        emitted.push_back(what);
    };
    QObject::connect(
        &provider, &StreamingProvider::categoryLoadingStatus, &provider,
        [&](const QString&, const QString& id, int state) { note("category " + id.toStdString(), state); },
        Qt::DirectConnection);
    QObject::connect(
        &provider, &StreamingProvider::trackListLoadingStatus, &provider,
        [&](const QString&, int state) { note("trackList", state); }, Qt::DirectConnection);
    QObject::connect(
        &provider, &StreamingProvider::searchLoadingStatus, &provider,
        [&](const QString&, int state) { note("search", state); }, Qt::DirectConnection);
    // Asks for a fresh round of signals and returns the last state told for one indicator, or -1
    // if there was none. The connections are direct, so the map is up to date when
    // updateLoadingStatus returns. In the checks below 0 is Ready, 2 is Retry, and 1 is a request
    // in flight for less than five seconds.
    auto state = [&](const std::string& what) {
        provider.updateLoadingStatus();
        std::lock_guard<std::mutex> lock(mutex);
        return latest.count(what) ? latest[what] : -1;
    };

    // Idle: both list indicators are still told, with Ready.
    provider.updateLoadingStatus();
    // Comparing the whole list also shows that no category signal is sent while no category is
    // being loaded.
    EXPECT_EQ(emitted, (std::vector<std::string>{"trackList", "search"}));
    EXPECT_EQ(latest["trackList"], 0);
    EXPECT_EQ(latest["search"], 0);

    auto genres = std::make_shared<StreamingGetCategoriesEvent>();
    genres->action.itemId = "Genres";
    provider.postEvent(genres);
    provider.postEvent(trackList("Top100"));
    // Waiting requests show Retry at once.
    EXPECT_EQ(state("category Genres"), 2);
    EXPECT_EQ(state("trackList"), 2);

    provider.start();
    // Both requests must have reached the client before the states are read: one that is still
    // queued shows 2 and not 1.
    ASSERT_TRUE(waitUntil([&] {
        return provider.client()->count(StreamingEventGetTracks) == 1 &&
               provider.client()->count(StreamingEventGetCategories) == 1;
    }));
    EXPECT_EQ(state("category Genres"), 1);
    EXPECT_EQ(state("trackList"), 1);
    EXPECT_EQ(state("search"), 0);
    // At 5000 ms the two requests in flight change from 1 to 2, though nothing has failed and the
    // client has not answered.
    time.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(state("category Genres"), 2);
    EXPECT_EQ(state("trackList"), 2);

    auto search = std::make_shared<StreamingSearchEvent>();
    provider.postEvent(search);
    ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventSearch) == 1; }));
    EXPECT_EQ(state("search"), 2) << "a search in flight shows Retry whatever its age";

    // Withdrawn, it counts for no indicator any more; one still queued never reaches the service.
    provider.withdrawSearches();
    EXPECT_TRUE(search->isCancelled() && search->isCompleted());
    EXPECT_EQ(state("search"), 0);
}

// Withdraws a search that has not left the queue yet, and checks that this neither touches the
// track list waiting beside it nor stops a search posted later.
TEST(EventWorkerTest, AWithdrawnQueuedSearchLeavesTheQueueCompleted)
{
    TestProvider provider(nullptr);
    auto first = std::make_shared<StreamingSearchEvent>();
    first->setKey("search1");
    auto parent = std::make_shared<StreamingSearchEvent>();
    // The parent is there to show that completion climbs when a search is withdrawn, just as when
    // it is answered.
    first->setParent(parent);
    provider.postEvent(first);
    provider.postEvent(trackList("kept"));
    provider.withdrawSearches();
    EXPECT_TRUE(first->isCancelled() && first->isCompleted() && parent->isCompleted());

    auto second = std::make_shared<StreamingSearchEvent>();
    second->setKey("search4");
    provider.postEvent(second);
    provider.start();
    ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventGetTracks) == 1; }));
    // Two searches were posted but one reaches the client. It is the second, as the first was
    // cancelled and the second was not.
    ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventSearch) == 1; }));
    EXPECT_FALSE(second->isCancelled());
}

TEST(EventWorkerTest, TearDownWaitsForTheRequestBeingHandledAndDropsTheQueuedOnes)
{
    // The first promise tells the test that the worker is inside the client, and the second keeps
    // it there until the test lets go.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> handled{0};
    auto provider = std::make_unique<TestProvider>([&](const StreamingEventPtr& event, const auto& done) {
        // Only the first call signals and waits. A promise can be set once, so signalling again
        // would throw.
        if (handled++ == 0) {
            entered.set_value();
            released.wait();
        }
        done(event);
    });
    provider->start();
    for (const char* container : {"first", "second", "third"}) {
        auto event = trackList(container);
        event->setKey(container);
        provider->postEvent(event);
    }
    // The wait has a limit, so that a worker that never gets to the client fails the test instead
    // of hanging it.
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    std::atomic<bool> gone{false};
    // The destruction blocks until the handler returns, so it runs on a thread of its own and
    // leaves the test free to release the handler.
    std::thread destroyer([&] {
        provider.reset();
        gone = true;
    });
    // This wait is expected to run out: after 100 ms the provider must still be there, held by the
    // request in the client.
    EXPECT_FALSE(waitUntil([&] { return gone.load(); }, std::chrono::milliseconds(100)))
        << "the provider went while its request was still being handled";
    // The release has to come before the join, or the two threads would wait for each other for
    // good.
    release.set_value();
    destroyer.join();
    EXPECT_EQ(handled.load(), 1) << "a queued request was handled during the teardown";
}

TEST(EventWorkerTest, AnIdleProviderIsTornDownWithoutWaitingForItsWatchdogsPass)
{
    for (int round = 0; round < 5; ++round) {
        auto provider = std::make_shared<TestProvider>(nullptr);
        StreamingProviderNext::Clock slowWatchdog;
        // With an hour between watchdog passes, a teardown that waits for the next pass cannot
        // finish within the wait below.
        slowWatchdog.watchdogPeriod = std::chrono::hours(1);
        slowWatchdog.wallSeconds = [] { return std::int64_t(0); };
        slowWatchdog.sleepSecond = [](const std::atomic<bool>&) {};
        provider->setClock(slowWatchdog);
        provider->start();
        // Shared and not a plain local, because the detached thread may still write to it after a
        // failed assertion has ended this function.
        auto gone = std::make_shared<std::atomic<bool>>(false);
        // Detached, so that a teardown that hangs fails the test instead of stopping the run.
        std::thread([provider = std::move(provider), gone]() mutable {
            provider.reset();
            *gone = true;
        }).detach();
        ASSERT_TRUE(waitUntil([&] { return gone->load(); })) << "round " << round;
    }
}

TEST(EventWorkerTest, ASilentRequestTimesOutThreeTimesThenReportsOnceWithAnEmptyPage)
{
    FakeClock time;
    TestProvider provider(nullptr);
    provider.setClock(time.clock());
    SignalLog log(provider);
    provider.start();
    provider.postEvent(trackList("X"));
    // Each round lets 9900 ms go by without a new attempt, then adds 100 ms to reach the limit of
    // 10000. The first two timeouts send the request again and the third reports it, so no error
    // may show before the loop has ended.
    for (std::size_t dispatch = 1; dispatch <= 3; ++dispatch) {
        ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventGetTracks) == dispatch; }));
        EXPECT_EQ(log.count("genericError"), 0u);
        time.advance(std::chrono::milliseconds(9900));
        // The fake clock has moved but the provider's threads need real time to react, so a resend
        // that comes too early would show up during this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), dispatch) << "timed out early";
        time.advance(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(waitUntil([&] { return log.count("gotTracks") == 1; }));
    EXPECT_EQ(log.starting("genericError"),
              std::vector<std::string>{"genericError Operation timed out / Svc"});
    // The order matters here, not just the presence: the search for the empty page begins at the
    // error line, so a page sent before the error would not be found.
    const auto lines = log.all();
    const auto error = std::find(lines.begin(), lines.end(), "genericError Operation timed out / Svc");
    EXPECT_NE(std::find(error, lines.end(), "gotTracks 0"), lines.end())
        << "the empty page follows the error";
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 3u);
}

TEST(EventWorkerTest, RetriesStartFiveSecondsAfterTheFirstDispatchAndStopAtTheBudget)
{
    FakeClock time;
    std::atomic<bool> retryable{true};
    // Each answer is an error, so an attempt ends at once and only the gap between attempts takes
    // time. The flag is atomic because the test changes it while the worker reads it.
    TestProvider provider([&](const StreamingEventPtr& event, const auto& done) {
        event->setError(3, "Unable to get tracks", retryable);
        done(event);
    });
    provider.setClock(time.clock());
    SignalLog log(provider);
    provider.start();
    provider.postEvent(trackList("X"));
    ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventGetTracks) == 1; }));
    // The gap is counted from the first attempt: at 4900 ms there is still one attempt, and at
    // 5000 the second goes out.
    time.advance(std::chrono::milliseconds(4900));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 1u);
    time.advance(std::chrono::milliseconds(100));
    // At least two and not exactly two, because the third follows without a further gap and may
    // already have gone when the count is read.
    ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventGetTracks) >= 2; }));
    // Already past the spacing: the third attempt goes at once, and is the last.
    ASSERT_TRUE(waitUntil([&] { return log.count("gotTracks") == 1; }));
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 3u);
    EXPECT_EQ(log.count("genericError Unable to get tracks"), 1u);

    // An error that is not retryable ends the request after one attempt: the count goes from 3 to
    // 4, and the page arrives without the clock being moved.
    retryable = false;
    provider.postEvent(trackList("Y"));
    ASSERT_TRUE(waitUntil([&] { return log.count("gotTracks") == 2; }));
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 4u);
}

TEST(EventWorkerTest, ThePreferenceSwitchesTheSimulatedBadNetwork)
{
    auto map = statetreetest::makeMap();
    // The preference starts at its off value, and the provider finds it through the state map it
    // is given.
    const auto preference = map->createProperty(QByteArray("/Client/Preferences/SimBadNetwork"),
                                                StateValue::makeTwoStateValue("Off", "On", false), true);
    FakeClock time;
    TestProvider provider([](const StreamingEventPtr& event, const auto& done) { done(event); }, map.get());
    provider.setClock(time.clock());
    // A roll of 6 means instant failure while the simulation is on. With the roll fixed at 6 from
    // the beginning, the first request passes only because the preference is off.
    provider.setBadNetworkRoll([] { return 6; });
    SignalLog log(provider);
    provider.start();

    provider.postEvent(trackList("off"));
    ASSERT_TRUE(waitUntil([&] { return log.count("gotTracks") == 1; }));
    EXPECT_EQ(log.count("genericError"), 0u);
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 1u);

    // Switched while the provider is running, so the new value must take effect for the next
    // request without a restart.
    translatorCast<TwoStateTranslator>(preference)->toggle(true);
    provider.postEvent(trackList("on"));
    ASSERT_TRUE(waitUntil([&] { return log.count("gotTracks") == 2; }));
    EXPECT_EQ(log.starting("genericError"),
              std::vector<std::string>{"genericError SimBadNetwork Instant Failure / Svc"});
    // Still the one from before: the simulated failure comes ahead of the client, which never sees
    // the second request.
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 1u);
}

TEST(EventWorkerTest, SimulatedBadNetworkFailsOrDropsByTheRoll)
{
    FakeClock time;
    std::atomic<int> roll{6};
    TestProvider provider([](const StreamingEventPtr& event, const auto& done) { done(event); });
    provider.setClock(time.clock());
    // Replaces the preference with a fixed answer, so no state map is needed here.
    provider.setSimBadNetworkReader([] { return true; });
    provider.setBadNetworkRoll([&] { return roll.load(); });
    SignalLog log(provider);
    provider.start();

    provider.postEvent(trackList("six"));
    ASSERT_TRUE(waitUntil([&] { return log.count("gotTracks") == 1; }));
    EXPECT_EQ(log.starting("genericError"),
              std::vector<std::string>{"genericError SimBadNetwork Instant Failure / Svc"});
    // The instant failure is also final: the page is reported without a retry and without the
    // clock being moved.
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 0u);

    // A roll of 5 drops the request without a word: no client call, no error and no page, so only
    // the timeout can bring it back.
    roll = 5;
    provider.postEvent(trackList("five"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(log.count("gotTracks"), 1u);
    // The roll has to change before the clock moves. At 10000 ms the dropped request is sent again
    // and rolls anew, and with 1 it goes through to the client.
    roll = 1;
    time.advance(std::chrono::milliseconds(10000));
    ASSERT_TRUE(waitUntil([&] { return log.count("gotTracks") == 2; }));
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 1u);
    // The single error belongs to the first request. The dropped one recovered in its second
    // attempt and reported none.
    EXPECT_EQ(log.count("genericError"), 1u);
}

TEST(EventWorkerTest, AnExceptionInTheClientIsARetryableInternalError)
{
    // The client records the event before the script throws, so the attempts can be counted
    // although no answer is ever given.
    TestProvider provider([](const StreamingEventPtr&, const auto&) { throw std::runtime_error("boom"); });
    FakeClock time;
    provider.setClock(time.clock());
    SignalLog log(provider);
    provider.start();
    provider.postEvent(trackList("X"));
    ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventGetTracks) == 1; }));
    // Opens the gap for the second attempt, and the third follows at once. The exception is thus
    // treated like any retryable error, with three attempts and one report.
    time.advance(std::chrono::milliseconds(5000));
    ASSERT_TRUE(waitUntil([&] { return log.count("gotTracks") == 1; }));
    EXPECT_EQ(provider.client()->count(StreamingEventGetTracks), 3u);
    EXPECT_EQ(log.count("genericError An internal error occurred"), 1u);
}

TEST(EventWorkerTest, LogoutAnswersEndTheSessionOrLogInAgain)
{
    // Status 2 on a login makes the provider report success; the test starts from such a login so
    // that there is a session to lose.
    TestProvider provider([](const StreamingEventPtr& event, const auto& done) {
        if (event->type == StreamingEventLogin)
            static_cast<StreamingLoginEvent&>(*event).loginStatus = 2;
        if (event->type == StreamingEventLogout)
            static_cast<StreamingLogoutEvent&>(*event).status = 1;
        done(event);
    });
    SignalLog log(provider);
    provider.setAccountLabel("dj");
    provider.start();
    provider.postEvent(std::make_shared<StreamingLoginEvent>());
    ASSERT_TRUE(waitUntil([&] { return log.count("loginSucceeded") == 1; }));
    EXPECT_EQ(log.starting("loginSucceeded")[0], "loginSucceeded Svc dj {\"provider\":\"Svc\"}");

    // The service ended the login by itself.
    provider.client()->callback(std::make_shared<StreamingLogoutEvent>());
    std::shared_ptr<StreamingLogoutEvent> lost = std::make_shared<StreamingLogoutEvent>();
    lost->status = 1;
    provider.client()->callback(lost);
    ASSERT_EQ(provider.loginList().size(), 1u);
    EXPECT_EQ(provider.loginList()[0].second, "{\"provider\":\"Svc\"}");
    EXPECT_EQ(log.count("loggedOut"), 0u);
}

TEST(EventWorkerTest, ANewerRequestForTheSameDeckInFlightSuppressesTheDownload)
{
    std::mutex mutex;
    // Keeps both requests open without answering, so the test decides in which order the answers
    // come.
    std::vector<StreamingEventPtr> held;
    TestProvider provider([&](const StreamingEventPtr& event, const auto&) {
        std::lock_guard<std::mutex> lock(mutex);
        held.push_back(event);
    });
    SignalLog log(provider);
    provider.start();
    auto first = std::make_shared<StreamingGetTrackEvent>(1);
    first->downloadLocation = "http://a";
    first->streamFormat = "mp4";
    provider.postEvent(first);
    ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventGetTrack) == 1; }));
    auto second = std::make_shared<StreamingGetTrackEvent>(1);
    second->downloadLocation = "http://b";
    second->streamFormat = "aac";
    provider.postEvent(second);
    // The second request must already be with the client when the first is answered, since that is
    // what makes the first one outdated.
    ASSERT_TRUE(waitUntil([&] { return provider.client()->count(StreamingEventGetTrack) == 2; }));
    provider.client()->callback(first);
    EXPECT_TRUE(provider.downloadList().empty());
    provider.client()->callback(second);
    EXPECT_EQ(provider.downloadList(), std::vector<std::string>{"http://b 1 aac"});

    // Information only: the track is shown, nothing is downloaded.
    auto info = std::make_shared<StreamingGetTrackEvent>();
    info->identifier = "7";
    // This special deck value stands for a request without a player. The track is still signalled,
    // with -1 as its deck, and the download list keeps its one entry.
    info->deck = StreamingGetTrackEvent::InformationOnly;
    info->track.title = "T";
    info->downloadLocation = "http://c";
    provider.client()->callback(info);
    EXPECT_EQ(log.starting("gotTrack"), std::vector<std::string>{"gotTrack T -1"});
    EXPECT_EQ(provider.downloadList().size(), 1u);
}

// The provider's threads may still emit after a case's log has gone (the log is a local that ends
// before the provider): what they emit then reaches nothing that has gone.
TEST(PairingPollerTest, AnAnswerEmittedAfterTheLogWentReachesNoLog)
{
    TestProvider provider(nullptr);
    {
        SignalLog log(provider);
        emit provider.pairingCode(QStringLiteral("CODE1"));
        EXPECT_EQ(log.count("pairingCode"), 1u);
    }
    // The first log has been destroyed by now. Its connections must have ended with it, or this
    // signal would call into an object that no longer exists.
    std::thread late([&provider] { emit provider.pairingCode(QStringLiteral("CODE2 from the worker")); });
    late.join();
    SignalLog next(provider);
    emit provider.pairingCode(QStringLiteral("CODE3"));
    // The new log holds only what was sent after it was made, so neither of the two earlier codes
    // is in it.
    EXPECT_EQ(next.all(), std::vector<std::string>{"pairingCode CODE3"});
}

// Runs the poller through the whole life of one code until a second one is fetched, with time
// moving only when the poller sleeps.
TEST(PairingPollerTest, CountsDownEverySecondChecksAtTheIntervalAndRenewsTheCode)
{
    FakeClock time;
    std::atomic<int> codes{0};
    std::mutex mutex;
    std::vector<std::int64_t> checksAt;
    TestProvider provider([&](const StreamingEventPtr& event, const auto& done) {
        if (event->type == StreamingEventGetPairingCode) {
            auto& code = static_cast<StreamingGetPairingCodeEvent&>(*event);
            // A code is checked every 5 seconds and runs out 30 seconds after it was given, so six
            // checks fit in before the next code. The counter makes the codes CODE1, CODE2 and so
            // on.
            code.pollInterval = 5;
            code.expiry = time.wall + 30;
            code.pairingCode = "CODE" + std::to_string(++codes);
            code.pairingUri = "https://pair.invalid/";
        } else if (event->type == StreamingEventCheckPairingCode) {
            std::lock_guard<std::mutex> lock(mutex);
            // Notes the second in which the worker handles the check, which is compared with the
            // plan at the end.
            checksAt.push_back(time.wall);
        }
        done(event);
    });
    auto clock = time.clock();
    std::atomic<int> sleeps{0};
    clock.sleepSecond = [&](const std::atomic<bool>&) {
        // The checks are handled on the worker's thread: the poller's second does not end
        // before the worker has taken the checks posted so far, however busy the machine is.
        // The first check follows the first second, then one every five (as far as asserted).
        const int n = ++sleeps;
        if (n >= 2 && n <= 27) {
            // How many checks must have been handled by this sleep: 1 for sleeps 2 to 6, 2 for
            // sleeps 7 to 11, and so on up to (27 - 2) / 5 + 1 = 6 for sleep 27.
            const std::size_t posted = std::size_t((n - 2) / 5 + 1);
            // The limit keeps the poller from being stuck here if a check never comes; the
            // assertions at the end would then fail instead.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (checksAt.size() >= posted)
                        break;
                }
                if (std::chrono::steady_clock::now() > end)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // Time moves on only after the wait above, so a check posted after the first sleep is
        // still noted at second 1 and not later.
        ++time.wall;
    };
    provider.setClock(clock);
    SignalLog log(provider);
    provider.start();
    const std::int64_t start = time.wall;
    provider.initiatePairing();
    ASSERT_TRUE(waitUntil([&] { return codes >= 2; }, std::chrono::milliseconds(20000)));
    provider.stopPairing();

    std::vector<std::string> countdown = log.starting("countdown");
    ASSERT_GE(countdown.size(), 29u);
    // One second has passed before the first line appears, so a life of 30 seconds counts down
    // from 29 to 1.
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(countdown[std::size_t(i)], "countdown " + std::to_string(29 - i));
    EXPECT_EQ(log.starting("pairingCode").at(0), "pairingCode CODE1");
    EXPECT_EQ(log.starting("pairingCode").at(1), "pairingCode CODE2");
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(checksAt.size(), 6u);
    // The checks are expected 1, 6, 11, 16, 21 and 26 seconds after the start.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(checksAt[i] - start, std::int64_t(1 + 5 * i));
}

TEST(PairingPollerTest, GivesUpAfterTheFourthFailureAndLogsInWhenPaired)
{
    FakeClock time;
    std::atomic<bool> paired{false};
    // The flag selects one of two services: while it is false a request for a code fails, and once
    // it is true a code is given and the first check reports the pairing with both tokens.
    TestProvider provider([&](const StreamingEventPtr& event, const auto& done) {
        if (event->type == StreamingEventCheckPairingCode && paired) {
            auto& check = static_cast<StreamingCheckPairingCodeEvent&>(*event);
            check.paired = true;
            check.accessToken = "at";
            check.refreshToken = "rt";
        } else if (event->type == StreamingEventGetPairingCode && !paired) {
            event->setError(5, "down", true);
        } else if (event->type == StreamingEventGetPairingCode) {
            auto& code = static_cast<StreamingGetPairingCodeEvent&>(*event);
            code.pollInterval = 2;
            code.expiry = time.wall + 60;
        } else if (event->type == StreamingEventCheckPairingCode) {
            event->setError(5, "down", true);
        }
        done(event);
    });
    auto clock = time.clock();
    clock.sleepSecond = [&](const std::atomic<bool>&) {
        // The wall time jumps a second per sleep, so a short real pause gives the worker's thread
        // time to answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++time.wall;
    };
    provider.setClock(clock);
    SignalLog log(provider);
    provider.start();
    provider.initiatePairing();
    ASSERT_TRUE(waitUntil([&] { return log.count("hideLoginDialog") == 1; }));
    // Comparing the whole list shows that the repeated failures lead to one report. It ends in
    // "keep", and no login is attempted.
    EXPECT_EQ(log.starting("loginFailed"),
              std::vector<std::string>{
                  "loginFailed Svc Unable to contact the Svc servers at this time. Please try again. keep"});
    EXPECT_FALSE(provider.isPairing());
    EXPECT_TRUE(provider.loginList().empty());

    // The same provider pairs again after giving up. The flag is set first because the script
    // reads it when the new code is asked for.
    paired = true;
    provider.initiatePairing();
    ASSERT_TRUE(waitUntil([&] { return provider.loginList().size() == 1; }));
    // The tokens from the check are passed on as the account text for a normal login. No label was
    // set, so the provider's own name stands in its place.
    EXPECT_EQ(
        provider.loginList()[0],
        std::make_pair(std::string("Svc"),
                       std::string("{\"accessToken\":\"at\",\"provider\":\"Svc\",\"refreshToken\":\"rt\"}")));
    EXPECT_FALSE(provider.isPairing());
}

TEST(PairingPollerTest, ACodeWithoutAnIntervalIsCheckedOncePerSecond)
{
    FakeClock time;
    std::atomic<int> checks{0};
    TestProvider provider([&](const StreamingEventPtr& event, const auto& done) {
        if (event->type == StreamingEventGetPairingCode) {
            auto& code = static_cast<StreamingGetPairingCodeEvent&>(*event);
            // An interval of 0 must not lead to a check on each pass or to a division by zero; the
            // poller has to fall back to one second.
            code.pollInterval = 0;
            // Long enough for this one code to last through the 20 seconds that the test needs.
            code.expiry = time.wall + 300;
        } else if (event->type == StreamingEventCheckPairingCode) {
            ++checks;
        }
        done(event);
    });
    auto clock = time.clock();
    clock.sleepSecond = [&](const std::atomic<bool>&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++time.wall;
    };
    provider.setClock(clock);
    provider.start();
    const std::int64_t start = time.wall;
    provider.initiatePairing();
    ASSERT_TRUE(waitUntil([&] { return time.wall - start >= 20; }));
    provider.stopPairing();
    // The poller's seconds go on until the stop is taken, more of them on a busy machine: the
    // checks are counted against the seconds that passed, once the poller has gone.
    const std::int64_t seconds = time.wall - start;
    EXPECT_GE(seconds, 20);
    // The bound is an upper one, because the worker may not have handled the latest checks yet.
    // The extra one leaves room for a check at the edge of the measured time.
    EXPECT_LE(checks.load(), seconds + 1);
}

TEST(EventWorkerTest, ResultsReachReceiversOnTheGuiThreadQueued)
{
    TestProvider provider([](const StreamingEventPtr& event, const auto& done) {
        // The cast has no test of the type before it, so only category requests may be posted in
        // this case.
        static_cast<StreamingGetCategoriesEvent&>(*event).categories.resize(3);
        done(event);
    });
    // Lives on the test's thread, so with a queued connection the handler runs here and not on the
    // worker. That is why the list needs no mutex.
    QObject receiver;
    std::vector<std::size_t> received;
    QObject::connect(
        &provider, &StreamingProviderNext::gotCategories, &receiver,
        [&](const Streaming::APIAction&, const std::vector<Streaming::Category>& categories) {
            received.push_back(categories.size());
        },
        Qt::QueuedConnection);
    provider.start();
    provider.postEvent(std::make_shared<StreamingGetCategoriesEvent>());
    // The queued call is delivered only by the event loop of this thread, so the wait has to
    // process events while it polls.
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::size_t>{3});
}
