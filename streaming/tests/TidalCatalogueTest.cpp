#include "streaming/tests/LoopbackHttpServer.h"

#include "streaming/tidal/Tidal.h"
#include "streaming/tidal/TidalAPI.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <memory>

using namespace tidal;

namespace {

// The API object's answers outlive the call that posts them only as copies.
std::unique_ptr<TidalResponse> copyOf(const TidalResponse& response)
{
    switch (response.type) {
    case 1:
        return std::make_unique<TidalLoginFailureResponse>(
            static_cast<const TidalLoginFailureResponse&>(response));
    case 3:
        return std::make_unique<TidalGetPlaylistsResponse>(
            static_cast<const TidalGetPlaylistsResponse&>(response));
    case 4:
        return std::make_unique<TidalGetAlbumsResponse>(static_cast<const TidalGetAlbumsResponse&>(response));
    case 5:
        return std::make_unique<TidalGetArtistsResponse>(
            static_cast<const TidalGetArtistsResponse&>(response));
    case 6:
        return std::make_unique<TidalGetCategoriesResponse>(
            static_cast<const TidalGetCategoriesResponse&>(response));
    case 7:
        return std::make_unique<TidalGetPlaylistTracksResponse>(
            static_cast<const TidalGetPlaylistTracksResponse&>(response));
    case 8:
        return std::make_unique<TidalPlaySuccessResponse>(
            static_cast<const TidalPlaySuccessResponse&>(response));
    case 9:
        return std::make_unique<TidalPlayFailureResponse>(
            static_cast<const TidalPlayFailureResponse&>(response));
    case 10:
        return std::make_unique<TidalSearchResponse>(static_cast<const TidalSearchResponse&>(response));
    case 11:
        return std::make_unique<TidalGetAlbumTracksResponse>(
            static_cast<const TidalGetAlbumTracksResponse&>(response));
    case 12:
        return std::make_unique<TidalGetArtistTracksResponse>(
            static_cast<const TidalGetArtistTracksResponse&>(response));
    case 13:
        return std::make_unique<TidalPairingEvent>(static_cast<const TidalPairingEvent&>(response));
    case 14:
        return std::make_unique<TidalPairingSuccess>(static_cast<const TidalPairingSuccess&>(response));
    case 15:
        return std::make_unique<TidalPairingError>(static_cast<const TidalPairingError&>(response));
    case 16:
        return std::make_unique<TidalPairingCountdown>(static_cast<const TidalPairingCountdown&>(response));
    case 20:
        return std::make_unique<TidalGotTrackResponse>(static_cast<const TidalGotTrackResponse&>(response));
    case 21:
        return std::make_unique<TidalAccountInUseResponse>(
            static_cast<const TidalAccountInUseResponse&>(response));
    default:
        return std::make_unique<TidalResponse>(response.type);
    }
}

std::string base64(const std::string& text)
{
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// The API object of a test: its clock and pauses are the test's, and it tells whether a stop
// was asked for.
class ScriptedTidalAPI : public TidalAPI
{
public:
    using TidalAPI::TidalAPI;
    std::atomic<std::int64_t> clock{1000};
    std::int64_t step = 1;
    std::function<void(int)> afterSleep;
    std::atomic<int> sleeps{0};

    bool stopping() const { return stopPairing; }
    void setUser(std::uint64_t id)
    {
        std::lock_guard<std::mutex> lock(apiMutex);
        userId = id;
    }

protected:
    std::int64_t nowSeconds() const override { return clock; }
    void pairingSleep(std::chrono::milliseconds) override
    {
        clock += step;
        const int count = ++sleeps;
        if (afterSleep)
            afterSleep(count);
    }
};

struct TidalCatalogue : ::testing::Test
{
    LoopbackHttpServer server;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<TidalResponse>> posted;
    std::unique_ptr<ScriptedTidalAPI> api;

    void SetUp() override
    {
        api = std::make_unique<ScriptedTidalAPI>(
            [this](TidalResponse* response) {
                std::lock_guard<std::mutex> lock(mutex);
                posted.push_back(copyOf(*response));
                changed.notify_all();
            },
            TidalSettings{server.url("/v1/"), server.url("/auth/"), "client", "unique", "secret",
                          "https://images.example/"});
    }

    template <typename T> const T& only(std::int32_t type)
    {
        EXPECT_EQ(posted.size(), 1u);
        if (posted.empty())
            throw std::runtime_error("nothing posted");
        EXPECT_EQ(posted.back()->type, type);
        return static_cast<const T&>(*posted.back());
    }
    std::vector<std::int32_t> types()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::int32_t> list;
        for (const auto& response : posted)
            list.push_back(response->type);
        return list;
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return posted.size() >= count; });
    }
    std::vector<std::string> targets(const std::string& prefix = "")
    {
        std::vector<std::string> list;
        for (const auto& request : server.recorded())
            if (request.target.compare(0, prefix.size(), prefix) == 0)
                list.push_back(request.target);
        return list;
    }
    static Streaming::APIAction page(std::uint32_t limit, std::uint32_t offset,
                                     std::int32_t firstPosition = 0)
    {
        Streaming::APIAction action;
        action.limit = limit;
        action.offset = offset;
        action.firstPosition = firstPosition;
        return action;
    }
};

