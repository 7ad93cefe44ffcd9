/*
 * Tests the SoundCloud client against a loopback HTTP server. A test routes fixed answers, calls
 * the client, then checks both the request the server recorded and the values read from the
 * answer. The settings put the three service bases under /sc, /pub and /v2 of one server, so the
 * start of a recorded target tells which base was used. Failures come back through a RequestError
 * beside whatever could be read. The last test calls the JSON readers directly, without a client.
 */
#include "streaming/soundcloud/SoundCloudWebApi.h"
#include "streaming/tests/LoopbackHttpServer.h"
#include "streaming/tests/SoundCloudFake.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using SoundCloud::SoundCloudWebApi;
using json = nlohmann::json;

class SoundCloudClientTest : public ::testing::Test
{
protected:
    // Keeps requests to the loopback server away from any proxy named in the environment.
    void SetUp() override { qputenv("NO_PROXY", "127.0.0.1,localhost"); }

    // The two client ids come from the fake service, so a target shows which of them an operation
    // used.
    SoundCloud::Settings settings() const
    {
        SoundCloud::Settings values;
        values.partnerBase = server.url("/sc");
        values.publicBase = server.url("/pub");
        values.publicV2Base = server.url("/v2");
        values.clientId = soundcloudfake::ClientId;
        values.searchClientId = soundcloudfake::SearchClientId;
        return values;
    }

    // A client with a token knows its user as soon as it is made, so the answer for
    // /sc/me/features has to be routed before this call. Tests that need no user pass an empty
    // token.
    std::unique_ptr<SoundCloudWebApi> client(const std::string& token = "tok-1")
    {
        return std::make_unique<SoundCloudWebApi>(token, "anon-1", settings());
    }

    // Sets no offset, which the expected targets show as offset=0. The space in the search text
    // makes its encoding visible, as deep%20house.
    static Streaming::APIAction action()
    {
        Streaming::APIAction made;
        made.limit = 20;
        made.searchText = QStringLiteral("deep house");
        made.itemId = QStringLiteral("99");
        return made;
    }

    // Needs at least one recorded request, since back() on an empty list is undefined.
    LoopbackHttpServer::Recorded last() const { return server.recorded().back(); }

    // Builds a page with ids from 1 to count and no next_href: tracks(2) holds ids 1 and 2, titled
    // t1 and t2. Zero gives an empty collection.
    static std::string tracks(int count)
    {
        json items = json::array();
        for (int i = 0; i < count; ++i)
            items.push_back({{"id", i + 1}, {"title", "t" + std::to_string(i + 1)}});
        return json{{"collection", items}}.dump();
    }

    // Each test has its own server, so routes and request counts start afresh. As a fixture member
    // it also outlives the clients made inside a test.
    LoopbackHttpServer server;
};

