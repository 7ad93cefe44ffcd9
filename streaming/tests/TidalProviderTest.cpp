#include "streaming/tests/ProviderFixture.h"

#include "core/statetree/StateValue.h"
#include "core/tests/SignalSpy.h"
#include "core/tests/StateTreeTestSupport.h"
#include "streaming/providers/TidalProvider.h"
#include "streaming/tidal/TidalAPI.h"
#include "streaming/tidal/TidalCommands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

namespace {

// Keeps the commands instead of running them.
class RecordingTidalProvider : public TidalProvider
{
public:
    using TidalProvider::TidalProvider;
    std::vector<std::unique_ptr<TidalCommand>> posted;

protected:
    void post(TidalCommand* command) override { posted.emplace_back(command); }
};

class TidalProviderTest : public ProviderFixture
{
protected:
    void SetUp() override
    {
        ProviderFixture::SetUp();
        QSettings().setValue(QStringLiteral("Streaming/Tidal/ApiBase"),
                             QString::fromStdString(server.url("/v1/")));
    }
};

TEST_F(TidalProviderTest, AuthorisationTextsChooseTheLoginOrFail)
{
    struct Case
    {
        const char* auth;
        int command;         // 0: none
        const char* failure; // empty: none
    } cases[] = {
        {R"({"provider":"TIDAL","username":"dj","password":"x"})", 1, ""},
        {R"({"provider":"TIDAL","accessToken":"a","refreshToken":"r"})", 12, ""},
        {R"({"provider":"Other","username":"dj","password":"x"})", 0, "Unknown provider"},
        {"not json", 0, "Unknown provider"},
        {R"({"provider":"TIDAL","username":"dj"})", 0, "Missing username or password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.auth);
        RecordingTidalProvider provider(nullptr, map.get());
        qm25test::SignalSpy failed(&provider, &StreamingProvider::loginFailed);
        provider.loginToService(QStringLiteral("dj"), QString::fromUtf8(c.auth));
        ASSERT_EQ(provider.posted.size(), c.command ? 1u : 0u);
        if (c.command)
            EXPECT_EQ(provider.posted[0]->type, c.command);
        ASSERT_EQ(failed.count(), *c.failure ? 1 : 0);
        if (*c.failure) {
            EXPECT_EQ(failed.at(0).at(1).toString(), QString::fromUtf8(c.failure));
            EXPECT_TRUE(failed.at(0).at(2).toBool());
        }
    }
}

TEST_F(TidalProviderTest, CodecsSizesAndQualityFollowTheirTables)
{
    const std::pair<const char*, const char*> codecs[] = {{"FLAC", "flac"},     {"flac", "flac"},
                                                          {"AAC", "aac"},       {"mp4a.40.5", "mp4"},
                                                          {"mp4a.40.2", "mp4"}, {"opus", "mp3"}};
    for (const auto& [codec, extension] : codecs)
        EXPECT_EQ(TidalProvider::extensionForCodec(codec), extension) << codec;

    RecordingTidalProvider provider(nullptr, map.get());
    Streaming::Track track;
    track.duration = 180000;
    EXPECT_EQ(provider.estimatedTrackSize(track), 7200000);
    provider.setConfigurationOption(QStringLiteral("quality"), QStringLiteral("LOW"));
    EXPECT_EQ(provider.estimatedTrackSize(track), 2160000);
    track.fileType = "flac";
    EXPECT_EQ(provider.estimatedTrackSize(track), 100000);
    ASSERT_EQ(provider.posted.size(), 1u);
    EXPECT_EQ(static_cast<TidalSetQualityCommand&>(*provider.posted[0]).quality, "LOW");
    EXPECT_TRUE(provider.getConfigurationOptions().contains(
        QStringLiteral("\"selectedLabel\": \"Normal (96kb/s HE-AAC)\"")));
}

TEST_F(TidalProviderTest, ATrackIsLoggedInForLookedUpAndDownloadedFromTheService)
{
    const std::string manifest =
        QByteArray::fromStdString(R"({"urls":[")" + server.url("/audio") + R"("],"codecs":["mp4a.40.5"]})")
            .toBase64()
            .toStdString();
    server.route("/v1/login/username",
                 {200, "OK", {}, R"({"userId":7,"sessionId":"s-1","countryCode":"NO"})"});
    server.route("/v1/tracks/5",
                 {200, "OK", {}, R"({"id":5,"title":"Five","duration":2,"artists":[{"name":"A"}]})"});
    server.route("/v1/tracks/5/playbackinfopostpaywall",
                 {200,
                  "OK",
                  {},
                  R"({"audioQuality":"HIGH","manifestMimeType":"application/vnd.tidal.bts","manifest":")" +
                      manifest + R"("})"});
    server.route("/audio", {200, "OK", {}, std::string(5000, 'x')});

    TidalProvider provider(nullptr, map.get());
    provider.startService();
    qm25test::SignalSpy succeeded(&provider, &StreamingProvider::loginSucceeded);
    qm25test::SignalSpy failed(&provider, &StreamingProvider::loginFailed);
    // The first user-name login of a run is refused by design; the second goes through.
    tidal::TidalAPI::setPasswordLoginRefused(true);
    provider.login(QStringLiteral("dj"), QStringLiteral("secret"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 10000));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("TIDAL session expired. Please pair again."));
    provider.login(QStringLiteral("dj"), QStringLiteral("secret"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.count() == 1; }, 10000));
    EXPECT_EQ(succeeded.at(0).at(1).toString(), QStringLiteral("TIDAL"));
    const auto logins = server.recorded();
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[1].method, "POST");
    EXPECT_NE(logins[1].body.find("username=dj"), std::string::npos);

    qm25test::SignalSpy completed(&provider, &StreamingProvider::downloadCompleted);
    provider.getTrackById(QStringLiteral("5"), 2, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, 10000));
    const QString path = completed.at(0).at(1).toString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(QFile(path).size(), 5000);
    EXPECT_EQ(completed.at(0).at(2).toInt(), 2);
    EXPECT_EQ(completed.at(0).at(3).value<Streaming::Track>().title, "Five");
    EXPECT_EQ(QString::fromStdString(provider.pingUrl()), QString::fromStdString(server.url("/v1/ping")));
}