const char* const ImageId = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
const char* const ImageFolder = "https://images.example/0a1b2c3d/4e5f/6a7b/8c9d/0e1f2a3b4c5d/";

} // namespace

TEST(TidalReaders, TracksFollowTheirFieldRules)
{
    struct Case
    {
        const char* json;
        const char* id;
        const char* title;
        std::int32_t duration;
        bool streamable;
        bool video;
        const char* uri;
    } cases[] = {
        {R"({"id":42,"title":"Song","version":"Live","duration":215,"streamReady":true,"allowStreaming":true})",
         "42", "Song (Live)", 215000, true, false, "streaming://TIDAL/Track/42"},
        {R"({"id":1,"version":"Remix","streamReady":true})", "1", " (Remix)", 0, false, false,
         "streaming://TIDAL/Track/1"},
        {R"({"id":2,"title":"Plain","version":"","allowStreaming":true})", "2", "Plain", 0, false, false,
         "streaming://TIDAL/Track/2"},
        {R"({"title":"No id","version":7})", "0", "No id", 0, false, false, "streaming://TIDAL/Track/0"},
        {R"({"type":"video","item":{"id":9,"title":"Clip"}})", "9", "Clip", 0, false, true,
         "streaming://TIDAL/Track/9"},
        {R"({"type":"track","id":3,"title":"Bare"})", "3", "Bare", 0, false, false,
         "streaming://TIDAL/Track/3"},
        // A kind the reader does not know leaves the track as it was made.
        {R"({"type":"podcast","id":4,"title":"Talk"})", "", "", 0, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Track track;
        from_json(nlohmann::json::parse(c.json), track);
        EXPECT_EQ(track.id, c.id);
        EXPECT_EQ(track.title, c.title);
        EXPECT_EQ(track.duration, c.duration);
        EXPECT_EQ(track.streamable, c.streamable);
        EXPECT_EQ(track.isVideo, c.video);
        EXPECT_EQ(track.uri, c.uri);
        EXPECT_EQ(track.serviceName, "TIDAL");
    }
    Track withVersion;
    from_json(nlohmann::json::parse(R"({"version":"","copyright":"Label","album":{"id":5,"title":"LP"}})"),
              withVersion);
    EXPECT_EQ(withVersion.version, "");
    EXPECT_EQ(withVersion.label, "Label");
    EXPECT_EQ(withVersion.album.title, "LP");
    EXPECT_EQ(withVersion.album.uri, "streaming://TIDAL/Album/5");
}

TEST(TidalReaders, AlbumsArtistsPlaylistsAndPicturesFollowTheirRules)
{
    setImageBase("https://images.example/");
    Album bare;
    from_json(nlohmann::json::parse(R"({"duration":215,"artist":{"id":8,"name":"Solo"}})"), bare);
    EXPECT_EQ(bare.duration, 215);
    EXPECT_EQ(bare.id, "0");
    ASSERT_EQ(bare.images.size(), 1u);
    EXPECT_EQ(bare.images[0].url, "");
    EXPECT_EQ(bare.images[0].width, 320);
    EXPECT_EQ(bare.images[0].height, 320);
    ASSERT_EQ(bare.artists.size(), 1u);
    EXPECT_EQ(bare.artists[0].name, "Solo");

    Album covered;
    from_json(nlohmann::json::parse(std::string(R"({"id":3,"cover":")") + ImageId +
                                    R"(","artists":[{"name":"A"},{"name":"B"}]})"),
              covered);
    ASSERT_EQ(covered.images.size(), 1u);
    EXPECT_EQ(covered.images[0].url, std::string(ImageFolder) + "320x320.jpg");
    ASSERT_EQ(covered.artists.size(), 2u);
    EXPECT_EQ(covered.artists[1].name, "B");

    Album nobody;
    from_json(nlohmann::json::parse("{}"), nobody);
    EXPECT_EQ(nobody.artists.size(), 1u);

    for (const std::string picture : {std::string(ImageId).substr(1), std::string(ImageId) + "x"}) {
        Artist artist;
        from_json(nlohmann::json{{"id", 6}, {"picture", picture}}, artist);
        EXPECT_EQ(artist.picture.url, "") << picture;
        EXPECT_EQ(artist.uri, "streaming://TIDAL/Artist/6");
    }
    Artist pictured;
    from_json(nlohmann::json{{"picture", ImageId}}, pictured);
    EXPECT_EQ(pictured.picture.url, ImageFolder);

    Playlist both;
    from_json(nlohmann::json{{"created", "outer"},
                             {"item",
                              {{"uuid", "p-1"},
                               {"title", "Mix"},
                               {"publicPlaylist", true},
                               {"image", ImageId},
                               {"squareImage", ImageId}}}},
              both);
    EXPECT_EQ(both.id, "p-1");
    EXPECT_EQ(both.created, "");
    EXPECT_EQ(both.publicPlaylist, "YES");
    EXPECT_EQ(both.uri, "streaming://TIDAL/playlist/p-1");
    ASSERT_EQ(both.images.size(), 2u);
    EXPECT_EQ(both.images[0].url, std::string(ImageFolder) + "320x320.jpg");
    EXPECT_EQ(both.images[1].url, std::string(ImageFolder) + "480x320.jpg");
    EXPECT_EQ(both.images[1].width, 480);
    EXPECT_EQ(both.images[1].height, 320);

    Playlist plain;
    from_json(nlohmann::json{{"publicPlaylist", "yes"}, {"image", std::string(ImageId).substr(1)}}, plain);
    EXPECT_EQ(plain.uri, "streaming://TIDAL/playlist/");
    EXPECT_EQ(plain.publicPlaylist, "NO");
    EXPECT_TRUE(plain.images.empty());

    ImageReference unset;
    unset.url = "kept";
    unset.setWidth(480);
    EXPECT_EQ(unset.url, "kept");
    EXPECT_EQ(unset.width, 480);
    EXPECT_EQ(unset.height, 320);
}

