#include "streaming/beatport/BeatportAPI.h"
#include "streaming/beatport/BeatportRecords.h"
#include "streaming/providers/StreamingEvent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <thread>

namespace {

// The session as the client sees it, answering from the test's tables at once.
class ScriptedSession : public beatport::SdkSession
{
public:
    explicit ScriptedSession(beatport::SessionConfig values) : config(std::move(values)) {}

    std::int32_t sendRequest(const beatport::SdkRequest& request, Completion completion) override
    {
        std::string line = request.path;
        for (const auto& [name, value] : request.query)
            line += (line == request.path ? "?" : "&") + name + "=" + value;
        sent.push_back(line);
        const auto found = answers.find(request.path);
        const std::string body = found == answers.end() ? std::string() : found->second;
        completion(body.empty() ? -1 : 0, body.empty() ? nullptr : &body);
        return 1;
    }
    void login(const std::string& username, const std::string&) override { logins.push_back(username); }
    void logout() override { config.statusCallback(beatport::SessionLoggedOut, ""); }
    void getTrackInfo(std::int64_t trackId,
                      const std::shared_ptr<beatport::BeatportGetTrackInfoRequest>& request) override
    {
        askedTrack = trackId;
        if (hang)
            return;
        std::lock_guard<std::mutex> lock(request->mutex);
        request->resultKind = trackKind;
        request->body = trackBody;
        request->done = true;
        request->condition.notify_one();
    }
    void openDeckAsset(std::int32_t, std::int64_t, const std::shared_ptr<beatport::DeckAssetOwner>& owner,
                       AssetOpened opened) override
    {
        opened(++lastAsset, owner);
    }
    void closeAsset(beatport::AssetHandle asset) override { closed.push_back(asset); }
    void reportPlayPosition(beatport::AssetHandle, std::uint32_t positionMs) override
    {
        positions.push_back(positionMs);
    }

    beatport::SessionConfig config;
    std::map<std::string, std::string> answers;
    std::vector<std::string> sent;
    std::vector<std::string> logins;
    std::int32_t trackKind = 1;
    std::string trackBody;
    bool hang = false;
    std::int64_t askedTrack = 0;
    beatport::AssetHandle lastAsset = 0;
    std::vector<beatport::AssetHandle> closed;
    std::vector<std::uint32_t> positions;
};

struct ClientFixture : ::testing::Test
{
    ClientFixture()
        : client(
              [this](const StreamingEventPtr& event) {
                  std::lock_guard<std::mutex> lock(mutex);
                  handedBack.push_back(event);
              },
              "/tmp/unused", "v", beatport::BeatportSettings{"https://api.invalid/v4", "id", "secret", ""},
              [this](const beatport::SessionConfig& config) {
                  auto made = std::make_unique<ScriptedSession>(config);
                  session = made.get();
                  ++sessionsMade;
                  return made;
              })
    {
        // The first login sets the session up.
        client.processEvent(std::make_shared<StreamingLoginEvent>());
        handedBack.clear();
    }

    std::size_t handedBackCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handedBack.size();
    }

    std::mutex mutex;
    std::vector<StreamingEventPtr> handedBack;
    ScriptedSession* session = nullptr;
    int sessionsMade = 0;
    beatport::BeatportAPI client;
};

const char* const TopHundred = R"({"count": 120, "results": [
  {"id": 11, "name": "Tune", "mix_name": "Extended Mix", "length_ms": 1000,
   "key": {"camelot_number": 8, "camelot_letter": "A", "name": "A minor"},
   "release": {"id": 5, "name": "EP", "image": {"id": 9, "uri": "https://img.invalid/r.jpg"},
               "label": {"id": 3, "name": "Label"}},
   "sub_genre": {"name": "Deep"}, "genre": {"name": "House"}, "publish_date": "2021-04-02",
   "artists": [{"id": 1, "name": "A"}, {"name": "B"}]},
  {"track": {"id": 12, "name": "Other", "mix_name": "", "key": {"camelot_number": 3, "name": "no letter"},
             "genre": {"name": "Techno"}, "publish_date": "2020"}}]})";

} // namespace