// The authorisation texts of the provider's sign-ins, as its worker thread reports them.
struct SignIns
{
    explicit SignIns(StreamingProvider& provider)
    {
        QObject::connect(&provider, &StreamingProvider::loginSucceeded,
                         [this](const QString&, const QString&, const QString& auth) {
                             std::lock_guard<std::mutex> lock(mutex);
                             texts.push_back(auth);
                         });
    }
    bool waitFor(std::size_t count)
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return texts.size() >= count;
            },
            10000);
    }
    QString at(std::size_t index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.at(index);
    }
    std::mutex mutex;
    std::vector<QString> texts;
};

// A user-name login is remembered by what the service handed back for its session, never by
// the password, and what is remembered signs in again.
TEST_F(TidalProviderTest, AUserNameLoginIsRememberedByItsSessionsTokensNeverByThePassword)
{
    const struct
    {
        const char* answer;
        const char* remembered;
    } cases[] = {
        {R"({"userId":7,"sessionId":"s-1","countryCode":"NO","accessToken":"A-9","refreshToken":"R-9"})",
         R"({"accessToken":"A-9","provider":"TIDAL","refreshToken":"R-9","username":"dj"})"},
        {R"({"userId":7,"sessionId":"s-1","countryCode":"NO","access_token":"A-8","refresh_token":"R-8"})",
         R"({"accessToken":"A-8","provider":"TIDAL","refreshToken":"R-8","username":"dj"})"},
        // No token handed back: nothing to sign in with later, and still no password.
        {R"({"userId":7,"sessionId":"s-1","countryCode":"NO"})", R"({"provider":"TIDAL","username":"dj"})"},
    };
    server.route("/v1/sessions", {200, "OK", {}, R"({"userId":7,"sessionId":"s-2","countryCode":"NO"})"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        server.route("/v1/login/username", {200, "OK", {}, c.answer});
        TidalProvider provider(nullptr, map.get());
        provider.startService();
        SignIns signIns(provider);
        tidal::TidalAPI::setPasswordLoginRefused(false);
        provider.login(QStringLiteral("dj"), QStringLiteral("s3cret-pw"));
        ASSERT_TRUE(signIns.waitFor(1));
        const QString remembered = signIns.at(0);
        EXPECT_EQ(remembered.toStdString(), c.remembered);
        EXPECT_FALSE(remembered.contains(QStringLiteral("s3cret-pw")));
        if (!remembered.contains(QStringLiteral("accessToken")))
            continue;

        const std::size_t sent = server.requestCount();
        provider.loginToService(QStringLiteral("TIDAL"), remembered);
        ASSERT_TRUE(signIns.waitFor(2));
        EXPECT_EQ(signIns.at(1), remembered) << "a token login keeps its record";
        const auto requests = server.recorded();
        ASSERT_EQ(requests.size(), sent + 1);
        EXPECT_EQ(requests.back().target.substr(0, 12), "/v1/sessions");
        EXPECT_EQ(requests.back().headers.at("Authorization"),
                  "Bearer " + QJsonDocument::fromJson(remembered.toUtf8())
                                  .object()
                                  .value(QStringLiteral("accessToken"))
                                  .toString()
                                  .toStdString());
    }
}

} // namespace