TEST(TidalReaders, PagesReadTheirItemsAndVideosLeaveThem)
{
    Streaming::Paging<Track> tracks;
    tracks.action.total = 17;
    Streaming::from_json(nlohmann::json::parse(R"({"items":{"a":{"id":1}}})"), tracks);
    EXPECT_TRUE(tracks.items.empty());
    EXPECT_EQ(tracks.action.total, 17);

    Streaming::Paging<Artist> artists;
    Streaming::from_json(
        nlohmann::json::parse(R"({"items":{"a":{"id":1},"b":{"id":2}},"totalNumberOfItems":2})"), artists);
    ASSERT_EQ(artists.items.size(), 2u);
    EXPECT_EQ(artists.action.total, 2);

    Streaming::from_json(nlohmann::json::parse(R"({"limit":3,"offset":6,"items":[
        {"type":"video","id":1},{"id":2},{"type":"video","id":3},{"id":4},{"type":"video","id":5}]})"),
                         tracks);
    removeVideos(tracks);
    ASSERT_EQ(tracks.items.size(), 2u);
    EXPECT_EQ(tracks.items[0].id, "2");
    EXPECT_EQ(tracks.items[1].id, "4");
    EXPECT_EQ(tracks.action.limit, 3u);
    EXPECT_EQ(tracks.action.offset, 6u);

    Streaming::Paging<Streaming::Track> converted;
    tracks.items[0].isrc = "only the service's";
    toStreamingPage(tracks, converted);
    ASSERT_EQ(converted.items.size(), 2u);
    EXPECT_EQ(converted.items[0].id, "2");
    EXPECT_EQ(converted.action.offset, 6u);
}