TEST_F(SoundCloudClientTest, EveryOperationAsksItsAddressWithTheTokenWhereItNeedsOne)
{
    // Must come before client(), which reads the user; the user id 42 then appears in several
    // targets below.
    soundcloudfake::routeService(server);
    auto api = client();
    ASSERT_EQ(api->userUrn(), "soundcloud:users:42");
    const std::string cid = soundcloudfake::ClientId;
    const std::string sid = soundcloudfake::SearchClientId;
    auto secret = action();
    secret.parentId = QStringLiteral("s-secret");
    // This parent id names a list and is no secret: its target below has no secret_token, while
    // "s-secret" is sent as one.
    auto newHot = action();
    newHot.parentId = QStringLiteral("NewHot");
    auto genre = action();
    genre.itemId = QStringLiteral("deephouse");
    Streaming::RequestError error;
    // One row for each call. The target is compared as a whole, so the order of the query
    // parameters counts too. The calls capture api, error and the actions by reference and run
    // while those still exist.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::string method;
        std::string target;
        bool authorised;
    } cases[] = {
        {"searchTracks", [&] { api->searchTracks(action(), error); }, "GET",
         "/sc/search/tracks?q=deep%20house&linked_partitioning=1&client_id=" + cid + "&offset=0&limit=20",
         true},
        {"searchAlbums", [&] { api->searchAlbums(action(), error); }, "GET",
         "/v2/search/albums?client_id=" + sid + "&limit=20&linked_partitioning=1&offset=0&q=deep%20house",
         false},
        {"searchArtists", [&] { api->searchArtists(action(), error); }, "GET",
         "/pub/users?client_id=" + sid + "&limit=20&linked_partitioning=1&offset=0&q=deep%20house", true},
        {"searchPlaylists", [&] { api->searchPlaylists(action(), error); }, "GET",
         "/v2/search/playlists?client_id=" + sid + "&limit=20&offset=0&q=deep%20house", false},
        {"getTrack id", [&] { api->getTrack("7", error); }, "GET",
         "/sc/tracks/soundcloud:tracks:7?client_id=" + cid, true},
        {"getTrack urn", [&] { api->getTrack("soundcloud:tracks:8", error); }, "GET",
         "/sc/tracks/soundcloud:tracks:8?client_id=" + cid, true},
        {"getAlbumTracks", [&] { api->getAlbumTracks(action(), error); }, "GET",
         "/sc/playlists/soundcloud:playlists:99/tracks?linked_partitioning=1&client_id=" + cid +
             "&anonymous_id=anon-1&offset=0&limit=20",
         true},
        {"getArtistTracks", [&] { api->getArtistTracks(action(), error); }, "GET",
         "/sc/users/soundcloud:users:99/tracks/uploads?limit=20&linked_partitioning=1&offset=0", true},
        {"getCategoryPlaylists", [&] { api->getCategoryPlaylists(action(), error); }, "GET", "/sc/trending",
         true},
        {"getMyPlaylists", [&] { api->getMyPlaylists(action(), error); }, "GET",
         "/sc/users/me/playlists?linked_partitioning=1&offset=0&limit=20", true},
        {"getMyAlbums", [&] { api->getMyAlbums(action(), error); }, "GET",
         "/sc/users/me/playlists?linked_partitioning=1&offset=0&limit=20", true},
        {"getMyTracks", [&] { api->getMyTracks(action(), error); }, "GET",
         "/sc/users/soundcloud:users:42/tracks/uploads?limit=20&linked_partitioning=1&offset=0", true},
        {"getLikedTracks", [&] { api->getLikedTracks(action(), error); }, "GET",
         "/sc/users/me/likes/tracks?linked_partitioning=1&offset=0&limit=20", true},
        {"getLikedPlaylists", [&] { api->getLikedPlaylists(action(), error); }, "GET",
         "/sc/users/me/likes/playlists?linked_partitioning=1&offset=0&limit=20", true},
        {"getLikedAlbums", [&] { api->getLikedAlbums(action(), error); }, "GET",
         "/sc/users/me/likes/playlists?linked_partitioning=1&offset=0&limit=20", true},
        {"getHistory", [&] { api->getHistory(action(), error); }, "GET",
         "/sc/recently-played/tracks?linked_partitioning=1", true},
        {"getFollowings", [&] { api->getFollowings(action(), error); }, "GET", "/pub/users/42/followings",
         true},
        {"getStreamTracks", [&] { api->getStreamTracks(action(), error); }, "GET",
         "/pub/me/activities?limit=20&linked_partitioning=1", true},
        {"getStreamPlaylists", [&] { api->getStreamPlaylists(action(), error); }, "GET",
         "/pub/me/activities?limit=20&linked_partitioning=1", true},
        {"getPlaylistTracks secret", [&] { api->getPlaylistTracks(secret, error); }, "GET",
         "/sc/playlists/soundcloud:playlists:99/"
         "tracks?secret_token=s-secret&linked_partitioning=1&client_id=" +
             cid + "&anonymous_id=anon-1&offset=0&limit=20",
         true},
        {"getPlaylistTracks new and hot", [&] { api->getPlaylistTracks(newHot, error); }, "GET",
         "/sc/playlists/soundcloud:playlists:99/tracks?linked_partitioning=1&client_id=" + cid +
             "&anonymous_id=anon-1&offset=0&limit=20",
         true},
        {"getTrendingTracks", [&] { api->getTrendingTracks(genre, error); }, "GET",
         "/sc/trending/music?linked_partitioning=1&client_id=" + cid +
             "&anonymous_id=anon-1&genres=deephouse&offset=0&limit=20",
         true},
        {"fetchMe", [&] { api->fetchMe(error); }, "GET",
         "/sc/me/features?linked_partitioning=1&client_id=" + cid, true},
        {"reportRecentlyPlayed", [&] { api->reportRecentlyPlayed("7"); }, "POST",
         "/sc/recently-played?client_id=" + cid, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requestCount();
        c.call();
        // Exactly one request for each call. A list that also probed its next page would add a
        // second, and last() would then show the probe.
        ASSERT_EQ(server.requestCount(), before + 1);
        // Not const, because headers[...] has to be usable for a header that was not sent; it then
        // reads as empty, which is what the calls without a token expect.
        auto request = last();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.headers["Authorization"], c.authorised ? "OAuth tok-1" : "");
    }
    // Still the request of the last row, the POST. A row added after it would change what is
    // checked here.
    auto report = last();
    EXPECT_EQ(report.body, R"({"track_urn":"soundcloud:tracks:7"})");
    EXPECT_EQ(report.headers["Content-Type"], "application/json");
}