namespace {

TEST_F(TidalProviderTest, APairingShowsItsCodeAndSignsInWithTheTokensItGot)
{
    QSettings().setValue(QStringLiteral("Streaming/Tidal/AuthBase"),
                         QString::fromStdString(server.url("/auth/")));
    server.route("/auth/oauth2/device_authorization",
                 {200, "OK", {}, R"({"userCode":"KX4","interval":1,"expiresIn":300,"deviceCode":"d-1",
                                     "verificationUri":"link.test/device"})"});
    server.route("/auth/oauth2/token", {200, "OK", {}, R"({"access_token":"A-1","refresh_token":"R-1"})"});
    server.route("/v1/sessions", {200, "OK", {}, R"({"userId":7,"sessionId":"s-2","countryCode":"NO"})"});

    TidalProvider provider(nullptr, map.get());
    provider.startService();
    qm25test::SignalSpy code(&provider, &StreamingProvider::pairingCode);
    qm25test::SignalSpy link(&provider, &StreamingProvider::pairingURI);
    qm25test::SignalSpy succeeded(&provider, &StreamingProvider::loginSucceeded);
    provider.initiatePairing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.count() == 1; }, 10000));
    ASSERT_EQ(code.count(), 1);
    EXPECT_EQ(code.at(0).at(0).toString(), QStringLiteral("KX4"));
    EXPECT_EQ(link.at(0).at(0).toString(), QStringLiteral("https://link.test/device"));
    EXPECT_EQ(succeeded.at(0).at(1).toString(), QStringLiteral("TIDAL"));
    const QString auth = succeeded.at(0).at(2).toString();
    EXPECT_TRUE(auth.contains(QStringLiteral("\"accessToken\":\"A-1\""))) << auth.toStdString();

    std::vector<std::string> targets;
    std::string bearer;
    for (const auto& request : server.recorded()) {
        targets.push_back(request.target.substr(0, request.target.find('?')));
        if (targets.back() == "/v1/sessions")
            bearer = request.headers.count("Authorization") ? request.headers.at("Authorization") : "";
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"/auth/oauth2/device_authorization", "/auth/oauth2/token",
                                                 "/v1/sessions"}));
    EXPECT_EQ(bearer, "Bearer A-1");
}

} // namespace

namespace {

// What the provider's browse and search signals carried, as the library's tree models get it.
struct Heard
{
    std::mutex mutex;
    std::vector<std::vector<Streaming::Category>> folders;
    std::vector<std::pair<QString, Streaming::Paging<Streaming::Album>>> albums;
    std::vector<std::string> results;

    explicit Heard(StreamingProvider& provider)
    {
        QObject::connect(
            &provider, &StreamingProvider::gotCategories,
            [this](const Streaming::APIAction&, const std::vector<Streaming::Category>& categories) {
                std::lock_guard<std::mutex> lock(mutex);
                folders.push_back(categories);
            });
        QObject::connect(&provider, &StreamingProvider::gotAlbumContainerContent,
                         [this](const QString& container, const Streaming::Paging<Streaming::Album>& page) {
                             std::lock_guard<std::mutex> lock(mutex);
                             albums.emplace_back(container, page);
                         });
        const auto note = [this](const std::string& what, std::size_t items) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(what + " " + std::to_string(items));
        };
        QObject::connect(&provider, &StreamingProvider::albumSearchResult,
                         [note](const Streaming::Paging<Streaming::Album>& page, int) {
                             note("albums", page.items.size());
                         });
        QObject::connect(&provider, &StreamingProvider::playlistSearchResult,
                         [note](const Streaming::Paging<Streaming::Playlist>& page, int) {
                             note("playlists", page.items.size());
                         });
        QObject::connect(&provider, &StreamingProvider::artistSearchResult,
                         [note](const Streaming::Paging<Streaming::Artist>& page, int) {
                             note("artists", page.items.size());
                         });
        QObject::connect(
            &provider, &StreamingProvider::trackSearchResult,
            [note](const Streaming::Paging<Streaming::Track>& page) { note("tracks", page.items.size()); });
    }
    template <typename Predicate> bool waitFor(Predicate predicate)
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return predicate();
            },
            10000);
    }
};