TEST_F(ClientFixture, TopHundredTracksAreReadNumberedAndNamedWithTheirMix)
{
    session->answers["/catalog/genres/5%2F..%2Fmy/top/100"] = TopHundred;
    auto event = std::make_shared<StreamingGetTracksEvent>();
    event->page.action.parentId = "Top100";
    // An identifier from outside stays one path segment.
    event->page.action.itemId = "5/../my";
    event->page.action.firstPosition = 20;
    event->page.action.limit = 50;
    event->page.action.offset = 100;
    client.processEvent(event);

    ASSERT_EQ(handedBack.size(), 1u);
    EXPECT_EQ(session->sent.back(), "/catalog/genres/5%2F..%2Fmy/top/100?per_page=50&page=3");
    EXPECT_FALSE(event->isFailed());
    ASSERT_EQ(event->page.items.size(), 2u);
    EXPECT_EQ(event->page.action.total, 120);
    const Streaming::Track& first = event->page.items[0];
    EXPECT_EQ(first.title, "Tune (Extended Mix)");
    EXPECT_EQ(first.trackNumber, 21);
    EXPECT_TRUE(first.hasTrackNumber);
    EXPECT_TRUE(first.key.valid);
    EXPECT_EQ(first.key.camelotNumber, 8);
    EXPECT_EQ(first.release.labelName, "Label");
    EXPECT_EQ(first.label, "Label");
    ASSERT_EQ(first.album.images.size(), 1u);
    EXPECT_EQ(first.album.images[0].url, "https://img.invalid/r.jpg");
    EXPECT_EQ(first.genres, std::vector<std::string>{"Deep"});
    EXPECT_EQ(first.releaseYear, 2021);
    ASSERT_EQ(first.artists.size(), 2u);
    EXPECT_EQ(first.artists[1].id, "0");
    EXPECT_EQ(first.uri, "streaming://Beatport%20LINK/Track/11");
    const Streaming::Track& second = event->page.items[1];
    EXPECT_EQ(second.title, "Other");
    EXPECT_EQ(second.trackNumber, 22);
    EXPECT_FALSE(second.key.valid);
    EXPECT_EQ(second.key.camelotNumber, -1);
    EXPECT_EQ(second.genres, std::vector<std::string>{"Techno"});
    EXPECT_EQ(second.releaseYear, 0);
}

TEST_F(ClientFixture, BadAnswersFailThePageWithTheirCodes)
{
    const struct
    {
        const char* body;
        std::int32_t code;
        std::size_t items;
    } cases[] = {
        {"", 5, 0},
        {"{not json", 4, 0},
        {R"({"results": [{"id": 1}, {"id": 2, "publish_date": "soon-ish"}]})", 4, 1},
        {R"({"results": {"a": {"id": 1}, "b": {"id": 2}}})", 0, 2},
        {R"({"results": 7})", 0, 1},
        {R"({"other": []})", 0, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.body);
        session->answers["/my/downloads"] = entry.body;
        auto event = std::make_shared<StreamingGetTracksEvent>();
        event->page.action.itemId = "MyDownloads";
        client.processEvent(event);
        EXPECT_EQ(event->errorCode(), entry.code);
        EXPECT_EQ(event->isFailed(), entry.code != 0);
        EXPECT_EQ(event->retriesLeft(), 3);
        EXPECT_EQ(event->page.items.size(), entry.items);
        for (const Streaming::Track& track : event->page.items)
            EXPECT_FALSE(track.hasTrackNumber) << "downloads keep their numbers as read";
    }
    auto unknown = std::make_shared<StreamingGetTracksEvent>();
    unknown->page.action.searchCategory = 4;
    client.processEvent(unknown);
    EXPECT_EQ(unknown->errorMessage(), "Failed to get URL");
    EXPECT_EQ(unknown->retriesLeft(), 0);
}