TEST_F(SoundCloudClientTest, IdentifiersFromOutsideCannotLeaveTheirPathSegment)
{
    auto api = client("");
    auto hostile = action();
    // The slashes, the question mark and the equals sign must arrive encoded: "../../me?x=1"
    // becomes "..%2F..%2Fme%3Fx%3D1", one path segment with no query of its own. The dots stay as
    // they are.
    hostile.itemId = QStringLiteral("../../me?x=1");
    hostile.parentId = QStringLiteral("a&b=c");
    Streaming::RequestError error;
    api->getArtistTracks(hostile, error);
    EXPECT_EQ(last().target, "/sc/users/soundcloud:users:..%2F..%2Fme%3Fx%3D1/tracks/"
                             "uploads?limit=20&linked_partitioning=1&offset=0");
    api->getPlaylistTracks(hostile, error);
    // Cuts the target where the fixed parameters begin. The "&" inside the secret is sent as %26,
    // so it cannot be taken for the start of another parameter.
    EXPECT_EQ(last().target.substr(0, last().target.find("&linked")),
              "/sc/playlists/soundcloud:playlists:..%2F..%2Fme%3Fx%3D1/tracks?secret_token=a%26b%3Dc");
    // An id without the urn prefix gets it added, and the rest is encoded in the same way.
    api->getTrack("1/../../me", error);
    EXPECT_EQ(last().target.substr(0, last().target.find('?')),
              "/sc/tracks/soundcloud:tracks:1%2F..%2F..%2Fme");
}

TEST_F(SoundCloudClientTest, TheUserAnswerGivesIdAndTierOrItsError)
{
    // The user id is the part of the urn after the last colon, or all of it when there is none.
    // Features that are null, missing or no object mean no high tier but no error; only an answer
    // that is not JSON gives code 4.
    struct Case
    {
        const char* answer;
        const char* userId;
        bool highTier;
        int code;
    } cases[] = {
        {R"({"urn":"soundcloud:users:42","features":{"content_high_tier":true}})", "42", true, 0},
        {R"({"urn":"plainurn","features":null})", "plainurn", false, 0},
        {R"({"features":"yes"})", "", false, 0},
        {R"({"urn":"soundcloud:users:9"})", "9", false, 0},
        {"<html>oops</html>", "", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Replaces the route before the client is made, so that the client's own first question
        // and the fetchMe below get the same answer.
        server.route("/sc/me/features", {200, "OK", {}, c.answer});
        auto api = client();
        Streaming::RequestError error;
        const SoundCloud::Me me = api->fetchMe(error);
        EXPECT_EQ(me.userId, c.userId);
        // The client keeps the id too, not only the returned value, since later addresses are
        // built from it.
        EXPECT_EQ(api->userId(), c.userId);
        EXPECT_EQ(me.highTier, c.highTier);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, c.code == 4 ? "Failed to parse SoundCloud::Me" : "");
    }

    // The service down: the client is still made, knowing nobody.
    SoundCloud::Settings down = settings();
    // Expects nothing to listen on this port, so the connection itself fails. That is code 5,
    // unlike code 4 for an answer that arrives but cannot be read.
    down.partnerBase = "http://127.0.0.1:1";
    SoundCloudWebApi offline("tok-1", "anon-1", down);
    Streaming::RequestError error;
    offline.fetchMe(error);
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.message, "Failed to get 'me'");
    // Without an id the urn is empty, not a prefix with nothing after it.
    EXPECT_EQ(offline.userUrn(), "");
    EXPECT_FALSE(offline.highTier());
}