TEST_F(TidalCatalogue, TheFavouritesRootAndUnknownTypesNeedNoTraffic)
{
    api->getContainerContent(page(100, 0), 1, "ignored");
    const auto& root = only<TidalGetCategoriesResponse>(6);
    const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> expected{
        {"Tracks", 5, 4}, {"Albums", 3, 2}, {"Artists", 4, 3}, {"Playlists", 2, 5}};
    ASSERT_EQ(root.categories.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(root.categories[i].name, std::get<0>(expected[i]));
        EXPECT_EQ(root.categories[i].id, std::get<0>(expected[i]));
        EXPECT_EQ(root.categories[i].contentType, std::get<1>(expected[i]));
        EXPECT_EQ(root.categories[i].containerType, std::get<2>(expected[i]));
    }
    for (std::uint32_t type : {25u, 30u, std::uint32_t(-1)})
        api->getContainerContent(page(100, 0), type, "x");
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(TidalCatalogue, ContainersListTheirSectionsOrOpenTheirOnlyList)
{
    server.route("/v1/rising/new", {200, "OK", {}, R"({"hasPlaylists":true,"hasTracks":true})"});
    api->getContainerContent(page(100, 40), 24, "anything");
    const auto& rising = only<TidalGetCategoriesResponse>(6);
    ASSERT_EQ(rising.categories.size(), 2u);
    EXPECT_EQ(rising.categories[0].name, "Playlists");
    EXPECT_EQ(rising.categories[0].containerType, 26);
    EXPECT_EQ(rising.categories[0].id, "new");
    EXPECT_EQ(rising.categories[1].name, "Tracks");
    EXPECT_EQ(rising.categories[1].containerType, 29);
    // A container request pages by its offset alone.
    EXPECT_EQ(targets(), std::vector<std::string>{"/v1/rising/new?offset=40"});

    posted.clear();
    server.route("/v1/featured/x", {200, "OK", {}, R"({"hasPlaylists":true,"hasTracks":false})"});
    server.route("/v1/featured/x/playlists/",
                 {200, "OK", {}, R"({"totalNumberOfItems":1,"items":[{"uuid":"p","title":"P"}]})"});
    api->getContainerContent(page(100, 0), 7, "x");
    const auto& opened = only<TidalGetPlaylistsResponse>(3);
    ASSERT_EQ(opened.page.items.size(), 1u);
    EXPECT_EQ(opened.page.items[0].title, "P");

    posted.clear();
    server.route("/v1/moods/m", {200, "OK", {}, R"({"hasAlbums":true,"hasArtists":true})"});
    api->getContainerContent(page(100, 0), 13, "m");
    const auto& moods = only<TidalGetCategoriesResponse>(6);
    ASSERT_EQ(moods.categories.size(), 2u);
    EXPECT_EQ(moods.categories[0].name, "Artists");
    EXPECT_EQ(moods.categories[0].containerType, 16);
    EXPECT_EQ(moods.categories[1].name, "Albums");
    EXPECT_EQ(moods.categories[1].containerType, 15);

    posted.clear();
    server.route("/v1/genres/g", {200, "OK", {}, R"({"hasTracks":true})"});
    api->getContainerContent(page(100, 0), 19, "g");
    EXPECT_EQ(only<TidalGetCategoriesResponse>(6).categories.size(), 1u);

    posted.clear();
    server.route("/v1/genres/g", {200, "OK", {}, R"({"hasAlbums":"yes"})"});
    try {
        api->getContainerContent(page(100, 0), 19, "g");
        ADD_FAILURE() << "a text flag was taken";
    } catch (const nlohmann::json::type_error& error) {
        EXPECT_NE(std::string(error.what()).find("type must be boolean, but is string"), std::string::npos);
    }
    EXPECT_TRUE(posted.empty());
}

TEST_F(TidalCatalogue, CategoryListsTakeNamedPathsAndRefuseWhatIsNoList)
{
    server.route("/v1/featured", {200, "OK", {}, R"([{"name":"Pop","path":"pop"},{"name":"only"},5])"});
    api->getContainerContent(page(100, 0), 6, "");
    const auto& featured = only<TidalGetCategoriesResponse>(6);
    ASSERT_EQ(featured.categories.size(), 1u);
    EXPECT_EQ(featured.categories[0].name, "Pop");
    EXPECT_EQ(featured.categories[0].id, "pop");
    EXPECT_EQ(featured.categories[0].contentType, 1);
    EXPECT_EQ(featured.categories[0].containerType, 7);
    EXPECT_EQ(server.recorded().back().headers["X-Tidal-Token"], "client");

    const std::pair<const char*, const char*> refused[] = {
        {R"({"name":"Pop"})", "type must be array, but is object"},
        {R"([{"name":null,"path":"p"}])", "type must be string, but is null"},
    };
    for (const auto& [answer, message] : refused) {
        posted.clear();
        server.route("/v1/moods", {200, "OK", {}, answer});
        try {
            api->getContainerContent(page(100, 0), 12, "");
            ADD_FAILURE() << answer;
        } catch (const nlohmann::json::type_error& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
        EXPECT_TRUE(posted.empty()) << answer;
    }
}

TEST_F(TidalCatalogue, PagesKeepTheRequestedWindowAndTakeTheServicesTotal)
{
    server.route("/v1/featured/new%20ones/albums/",
                 {200, "OK", {}, R"({"limit":10,"offset":20,"totalNumberOfItems":250,"items":[{"id":1}]})"});
    api->getContainerContent(page(100, 0), 9, "new ones");
    const auto& albums = only<TidalGetAlbumsResponse>(4);
    EXPECT_EQ(albums.page.action.limit, 100u);
    EXPECT_EQ(albums.page.action.offset, 0u);
    EXPECT_EQ(albums.page.action.total, 250);
    ASSERT_EQ(albums.page.items.size(), 1u);
    const auto request = server.recorded().back();
    EXPECT_EQ(request.target,
              "/v1/featured/new%20ones/albums/?limit=100&offset=0&order=NAME&orderDirection=ASC");
    EXPECT_EQ(request.headers.count("X-Tidal-Token"), 1u);

    // Favourite tracks: the user's own address, no token, and numbers counted after the videos.
    posted.clear();
    api->setUser(123456789);
    server.route("/v1/users/123456789/favorites/tracks/", {200, "OK", {}, R"({"totalNumberOfItems":3,"items":[
                     {"item":{"id":1},"type":"track"},{"type":"video","item":{"id":2}},{"type":"track","item":{"id":3}}]})"});
    api->getContainerContent(page(100, 0, 10), 4, "");
    const auto& favourites = only<TidalGetPlaylistTracksResponse>(7);
    ASSERT_EQ(favourites.page.items.size(), 2u);
    EXPECT_EQ(favourites.page.items[0].trackNumber, 11);
    EXPECT_EQ(favourites.page.items[1].trackNumber, 12);
    EXPECT_EQ(favourites.page.items[1].id, "3");
    EXPECT_EQ(favourites.page.action.total, 3);
    EXPECT_EQ(server.recorded().back().headers.count("X-Tidal-Token"), 0u);

    // Album tracks are numbered and marked; an artist's top tracks are numbered only.
    posted.clear();
    server.route("/v1/albums/a%201/tracks",
                 {200, "OK", {}, R"({"items":[{"id":1},{"type":"video","id":2},{"id":3}]})"});
    server.route("/v1/artists/7/toptracks", {200, "OK", {}, R"({"items":[{"id":1}]})"});
    Streaming::APIAction album = page(50, 0, 100);
    album.itemId = QStringLiteral("a 1");
    api->albumTracks([&] {
        TidalGetAlbumTracksCommand command;
        command.action = album;
        return command;
    }());
    const auto& albumTracks = only<TidalGetAlbumTracksResponse>(11);
    ASSERT_EQ(albumTracks.page.items.size(), 2u);
    EXPECT_EQ(albumTracks.page.items[1].trackNumber, 102);
    EXPECT_TRUE(albumTracks.page.items[1].hasTrackNumber);
    posted.clear();
    Streaming::APIAction artist = page(50, 0, 4);
    artist.itemId = QStringLiteral("7");
    api->getArtistTopTracks(artist);
    const auto& top = only<TidalGetArtistTracksResponse>(12);
    ASSERT_EQ(top.page.items.size(), 1u);
    EXPECT_EQ(top.page.items[0].trackNumber, 5);
    EXPECT_FALSE(top.page.items[0].hasTrackNumber);
}

TEST_F(TidalCatalogue, SearchFillsTheAskedPagesWithTheLargestTotal)
{
    server.route("/v1/search/", {200, "OK", {}, R"({
        "artists":{"totalNumberOfItems":12,"items":[{"id":1}]},
        "albums":{"totalNumberOfItems":40,"items":[{"id":2}]},
        "playlists":{"totalNumberOfItems":3,"items":[{"uuid":"p"}]},
        "tracks":{"totalNumberOfItems":250,"items":[{"id":4},{"type":"video","id":5}]}})"});
    TidalSearchCommand command;
    command.action.searchText = QString(8000, QLatin1Char('a'));
    command.action.searchCategory = 8;
    api->search(command);
    const auto& all = only<TidalSearchResponse>(10);
    EXPECT_EQ(all.action.total, 250);
    EXPECT_EQ(all.category, 8);
    EXPECT_EQ(all.artists.items.size(), 1u);
    EXPECT_EQ(all.albums.items.size(), 1u);
    EXPECT_EQ(all.playlists.items.size(), 1u);
    EXPECT_EQ(all.tracks.items.size(), 1u);
    const std::string target = server.recorded().back().target;
    EXPECT_NE(target.find("query=" + std::string(7700, 'a') + "&"), std::string::npos);
    EXPECT_EQ(target.find(std::string(7701, 'a')), std::string::npos);
    EXPECT_NE(target.find("types=TRACKS%2CALBUMS%2CARTISTS%2CPLAYLISTS"), std::string::npos);

    for (const auto& [category, total] : {std::pair<int, int>{2, 40}, {5, 0}}) {
        posted.clear();
        command.action.searchText = QStringLiteral("x");
        command.action.searchCategory = category;
        api->search(command);
        const auto& some = only<TidalSearchResponse>(10);
        EXPECT_EQ(some.action.total, total);
        EXPECT_EQ(some.albums.items.size(), category == 2 ? 1u : 0u);
        EXPECT_TRUE(some.artists.items.empty());
        EXPECT_TRUE(some.tracks.items.empty());
    }
    const std::string last = server.recorded().back().target;
    EXPECT_EQ(last.substr(last.size() - 6), "types=");
}

TEST_F(TidalCatalogue, PlaybackInformationEndsInOneAnswerForTheDeck)
{
    const std::string audio = server.url("/audio");
    const auto bts = [](const std::string& manifest) {
        return R"({"audioQuality":"HIGH","manifestMimeType":"application/vnd.tidal.bts","manifest":")" +
               base64(manifest) + R"("})";
    };
    const auto emu = [](const std::string& next, const std::string& nextType) {
        return R"({"audioQuality":"HIGH","manifestMimeType":"application/vnd.tidal.emu","manifest":")" +
               base64(R"({"mimeType":")" + nextType + R"(","urls":[")" + next + R"("]})") + R"("})";
    };
    server.route("/v1/tracks/7/streamurl", {200, "OK", {}, R"({"url":"from-streamurl","codec":"FLAC"})"});
    server.route("/m1", {200,
                         "OK",
                         {},
                         base64(R"({"mimeType":"application/vnd.tidal.emu","urls":[")" + server.url("/m2") +
                                R"("]})")});
    server.route(
        "/m2", {200,
                "OK",
                {},
                base64(R"({"mimeType":"application/vnd.tidal.emu","urls":")" + server.url("/m1") + R"("})")});
    server.route("/bts", {200, "OK", {}, base64(R"({"urls":["from-emu"]})")});
    struct Case
    {
        const char* name;
        std::string answer;
        std::int32_t type;
        std::string text; // the address, or the failure's message
        std::string codec;
        bool trackSpecific;
        std::size_t streamUrlRequests;
    } cases[] = {
        {"codecs array", bts(R"({"urls":[")" + audio + R"("],"codecs":["flac"]})"), 8, audio, "flac", false,
         0},
        {"no codecs", bts(R"({"urls":["a"]})"), 8, "a", "aac", false, 0},
        {"codecs text", bts(R"({"urls":["a"],"codecs":"mp4a.40.2"})"), 8, "a", "mp4a.40.2", false, 0},
        {"empty urls", bts(R"({"urls":[]})"), 9, "No URL in playback request response", "", false, 0},
        {"encrypted", bts(R"({"urls":["a"],"encryptionType":"CENC_CENC"})"), 8, "from-streamurl", "FLAC",
         false, 1},
        {"other type",
         R"({"audioQuality":"HIGH","manifestMimeType":"application/dash+xml","manifest":"eA=="})", 8,
         "from-streamurl", "FLAC", false, 1},
        {"emu", emu(server.url("/bts"), "application/vnd.tidal.bts"), 8, "from-emu", "aac", false, 0},
        {"emu loop", emu(server.url("/m1"), "application/vnd.tidal.emu"), 8, "from-streamurl", "FLAC", false,
         1},
        {"emu without type",
         R"({"audioQuality":"HIGH","manifestMimeType":"application/vnd.tidal.emu","manifest":")" +
             base64(R"({"urls":["x"]})") + R"("})",
         9, "No URL in playback request response", "", false, 0},
        {"in use", R"({"status":401,"subStatus":4006,"userMessage":"Busy elsewhere"})", 21, "Busy elsewhere",
         "", false, 0},
        {"not valid", R"({"status":400,"subStatus":4005})", 9, "Track is not valid", "", true, 0},
        {"no status", R"({"audioQuality":"HIGH"})", 9, "Unknown Error", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        server.route("/v1/tracks/7/playbackinfopostpaywall", {200, "OK", {}, c.answer});
        const std::size_t before = targets("/v1/tracks/7/streamurl").size();
        TidalPlayCommand command;
        command.track.id = "7";
        command.listIndex = 4;
        command.deck = 3;
        command.loadFlag = 1;
        api->play(command);
        EXPECT_EQ(targets("/v1/tracks/7/streamurl").size() - before, c.streamUrlRequests);
        ASSERT_EQ(posted.size(), 1u);
        ASSERT_EQ(posted[0]->type, c.type);
        if (c.type == 8) {
            const auto& success = static_cast<const TidalPlaySuccessResponse&>(*posted[0]);
            EXPECT_EQ(success.url, c.text);
            EXPECT_EQ(success.codec, c.codec);
            EXPECT_EQ(success.listIndex, 4);
            EXPECT_EQ(success.deck, 3);
            EXPECT_EQ(success.loadFlag, 1);
        } else {
            const auto& failure = static_cast<const TidalPlayFailureResponse&>(*posted[0]);
            EXPECT_EQ(failure.message, c.text);
            EXPECT_EQ(failure.trackSpecific, c.trackSpecific);
            EXPECT_EQ(failure.deck, 3);
        }
    }
    // Each EMU level is fetched once: two levels, then the stream address.
    EXPECT_EQ(targets("/m1").size(), 1u);
    EXPECT_EQ(targets("/m2").size(), 1u);

    // The id is one path segment, whatever it holds.
    posted.clear();
    server.route("/v1/tracks/..%2F7%20x/playbackinfopostpaywall", {200, "OK", {}, "{}"});
    TidalPlayCommand odd;
    odd.track.id = "../7 x";
    odd.deck = 1;
    api->play(odd);
    EXPECT_EQ(server.recorded().back().target.rfind("/v1/tracks/..%2F7%20x/playbackinfopostpaywall", 0), 0u);
    EXPECT_EQ(only<TidalPlayFailureResponse>(9).message, "Unknown Error");
}