TEST_F(ClientFixture, GenresBecomePlaylistsAndCuratedSubCategories)
{
    session->answers["/catalog/genres"] =
        R"({"count": 2, "results": [{"id": 5, "name": "House", "url": "u"}, {"id": 6}]})";
    auto playlists = std::make_shared<StreamingGetPlaylistsEvent>();
    playlists->page.action.itemId = "Top100";
    client.processEvent(playlists);
    ASSERT_EQ(playlists->page.items.size(), 2u);
    EXPECT_EQ(playlists->page.items[0].id, "5");
    EXPECT_EQ(playlists->page.items[0].title, "House");
    EXPECT_EQ(playlists->page.items[0].parentId, "Top100");

    auto categories = std::make_shared<StreamingGetCategoriesEvent>();
    categories->action.itemId = "Curated";
    categories->categories.resize(5);
    client.processEvent(categories);
    ASSERT_EQ(categories->categories.size(), 2u);
    EXPECT_EQ(categories->categories[1].id, "6");
    EXPECT_EQ(categories->categories[1].contentType, 2);
    EXPECT_EQ(categories->categories[1].parentId, "Curated");
    EXPECT_EQ(categories->action.total, 2);

    const std::size_t sent = session->sent.size();
    auto elsewhere = std::make_shared<StreamingGetCategoriesEvent>();
    elsewhere->action.itemId = "Top100";
    client.processEvent(elsewhere);
    EXPECT_EQ(session->sent.size(), sent);
    EXPECT_EQ(handedBack.back(), elsewhere);

    const auto roots = client.rootCategories();
    std::vector<std::string> ids;
    for (const auto& root : roots)
        ids.push_back(root.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"Top100", "Latest", "Curated", "MyPlaylists", "MyDownloads"}));
    EXPECT_EQ(roots[2].contentType, 1);
    EXPECT_EQ(roots[4].contentType, 5);
}

TEST_F(ClientFixture, ASearchOfAllCategoriesRunsFourAnnouncedChildren)
{
    session->answers["/catalog/search"] = R"({"tracks": [{"id": 1}], "artists": [{"id": 2}, {"id": 3}],
        "labels": [{"id": 4, "name": "L", "person": {"owner_name": "O", "id": 7}, "artwork_url": "https://a.invalid/x",
                    "tracks": [{"id": 1}, {"id": 2}, {"id": 3}]}],
        "charts": [{"id": 42, "person": 5, "tracks": {"id": 1}}]})";
    auto bulk = std::make_shared<StreamingSearchEvent>();
    bulk->searchCategory = 8;
    bulk->action.searchText = "deep";
    client.processEvent(bulk);
    // The four children arrive with their notices; the bulk event itself never comes back.
    client.processEvent(std::make_shared<StreamingEventRetryEvent>(nullptr));
    for (int i = 0; i < 5000 && handedBackCount() < 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(handedBackCount(), 8u);
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::int32_t> categories;
    for (std::size_t i = 0; i < 8; i += 2) {
        ASSERT_EQ(handedBack[i]->type, StreamingEventEventDispatch);
        const auto child = std::static_pointer_cast<StreamingSearchEvent>(handedBack[i + 1]);
        EXPECT_EQ(static_cast<StreamingEventDispatchEvent&>(*handedBack[i]).event, child);
        EXPECT_EQ(child->parent(), bulk);
        EXPECT_EQ(child->key(), "search" + std::to_string(child->searchCategory));
        EXPECT_TRUE(child->action.allCategories);
        categories.push_back(child->searchCategory);
    }
    EXPECT_EQ(categories, (std::vector<std::int32_t>{4, 1, 5, 6}));
    const auto tracks = std::static_pointer_cast<StreamingSearchEvent>(handedBack[1]);
    EXPECT_EQ(tracks->loadingKind(), StreamingLoadingTrackList);
    EXPECT_EQ(tracks->tracks.items.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<StreamingSearchEvent>(handedBack[3])->artists.items.size(), 2u);
    const auto labels = std::static_pointer_cast<StreamingSearchEvent>(handedBack[5]);
    ASSERT_EQ(labels->playlists.items.size(), 1u);
    EXPECT_EQ(labels->playlists.items[0].ownerName, "O");
    EXPECT_EQ(labels->playlists.items[0].userId, "7");
    EXPECT_EQ(labels->playlists.items[0].images.size(), 1u);
    const auto charts = std::static_pointer_cast<StreamingSearchEvent>(handedBack[7]);
    EXPECT_EQ(charts->playlists.items[0].id, "42");
    EXPECT_EQ(charts->playlists.items[0].userId, "0");
    EXPECT_EQ(session->sent[0].rfind("/catalog/search?q=deep&type=tracks&per_page=100&page=1", 0), 0u);
}