TEST_F(SoundCloudClientTest, MediaAddressesGetThePlayersClientAndBothBeaconsAreRead)
{
    // The answer holds beacons twice, inside media and beside it. Their texts differ, and each set
    // lacks a field that the other has, so a mix-up of the two would show.
    server.route("/sc/media/7", {200, "OK", {}, R"({"media":{"http":"R","http_hq":"H","hls":"L",
        "preview_mp3_128_url":"P","beacons":{"play":"inner-play","stop":"inner-stop"}},
        "beacons":{"play":"outer-play","checkpoint":"outer-check"}})"});
    auto api = client("");
    const std::string cid = soundcloudfake::ClientId;
    // An old client_id is replaced, not repeated, while other parameters such as secret_token stay
    // in front. The braces of the anonymous id are sent encoded, as %7Bid%7D.
    const std::pair<std::string, std::string> cases[] = {
        {"/sc/media/7", "/sc/media/7?client_id=" + cid + "&anonymous_id=%7Bid%7D"},
        {"/sc/media/7?client_id=old", "/sc/media/7?client_id=" + cid + "&anonymous_id=%7Bid%7D"},
        {"/sc/media/7?secret_token=s-1&client_id=old",
         "/sc/media/7?secret_token=s-1&client_id=" + cid + "&anonymous_id=%7Bid%7D"},
    };
    for (const auto& [address, target] : cases) {
        SCOPED_TRACE(address);
        const auto [media, beacon] = api->fetchMedia(server.url(address), "{id}");
        EXPECT_EQ(last().target, target);
        EXPECT_EQ(media.streamUrl, "R");
        EXPECT_EQ(media.streamUrlHq, "H");
        EXPECT_EQ(media.hlsUrl, "L");
        EXPECT_EQ(media.previewUrl, "P");
        EXPECT_EQ(media.beacon.play, "inner-play");
        EXPECT_EQ(media.beacon.stop, "inner-stop");
        // A field missing from one set of beacons stays empty and is not filled from the other.
        EXPECT_EQ(media.beacon.checkpoint, "");
        EXPECT_EQ(beacon.play, "outer-play");
        EXPECT_EQ(beacon.checkpoint, "outer-check");
        EXPECT_EQ(beacon.stop, "");
    }
    // Valid JSON of the wrong shape, an array, leaves both results empty.
    server.route("/sc/media/8", {200, "OK", {}, "[1,2]"});
    const auto [none, noBeacon] = api->fetchMedia(server.url("/sc/media/8"), "a");
    EXPECT_EQ(none.streamUrl, "");
    EXPECT_EQ(noBeacon.play, "");
}