Streaming::APIAction opening(const std::string& containerId)
{
    Streaming::APIAction action;
    action.kind = 1;
    action.itemId = QString::fromStdString(containerId);
    return action;
}

TEST_F(TidalProviderTest, AFolderOfTheServiceIsOpenedDownToItsAlbums)
{
    server.route("/v1/featured", {200, "OK", {}, R"([{"name":"Pop","path":"pop"}])"});
    server.route("/v1/featured/pop", {200, "OK", {}, R"({"hasPlaylists":true,"hasAlbums":true})"});
    server.route("/v1/featured/pop/albums/",
                 {200, "OK", {}, R"({"totalNumberOfItems":31,"items":[{"id":11,"title":"Pop LP"}]})"});
    TidalProvider provider(nullptr, map.get());
    provider.startService();
    Heard heard(provider);

    const std::vector<Streaming::Category> roots = provider.rootCategories();
    std::vector<std::string> names;
    for (const auto& root : roots)
        names.push_back(root.name);
    EXPECT_EQ(names, (std::vector<std::string>{"My Playlists", "My Collection", "Featured", "Genres", "Moods",
                                               "TIDAL Rising"}));
    provider.performAction(opening(roots[2].id));
    ASSERT_TRUE(heard.waitFor([&] { return heard.folders.size() == 1; }));
    ASSERT_EQ(heard.folders[0].size(), 1u);
    const Streaming::Category pop = heard.folders[0][0];
    EXPECT_EQ(pop.name, "Pop");
    EXPECT_NE(pop.id, "pop");

    provider.performAction(opening(pop.id));
    ASSERT_TRUE(heard.waitFor([&] { return heard.folders.size() == 2; }));
    ASSERT_EQ(heard.folders[1].size(), 2u);
    const Streaming::Category albums = heard.folders[1][1];
    EXPECT_EQ(albums.name, "Albums");
    EXPECT_EQ(albums.contentType, Streaming::CategoryContentAlbums);

    Streaming::APIAction window = opening(albums.id);
    window.offset = 50;
    provider.performAction(window);
    ASSERT_TRUE(heard.waitFor([&] { return heard.albums.size() == 1; }));
    EXPECT_EQ(heard.albums[0].first, QString::fromStdString(albums.id));
    const auto& page = heard.albums[0].second;
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].title, "Pop LP");
    EXPECT_EQ(page.items[0].uri, "streaming://TIDAL/Album/11");
    EXPECT_EQ(page.action.total, 31);
    EXPECT_EQ(page.action.offset, 50u);
    EXPECT_EQ(server.recorded().back().target.substr(0, 37), "/v1/featured/pop/albums/?limit=100&of");

    // Opening a folder again replaces what was under it: the old children are gone.
    provider.performAction(opening(roots[2].id));
    ASSERT_TRUE(heard.waitFor([&] { return heard.folders.size() == 3; }));
    EXPECT_NE(heard.folders[2][0].id, pop.id);
    const std::size_t requests = server.requestCount();
    provider.performAction(opening(albums.id));
    EXPECT_EQ(server.requestCount(), requests);
}