TEST(BeatportPlaylistReader, ReadsTheOwnerArtworkAndTracksTolerantly)
{
    Beatport::Playlist playlist;
    Beatport::from_json(
        nlohmann::json::parse(R"({"id": 42, "name": "T", "person": {"owner_name": "O", "id": 7},
        "tracks": [{"id": 1}, {"id": 2}, {"id": 3}], "playlist_type": null, "kind": "chart"})"),
        playlist);
    EXPECT_EQ(playlist.id, "42");
    EXPECT_EQ(playlist.title, "T");
    EXPECT_EQ(playlist.ownerName, "O");
    EXPECT_EQ(playlist.userId, "7");
    ASSERT_EQ(playlist.tracks.size(), 3u);
    EXPECT_EQ(playlist.tracks[2].id, "3");
    EXPECT_TRUE(playlist.images.empty());
    EXPECT_TRUE(playlist.playlistType.empty());

    Beatport::Playlist scalar;
    Beatport::from_json(nlohmann::json(5), scalar);
    EXPECT_EQ(scalar.id, "0");
    EXPECT_TRUE(scalar.userId.empty());
}

TEST_F(ClientFixture, GetTrackResultKindsBecomeTheirErrors)
{
    const struct
    {
        std::int32_t kind;
        std::int32_t code;
        const char* message;
        bool retryable;
    } cases[] = {
        {2, 7, "Login required", false},
        {3, 7, "Still logging in. Please try again.", true},
        {4, 5, "Failed to connect to the server", true},
        {5, 8, "Out of memory", false},
        {6, 8, "Too many tracks are open", false},
        {9, 6, "Disk error", false},
        {10, 1, "Unknown track", false},
        {13, 2, "Another device is playing", false},
        {11, 1, "An unknown error occurred playing this track", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.kind);
        session->trackKind = entry.kind;
        auto event = std::make_shared<StreamingGetTrackEvent>(1);
        event->identifier = "123";
        client.processEvent(event);
        EXPECT_EQ(event->errorCode(), entry.code);
        EXPECT_EQ(event->errorMessage(), entry.message);
        EXPECT_EQ(event->retriesLeft() > 0, entry.retryable);
        EXPECT_EQ(handedBack.back(), event);
    }
}

TEST_F(ClientFixture, GetTrackReadsTheStreamLocationAndFormat)
{
    session->trackKind = 1;
    const struct
    {
        const char* body;
        const char* location;
        const char* format;
        std::int32_t code;
    } cases[] = {
        {R"({"location": "https://cdn.invalid/a", "stream_quality": ".128k.aac"})", "https://cdn.invalid/a",
         "aac", 0},
        {R"({"location": "https://cdn.invalid/b", "stream_quality": "high"})", "https://cdn.invalid/b", "mp4",
         0},
        {R"({"location": "https://cdn.invalid/c", "stream_quality": 5})", "https://cdn.invalid/c", "mp4", 0},
        {R"({"location": 5})", "", "", 9},
        {"not json", "", "", 9},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.body);
        session->trackBody = entry.body;
        auto event = std::make_shared<StreamingGetTrackEvent>(0);
        event->track.id = "77";
        event->track.title = "Kept";
        client.processEvent(event);
        EXPECT_EQ(session->askedTrack, 77);
        EXPECT_EQ(event->downloadLocation, entry.location);
        EXPECT_EQ(event->streamFormat, entry.format);
        EXPECT_EQ(event->errorCode(), entry.code);
        EXPECT_EQ(event->track.title, "Kept");
    }

    auto byId = std::make_shared<StreamingGetTrackEvent>();
    byId->identifier = "12";
    session->trackBody = R"({"id": 12, "name": "Read", "location": "https://cdn.invalid/d"})";
    client.processEvent(byId);
    EXPECT_EQ(byId->track.title, "Read");

    auto notNumber = std::make_shared<StreamingGetTrackEvent>();
    notNumber->identifier = "abc";
    client.processEvent(notNumber);
    EXPECT_EQ(notNumber->errorCode(), 1);
    EXPECT_EQ(notNumber->errorMessage(), "An internal error occurred");
    EXPECT_EQ(notNumber->retriesLeft(), 3);

    // A session that never answers counts as unreachable after the backstop.
    session->hang = true;
    client.getTrackBackstop = std::chrono::milliseconds(20);
    auto hung = std::make_shared<StreamingGetTrackEvent>();
    hung->identifier = "1";
    client.processEvent(hung);
    EXPECT_EQ(hung->errorCode(), 5);
}