TEST_F(SoundCloudClientTest, PagedListsProbeTheNextPageForTheirTotal)
{
    auto api = client("");
    // What the second page holds, and the total that follows: an empty one means the list has
    // ended, 0; one with tracks means there is more, -1.
    const std::pair<std::string, int> probes[] = {{tracks(0), 0}, {tracks(3), -1}};
    for (const auto& [probe, total] : probes) {
        SCOPED_TRACE(total);
        // The first answer is full, 20 tracks for a limit of 20, and names no next page, so only a
        // second request can tell whether more follow.
        server.routeSequence("/sc/users/me/likes/tracks",
                             {{200, "OK", {}, tracks(20)}, {200, "OK", {}, probe}});
        const std::size_t before = server.requestCount();
        Streaming::RequestError error;
        const auto page = api->getLikedTracks(action(), error);
        ASSERT_EQ(server.requestCount(), before + 2);
        // The probe starts where the first page ended: offset 0 + 20 = 20, with the same limit.
        EXPECT_EQ(last().target, "/sc/users/me/likes/tracks?linked_partitioning=1&offset=20&limit=20");
        // The probe's tracks are not added to the page: 20 items and not 23 in the second round.
        EXPECT_EQ(page.items.size(), 20u);
        EXPECT_EQ(page.action.total, total);
        EXPECT_EQ(error.code, 0);
    }

    // The next-page rule over the answer's shapes.
    struct Case
    {
        std::string answer;
        // With items present, a next address gives -2, a null one gives 0 and a missing one gives
        // -1. An empty collection gives 0 whatever next_href says.
        int total;
        // The next address is kept only with total -2; beside an empty collection even "N" is
        // dropped.
        const char* next;
    } cases[] = {
        {R"({"collection":[{"id":1}],"next_href":"N"})", -2, "N"},
        {R"({"collection":[{"id":1}],"next_href":null})", 0, ""},
        {R"({"collection":[{"id":1}]})", -1, ""},
        {R"({"collection":[],"next_href":"N"})", 0, ""},
        {R"({"collection":[]})", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        server.route("/sc/users/soundcloud:users:99/tracks/uploads", {200, "OK", {}, c.answer});
        Streaming::RequestError error;
        const auto page = api->getArtistTracks(action(), error);
        EXPECT_EQ(page.action.total, c.total);
        EXPECT_EQ(page.action.nextAddress.toStdString(), c.next);
    }
}

TEST_F(SoundCloudClientTest, PlaylistTracksHistoryAndCategoriesReadTheirOddShapes)
{
    auto api = client("");
    Streaming::RequestError error;
    // Here the answer is a bare array, without the object and its "collection" that other lists
    // have.
    server.route("/sc/playlists/soundcloud:playlists:99/tracks", {200, "OK", {}, R"([{"id":5},{"id":6}])"});
    auto numbered = action();
    // Track numbers count on from this position: the first track gets 40 + 1 = 41, the second 42.
    numbered.firstPosition = 40;
    const auto page = api->getPlaylistTracks(numbered, error);
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].id, "5");
    EXPECT_EQ(page.items[0].trackNumber, 41);
    EXPECT_EQ(page.items[1].trackNumber, 42);
    EXPECT_TRUE(page.items[1].hasTrackNumber);
    EXPECT_EQ(error.code, 0);

    // The urn "a" comes twice. The history keeps one entry for each urn, and the first one wins,
    // so "a" keeps played_at 1 although the later entry says 3.
    server.route("/sc/recently-played/tracks",
                 {200,
                  "OK",
                  {},
                  R"([{"urn":"a","played_at":1},{"urn":"b","played_at":2},{"urn":"a","played_at":3}])"});
    const auto history = api->getHistory(action(), error);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].urn, "a");
    EXPECT_EQ(history[0].playedAt, 1);
    EXPECT_EQ(history[1].urn, "b");

    struct Case
    {
        // Only the list named by the action's item id is read, so "other" and "later" are passed
        // over. Categories that are empty, missing or no array give no playlists and no error. A
        // wrong element gives code 4, but what was read before it is kept: "house" stays when 7
        // follows.
        const char* answer;
        std::vector<std::string> ids;
        int code;
    } categories[] = {
        {R"({"categories":[{"other":["x"],"music":["deephouse","techno"],"later":["y"]}]})",
         {"deephouse", "techno"},
         0},
        {R"({"categories":[]})", {}, 0},
        {R"({"categories":{}})", {}, 0},
        {R"({"nothing":1})", {}, 0},
        {R"({"categories":[{"music":["house",7]}]})", {"house"}, 4},
        {R"({"categories":["music"]})", {}, 4},
    };
    auto music = action();
    music.itemId = QStringLiteral("music");
    for (const Case& c : categories) {
        SCOPED_TRACE(c.answer);
        server.route("/sc/trending", {200, "OK", {}, c.answer});
        // A new error for each row, so a failure in one cannot show up in the next.
        Streaming::RequestError failure;
        const auto playlists = api->getCategoryPlaylists(music, failure);
        std::vector<std::string> ids;
        for (const auto& playlist : playlists.items)
            ids.push_back(playlist.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(failure.code, c.code);
    }
}