TEST_F(TidalCatalogue, TokenLoginRefreshesOnceAndLaterRequestsCarryTheSession)
{
    const LoopbackHttpServer::Route rejected{401, "Unauthorized", {}, R"({"status":401,"subStatus":6002})"};
    const LoopbackHttpServer::Route session{
        200, "OK", {}, R"({"userId":5,"sessionId":"S-9","countryCode":"NO"})"};
    server.routeSequence("/v1/sessions", {rejected, session});
    server.route("/auth/oauth2/token", {200, "OK", {}, R"({"access_token":"fresh"})"});
    TidalLoginTokenCommand login;
    login.accessToken = "old";
    login.refreshToken = "refresh";
    api->loginWithTokens(login);
    EXPECT_EQ(types(), std::vector<std::int32_t>{0});
    const auto requests = server.recorded();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].headers.at("Authorization"), "Bearer old");
    EXPECT_EQ(requests[1].target, "/auth/oauth2/token");
    EXPECT_NE(requests[1].body.find("grant_type=refresh_token"), std::string::npos);
    EXPECT_EQ(requests[2].headers.at("Authorization"), "Bearer fresh");

    server.route("/v1/tracks/3", {200, "OK", {}, R"({"id":3,"title":"T"})"});
    api->getTrackById("3", 2);
    const auto later = server.recorded().back();
    EXPECT_EQ(later.target, "/v1/tracks/3?countryCode=NO");
    EXPECT_EQ(later.headers.at("X-Tidal-SessionId"), "S-9");
    const auto& found = static_cast<const TidalGotTrackResponse&>(*posted.back());
    EXPECT_EQ(found.track.title, "T");
    EXPECT_EQ(found.deck, 2);

    // Rejected before and after the refresh: the user has to pair again.
    posted.clear();
    server.routeSequence("/v1/sessions", {rejected});
    api->loginWithTokens(login);
    const auto& failure = only<TidalLoginFailureResponse>(1);
    EXPECT_EQ(failure.message, "TIDAL session expired. Please pair again.");
    EXPECT_TRUE(failure.reAuthenticate);

    // The first user-name login of a run is refused; the second one logs in.
    posted.clear();
    server.route("/v1/login/username", session);
    TidalAPI::setPasswordLoginRefused(true);
    TidalLoginCommand password;
    password.username = "dj";
    password.password = "pw";
    api->login(password);
    api->login(password);
    ASSERT_EQ(types(), (std::vector<std::int32_t>{1, 0}));
    EXPECT_FALSE(static_cast<const TidalLoginFailureResponse&>(*posted[0]).reAuthenticate);
}