TEST_F(TidalProviderTest, ASearchOfEveryKindAnswersAlbumsPlaylistsArtistsThenTracks)
{
    server.route("/v1/search/", {200, "OK", {}, R"({
        "artists":{"items":[{"id":1}]}, "albums":{"items":[{"id":2},{"id":3}]},
        "playlists":{"items":[]}, "tracks":{"items":[{"id":4},{"type":"video","id":5}]}})"});
    TidalProvider provider(nullptr, map.get());
    provider.startService();
    Heard heard(provider);
    Streaming::APIAction search;
    search.kind = 2;
    search.searchCategory = 8;
    search.searchText = QStringLiteral("pop");
    provider.performAction(search);
    ASSERT_TRUE(heard.waitFor([&] { return heard.results.size() == 4; }));
    EXPECT_EQ(heard.results, (std::vector<std::string>{"albums 2", "playlists 0", "artists 1", "tracks 1"}));
    EXPECT_NE(server.recorded().back().target.find("query=pop"), std::string::npos);

    // An album found by the search opens as its track list, numbered from the window's start.
    server.route("/v1/albums/2/tracks",
                 {200, "OK", {}, R"({"totalNumberOfItems":9,"items":[{"id":21},{"id":22}]})"});
    std::vector<Streaming::Paging<Streaming::Track>> lists;
    QObject::connect(&provider, &StreamingProvider::gotTracks,
                     [&](const Streaming::Paging<Streaming::Track>& page) {
                         std::lock_guard<std::mutex> lock(heard.mutex);
                         lists.push_back(page);
                     });
    Streaming::APIAction album = opening("2");
    album.containerKind = 7;
    album.firstPosition = 0;
    provider.performAction(album);
    ASSERT_TRUE(heard.waitFor([&] { return lists.size() == 1; }));
    ASSERT_EQ(lists[0].items.size(), 2u);
    EXPECT_EQ(lists[0].items[1].trackNumber, 2);
    EXPECT_TRUE(lists[0].items[1].hasTrackNumber);
    EXPECT_EQ(lists[0].action.total, 9);
}

TEST_F(TidalProviderTest, AnEmptySearchClearsAndAnAnswerToAnOlderSearchIsDropped)
{
    RecordingTidalProvider provider(nullptr, map.get());
    Heard heard(provider);
    int cleared = 0;
    std::vector<QString> handled;
    std::vector<QString> cancelled;
    QObject::connect(&provider, &StreamingProvider::clearAllSearchResults, [&] { ++cleared; });
    QObject::connect(&provider, &StreamingProvider::actionHandled,
                     [&](const Streaming::APIAction& action) { handled.push_back(action.searchText); });
    QObject::connect(&provider, &StreamingProvider::actionCancelled,
                     [&](const Streaming::APIAction& action) { cancelled.push_back(action.searchText); });
    Streaming::APIAction search;
    search.kind = 2;
    search.searchCategory = 8;
    provider.performAction(search);
    EXPECT_TRUE(provider.posted.empty());
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(handled.size(), 1u);

    search.searchText = QStringLiteral("old");
    provider.performAction(search);
    search.searchText = QStringLiteral("new");
    provider.performAction(search);
    ASSERT_EQ(provider.posted.size(), 2u);
    EXPECT_EQ(provider.posted[1]->type, 7);
    TidalSearchResponse late;
    late.action = static_cast<TidalSearchCommand&>(*provider.posted[0]).action;
    provider.handleResponse(&late);
    EXPECT_EQ(cancelled, std::vector<QString>{QStringLiteral("old")});
    EXPECT_TRUE(heard.results.empty());
}

} // namespace

namespace {

TEST_F(TidalProviderTest, AReceiverToldOfAReplacedRequestCanAskAgainAtOnce)
{
    LoopbackHttpServer::Route held{200, "OK", {}, "[]"};
    held.holdBody = true;
    server.route("/v1/featured", held);
    for (const char* group : {"/v1/genres", "/v1/moods", "/v1/rising/new"})
        server.route(group, {200, "OK", {}, "[]"});
    TidalProvider provider(nullptr, map.get());
    provider.startService();
    const auto roots = provider.rootCategories();
    std::atomic<int> told{0};
    std::future<void> again;
    bool answered = false;
    QObject::connect(&provider, &StreamingProvider::actionCancelled, [&](const Streaming::APIAction&) {
        if (++told > 1)
            return;
        again = std::async(std::launch::async, [&] { provider.performAction(opening(roots[5].id)); });
        answered = again.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    });
    provider.performAction(opening(roots[2].id)); // runs, held by the service
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 10000));
    provider.performAction(opening(roots[3].id)); // waits in the queue
    provider.performAction(opening(roots[4].id)); // and is replaced by this one
    EXPECT_GE(told, 1);
    EXPECT_TRUE(answered);
    server.release();
    again.wait();
}

} // namespace