TEST_F(SoundCloudClientTest, ActivityAndSearchElementsOfTheWrongKindAreSkippedOrFail)
{
    auto api = client("");
    // Only the first and last entries count as tracks: they have both a track type and an origin.
    // The others lack a type, lack an origin, have a null one or are a playlist, and are skipped
    // without an error.
    server.route("/pub/me/activities", {200, "OK", {}, R"({"collection":[
        {"type":"track","origin":{"id":1}},
        {"origin":{"id":2}},
        {"type":"track-repost"},
        {"type":"track","origin":null},
        {"type":"playlist","origin":{"id":3,"kind":"playlist"}},
        {"type":"track-repost","origin":{"id":4}}]})"});
    Streaming::RequestError error;
    const auto stream = api->getStreamTracks(action(), error);
    ASSERT_EQ(stream.items.size(), 2u);
    EXPECT_EQ(stream.items[0].id, "1");
    EXPECT_EQ(stream.items[1].id, "4");
    EXPECT_EQ(error.code, 0);
    // The same answer read for playlists gives only the entry that the track reader passed over,
    // id 3.
    const auto playlists = api->getStreamPlaylists(action(), error);
    ASSERT_EQ(playlists.items.size(), 1u);
    EXPECT_EQ(playlists.items[0].id, "3");

    // A type that is present but no string is a failure, unlike a missing one. The track read
    // before it is still returned.
    server.route("/pub/me/activities", {200, "OK", {}, R"({"collection":[{"type":"track","origin":{"id":1}},
        {"type":5,"origin":{"id":2}}]})"});
    const auto broken = api->getStreamTracks(action(), error);
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.message, "Failed to parse stream track");
    EXPECT_EQ(broken.items.size(), 1u);

    // A different kind is skipped, while a kind that is no string fails. So id 2 goes without an
    // error, id 3 sets code 4 and id 1 remains.
    server.route("/v2/search/playlists", {200, "OK", {}, R"({"collection":[{"kind":"playlist","id":1},
        {"kind":"user","id":2},{"kind":["playlist"],"id":3}]})"});
    // A separate error, because the one above still holds code 4 and would hide a missing failure
    // here.
    Streaming::RequestError kind;
    const auto search = api->searchPlaylists(action(), kind);
    EXPECT_EQ(kind.code, 4);
    ASSERT_EQ(search.items.size(), 1u);
    EXPECT_EQ(search.items[0].id, "1");
}