TEST_F(TidalCatalogue, PairingShowsTheCodeCountsDownAndDeliversTheTokens)
{
    server.route("/auth/oauth2/device_authorization",
                 {200, "OK", {}, R"({"userCode":"WXYZ","interval":5,"expiresIn":300,"deviceCode":"dev",
                                     "verificationUri":"link.example/pair"})"});
    const LoopbackHttpServer::Route pending{
        400, "Bad Request", {}, R"({"error":"authorization_pending","error_description":"wait"})"};
    const LoopbackHttpServer::Route slowDown{
        400, "Bad Request", {}, R"({"error":"slow_down","error_description":"x"})"};
    const LoopbackHttpServer::Route tokens{200, "OK", {}, R"({"access_token":"A","refresh_token":"R"})"};
    server.routeSequence("/auth/oauth2/token", {pending, slowDown, tokens});
    std::vector<std::size_t> pollsAtSleep;
    api->afterSleep = [&](int) { pollsAtSleep.push_back(targets("/auth/oauth2/token").size()); };
    api->startPairing();
    ASSERT_TRUE(waitFor(12));
    api->cancelPairing();

    std::vector<std::int32_t> expected{13};
    expected.insert(expected.end(), 10, 16);
    expected.push_back(14);
    ASSERT_EQ(types(), expected);
    const auto& event = static_cast<const TidalPairingEvent&>(*posted[0]);
    EXPECT_EQ(event.userCode, "WXYZ");
    EXPECT_EQ(event.expiresAt, 1300);
    std::vector<std::int32_t> countdown;
    for (std::size_t i = 1; i <= 10; ++i)
        countdown.push_back(static_cast<const TidalPairingCountdown&>(*posted[i]).seconds);
    EXPECT_EQ(countdown, (std::vector<std::int32_t>{299, 298, 297, 296, 295, 294, 293, 292, 291, 290}));
    // The first poll comes a second after the code, then one after each cycle of five.
    EXPECT_EQ(pollsAtSleep, (std::vector<std::size_t>{0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    const auto& success = static_cast<const TidalPairingSuccess&>(*posted.back());
    EXPECT_EQ(success.accessToken, "A");
    EXPECT_EQ(success.refreshToken, "R");
    const auto poll = server.recorded().back();
    EXPECT_NE(poll.body.find("device_code=dev"), std::string::npos);
    EXPECT_NE(poll.body.find("client_unique_key=unique"), std::string::npos);
}

TEST_F(TidalCatalogue, PairingEndsAfterFourFailedPollsOrWhenCancelled)
{
    server.route("/auth/oauth2/device_authorization",
                 {200,
                  "OK",
                  {},
                  R"({"userCode":"C","interval":5,"expiresIn":300,"deviceCode":"d","verificationUri":"v"})"});
    server.route("/auth/oauth2/token",
                 {400, "Bad Request", {}, R"({"error":"invalid_grant","error_description":"no"})"});
    api->startPairing();
    ASSERT_TRUE(waitFor(2));
    api->cancelPairing();
    EXPECT_EQ(types(), (std::vector<std::int32_t>{13, 15}));
    EXPECT_EQ(static_cast<const TidalPairingError&>(*posted[1]).message,
              "Unable to connect to the Tidal servers. Please try again.");
    EXPECT_EQ(targets("/auth/oauth2/token").size(), 4u);

    // A cancel during a countdown waits for the cycle to end; no poll follows it.
    posted.clear();
    api->sleeps = 0;
    server.route("/auth/oauth2/token",
                 {400, "Bad Request", {}, R"({"error":"authorization_pending","error_description":"wait"})"});
    const std::size_t pollsBefore = targets("/auth/oauth2/token").size();
    std::atomic<bool> cancelled{false};
    std::thread canceller;
    bool returnedEarly = false;
    api->afterSleep = [&](int count) {
        if (count == 3)
            canceller = std::thread([&] {
                api->cancelPairing();
                cancelled = true;
            });
        if (count == 4) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!api->stopping() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        if (count == 6)
            returnedEarly = cancelled;
    };
    api->startPairing();
    ASSERT_TRUE(waitFor(6));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!canceller.joinable() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(canceller.joinable());
    canceller.join();
    EXPECT_FALSE(returnedEarly);
    EXPECT_EQ(types(), (std::vector<std::int32_t>{13, 16, 16, 16, 16, 16}));
    EXPECT_EQ(targets("/auth/oauth2/token").size() - pollsBefore, 1u);
}

TEST_F(TidalCatalogue, ACodeRunningOutIsRenewedOnceEvenWhenASleepOvershoots)
{
    server.route("/auth/oauth2/device_authorization",
                 {200,
                  "OK",
                  {},
                  R"({"userCode":"C","interval":5,"expiresIn":3,"deviceCode":"d","verificationUri":"v"})"});
    server.route("/auth/oauth2/token",
                 {400, "Bad Request", {}, R"({"error":"authorization_pending","error_description":"wait"})"});
    // Every pause lasts two seconds: the time left goes 1, -1 and never reads 0.
    api->step = 2;
    std::atomic<bool> done{false};
    api->afterSleep = [&](int count) {
        if (count != 6)
            return;
        // Hold the cycle's last step until the cancel is on its way, so no second cycle starts.
        done = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!api->stopping() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    api->startPairing();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    api->cancelPairing();
    // The first code, then exactly one renewal in the first cycle.
    std::size_t events = 0;
    for (std::int32_t type : types())
        events += type == 13;
    EXPECT_EQ(events, 2u);
    EXPECT_EQ(targets("/auth/oauth2/device_authorization").size(), 2u);
}

TEST(TidalWorkerAnswers, BrokenAnswersEndInTheWorkersFailureAndTheNextCommandRuns)
{
    LoopbackHttpServer server;
    server.route("/v1/featured", {200, "OK", {}, ""});
    server.route("/v1/moods", {200, "OK", {}, R"({"name":"not a list"})"});
    server.route("/v1/genres", {200, "OK", {}, "<html>"});
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int32_t> heard;
    Tidal worker(
        [&](TidalResponse* response) {
            std::lock_guard<std::mutex> lock(mutex);
            heard.push_back(response->type);
            changed.notify_all();
        },
        [&](ResponseCallback callback) {
            return std::make_unique<TidalAPI>(
                std::move(callback),
                TidalSettings{server.url("/v1/"), server.url("/auth/"), "c", "", "", ""});
        });
    // One at a time: a queued catalogue request gives way to a newer one.
    for (std::int32_t type : {6, 12, 18, 1}) {
        auto* command = new TidalGetContainerContentCommand;
        command->containerType = type;
        std::unique_lock<std::mutex> lock(mutex);
        const std::size_t before = heard.size();
        lock.unlock();
        worker.enqueueCommand(command);
        lock.lock();
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard.size() > before; }));
    }
    EXPECT_EQ(heard, (std::vector<std::int32_t>{17, 17, 17, 6}));
    worker.shutdown();
}