TEST_F(ClientFixture, PositionReportsAreInterpolatedInTenSteps)
{
    client.processEvent(std::make_shared<StreamingTrackPositionEvent>(0, 0.0f, 500));
    EXPECT_TRUE(session->positions.empty()) << "no deck is tracked yet";
    client.processEvent(std::make_shared<StreamingDeckLoadedStatusEvent>("a", "99", 1, true));
    client.processEvent(std::make_shared<StreamingTrackPositionEvent>(1, 0.5f, 1000));
    EXPECT_EQ(session->positions,
              (std::vector<std::uint32_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    session->positions.clear();
    client.processEvent(std::make_shared<StreamingTrackPositionEvent>(1, 0.5f, 0));
    EXPECT_EQ(session->positions,
              (std::vector<std::uint32_t>{900, 800, 700, 600, 500, 400, 300, 200, 100, 0}));
    session->positions.clear();
    client.processEvent(std::make_shared<StreamingTrackPositionEvent>(5, 0.5f, 10));
    EXPECT_TRUE(session->positions.empty());

    client.processEvent(std::make_shared<StreamingDeckLoadedStatusEvent>("", "", 1, false));
    EXPECT_EQ(session->closed, std::vector<beatport::AssetHandle>{1});
    client.processEvent(std::make_shared<StreamingTrackPositionEvent>(1, 0.5f, 10));
    EXPECT_TRUE(session->positions.empty());
}

TEST_F(ClientFixture, LoginStatusLogoutAndOptions)
{
    EXPECT_EQ(sessionsMade, 1);
    auto first = std::make_shared<StreamingLoginEvent>();
    first->username = "dj";
    client.processEvent(first);
    auto second = std::make_shared<StreamingLoginEvent>();
    client.processEvent(second);
    EXPECT_EQ(sessionsMade, 1);
    session->config.statusCallback(beatport::SessionLoginFailed, "whatever the session says");
    ASSERT_EQ(handedBack.size(), 1u);
    EXPECT_EQ(handedBack[0], second);
    EXPECT_EQ(second->errorMessage(), "Invalid username or password.");
    EXPECT_EQ(second->errorCode(), 7);
    // A session that restored its user by itself still reports a login.
    session->config.statusCallback(beatport::SessionLoggedIn, "");
    ASSERT_EQ(handedBack.size(), 2u);
    EXPECT_EQ(static_cast<StreamingLoginEvent&>(*handedBack[1]).loginStatus, 2);

    client.processEvent(std::make_shared<StreamingSetConfigOptionEvent>("quality", "medium"));
    EXPECT_NE(client.getConfigurationOptions().find(
                  R"j("selectedLabel":"Medium (128kb/s AAC)","selectedValue":"medium")j"),
              std::string::npos);
    Streaming::Track track;
    track.duration = 240000;
    EXPECT_EQ(client.estimatedStreamSize(track), 3840000);
    auto logout = std::make_shared<StreamingLogoutEvent>();
    client.processEvent(logout);
    EXPECT_EQ(handedBack.back(), logout);
    EXPECT_EQ(logout->status, 1);
    EXPECT_EQ(client.estimatedStreamSize(track), 7680000);
    EXPECT_EQ(
        client.getConfigurationOptions(),
        R"j([{"choices":[{"label":"High (256kb/s AAC)","value":""},{"label":"Medium (128kb/s AAC)","value":"medium"}],)j"
        R"j("headerText":"Select streaming quality","label":"Streaming Quality","name":"quality",)j"
        R"j("selectedLabel":"High (256kb/s AAC)","selectedValue":""}])j");
    track.duration = 0;
    EXPECT_EQ(client.estimatedStreamSize(track), 100000);

    // A cancelled pairing is answered at once; the pairing requests are not this client's.
    const std::size_t before = handedBack.size();
    client.processEvent(std::make_shared<StreamingCancelPairingEvent>());
    EXPECT_EQ(handedBack.size(), before + 1);
    client.processEvent(std::make_shared<StreamingGetPairingCodeEvent>());
    client.processEvent(std::make_shared<StreamingCheckPairingCodeEvent>());
    EXPECT_EQ(handedBack.size(), before + 1);
    EXPECT_EQ(client.healthCheckUrl(), "https://api.invalid/v4/health-check/");
}