TEST_F(SoundCloudClientTest, TheReadersRewriteArtworkAndFillThePlayAddress)
{
    const std::string base = server.url("/sc");
    // The readers take only the JSON and the object to fill, so the base for play addresses
    // reaches them through this scope. It has to be alive while the tracks are read.
    SoundCloud::PartnerBaseScope scope(base);
    // Artwork ending in "-large" is rewritten to the 300 by 300 size, and artwork of another size
    // gives no image. With no artwork, the user's avatar serves only if it is the default one,
    // whose ending also changes from png to jpg. A secret token is added to the play address, and
    // a media_href takes the place of the built address.
    struct TrackCase
    {
        const char* object;
        std::string artwork; // empty: none
        std::string url;
    } tracksRead[] = {
        {R"({"id":7,"artwork_url":"https://i.test/a-000-large.jpg"})", "https://i.test/a-000-t300x300.jpg",
         base + "/tracks/soundcloud:tracks:7/play"},
        {R"({"id":7,"artwork_url":null,"user":{"avatar_url":"https://i.test/default_avatar_x-large.png"}})",
         "https://i.test/default_avatar_x-t300x300.jpg", base + "/tracks/soundcloud:tracks:7/play"},
        {R"({"id":7,"user":{"avatar_url":"https://i.test/mine-large.jpg"}})", "",
         base + "/tracks/soundcloud:tracks:7/play"},
        {R"({"id":7,"artwork_url":"https://i.test/a-t500x500.jpg","secret_token":"s-9"})", "",
         base + "/tracks/soundcloud:tracks:7/play?secret_token=s-9"},
        {R"({"id":7,"media_href":"https://m.test/7"})", "", "https://m.test/7"},
    };
    for (const TrackCase& c : tracksRead) {
        SCOPED_TRACE(c.object);
        SoundCloud::Track track;
        from_json(json::parse(c.object), track);
        // Stops the test when the number is wrong, since the loop below would pass without
        // checking anything on an empty list.
        ASSERT_EQ(track.album.images.size(), c.artwork.empty() ? 0u : 1u);
        for (const auto& image : track.album.images)
            EXPECT_EQ(image.url, c.artwork);
        EXPECT_EQ(track.url, c.url);
        EXPECT_EQ(track.uri, "streaming://SoundCloud/Track/7");
        EXPECT_EQ(track.fileType, "mp3");
        // There is one artist even when the object names no user.
        EXPECT_EQ(track.artists.size(), 1u);
    }

    // JSON that is no object still gives a usable track: id "0", one artist with id "0" and a
    // genre list holding one empty text, not an empty list.
    SoundCloud::Track bare;
    from_json(json::parse("\"no object\""), bare);
    EXPECT_EQ(bare.id, "0");
    ASSERT_EQ(bare.artists.size(), 1u);
    EXPECT_EQ(bare.artists[0].id, "0");
    EXPECT_EQ(bare.genres, std::vector<std::string>{""});

    // A number and a string give the same text. Any other kind, such as true, leaves the field as
    // it was, which the value "kept" set beforehand makes visible.
    const std::pair<const char*, const char*> userIds[] = {
        {R"({"user_id":123})", "123"}, {R"({"user_id":"123"})", "123"}, {R"({"user_id":true})", "kept"}};
    for (const auto& [object, expected] : userIds) {
        SoundCloud::Track track;
        track.userId = "kept";
        from_json(json::parse(object), track);
        EXPECT_EQ(track.userId, expected) << object;
    }

    // The type is playlist_type if given, else "album" for is_album, else "playlist". Unlike a
    // track, a playlist takes its owner's avatar even when it is not the default one, and leaves
    // its own artwork as it is.
    struct PlaylistCase
    {
        const char* object;
        const char* type;
        std::string image;
        // The expected width: 300 for an image made from the avatar, 0 for artwork taken over
        // unchanged. An avatar without "-large" or an ending just gets "-t300x300" added.
        int size;
    } playlists[] = {
        {R"({"is_album":true})", "album", "", 0},
        {R"({"kind":"playlist"})", "playlist", "", 0},
        {R"({})", "playlist", "", 0},
        {R"({"playlist_type":"ep","user":{"avatar_url":"https://i.test/owner-000-large.jpg"}})", "ep",
         "https://i.test/owner-000-t300x300.jpg", 300},
        {R"({"user":{"avatar_url":"https://i.test/owner"}})", "playlist", "https://i.test/owner-t300x300",
         300},
        {R"({"artwork_url":"https://i.test/p-large.jpg","user":{"avatar_url":"https://i.test/o-large.jpg"}})",
         "playlist", "https://i.test/p-large.jpg", 0},
    };
    for (const PlaylistCase& c : playlists) {
        SCOPED_TRACE(c.object);
        SoundCloud::Playlist playlist;
        from_json(json::parse(c.object), playlist);
        EXPECT_EQ(playlist.playlistType, c.type);
        ASSERT_EQ(playlist.images.size(), c.image.empty() ? 0u : 1u);
        for (const auto& image : playlist.images) {
            EXPECT_EQ(image.url, c.image);
            EXPECT_EQ(image.width, c.size);
        }
    }

    SoundCloud::Playlist listed;
    // Starts with two tracks to tell the cases apart: a value that is no array leaves the list
    // alone, while an empty array replaces it and so clears it.
    listed.tracks.resize(2);
    from_json(json::parse(R"({"tracks":"none"})"), listed);
    EXPECT_EQ(listed.tracks.size(), 2u);
    from_json(json::parse(R"({"tracks":[]})"), listed);
    EXPECT_TRUE(listed.tracks.empty());
}

} // namespace
