// A streaming service on the real program: the DJ finds it among the services, pairs the
// player with an account (the code shown on the screen), and the account is kept. The service
// is a fake on loopback that the player's settings point at.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

TEST_F(DjSession, AStreamingServiceIsPairedWithAnAccountFromTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    service.route("/auth/oauth2/device_authorization",
                  {200, "OK", {}, R"({"userCode":"KX4-92Q","interval":1,"expiresIn":300,"deviceCode":"d-1",
                                      "verificationUri":"link.test/device"})"});
    service.route("/auth/oauth2/token", {200, "OK", {}, R"({"access_token":"A-1","refresh_token":"R-1"})"});
    service.route("/v1/sessions", {200, "OK", {}, R"({"userId":7,"sessionId":"s-1","countryCode":"NO"})"});
    service.route("/v1/ping", {200, "OK", {}, "{}"});
    const auto textOf = [this](const char* name) {
        return probe()
            .find(QLatin1String(name), {QStringLiteral("text")})
            .properties.value(QLatin1String("text"))
            .toString();
    };

    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });
    ASSERT_TRUE(openStreamingServices());
    EXPECT_EQ(probe()
                  .find(QStringLiteral("streamingService0"), {QStringLiteral("name")})
                  .properties.value(QLatin1String("name"))
                  .toString(),
              QStringLiteral("TIDAL"));
    ASSERT_TRUE(tap(QStringLiteral("streamingAddAccount0")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingPairingDialog")));
    EXPECT_TRUE(
        waitUntil([&] { return textOf("streamingPairingCode") == QLatin1String("KX4-92Q"); }, seconds(10)))
        << str(textOf("streamingPairingCode"));
    EXPECT_EQ(textOf("streamingPairingLink"), QStringLiteral("https://link.test/device"));

    // The service hands out the tokens at the first poll: the player opens a session with them,
    // puts the dialog away and keeps the account.
    ASSERT_TRUE(waitShown(QStringLiteral("streamingAccount0"), seconds(10)));
    EXPECT_EQ(textOf("streamingAccount0"), QStringLiteral("TIDAL"));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("streamingPairingDialog")); }, seconds(5)));

    std::vector<std::string> asked;
    std::string bearer;
    for (const auto& request : service.recorded()) {
        asked.push_back(request.target.substr(0, request.target.find('?')));
        if (asked.back() == "/v1/sessions" && request.headers.count("Authorization"))
            bearer = request.headers.at("Authorization");
    }
    // The network is checked before the pairing starts.
    EXPECT_EQ(asked, (std::vector<std::string>{"/v1/ping", "/auth/oauth2/device_authorization",
                                               "/auth/oauth2/token", "/v1/sessions"}));
    EXPECT_EQ(bearer, "Bearer A-1");
}

// The second service logs in with a user name and a password typed on the touch keyboard: the
// player asks the service for a token with them and keeps the account under the service's name.
TEST_F(DjSession, TheSecondStreamingServiceLogsInWithThePasswordTypedOnTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    service.route("/bp/auth/o/token/", {200, "OK", {}, R"({"access_token":"B-1","refresh_token":"BR-1"})"});
    service.route("/bp/health-check/", {200, "OK", {}, "{}"});
    const auto tapOn = [this](const QString& name) { return tap(name); };
    const auto accountShown = [this](const QString& label) {
        for (int row = 0; row < 4; ++row) {
            const auto item =
                probe().find(QStringLiteral("streamingAccount%1").arg(row), {QStringLiteral("text")});
            if (item.visible && item.properties.value(QLatin1String("text")).toString() == label)
                return true;
        }
        return false;
    };

    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });
    ASSERT_TRUE(openStreamingServices());
    ASSERT_TRUE(waitShown(QStringLiteral("streamingService1")));
    const auto nameOf = [this](const char* item) {
        return probe()
            .find(QLatin1String(item), {QStringLiteral("name")})
            .properties.value(QLatin1String("name"))
            .toString();
    };
    EXPECT_EQ(nameOf("streamingService0"), QStringLiteral("TIDAL"));
    EXPECT_EQ(nameOf("streamingService1"), QStringLiteral("Beatport LINK"));
    ASSERT_TRUE(tap(QStringLiteral("streamingAddAccount1")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingLoginDialog")));
    EXPECT_FALSE(shown(QStringLiteral("streamingPairingDialog")));
    ASSERT_TRUE(waitShown(QStringLiteral("keyboard")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, QStringLiteral("djane")));
    ASSERT_TRUE(tap(QStringLiteral("streamingPasswordField")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, QStringLiteral("vinyl two")));
    ASSERT_TRUE(tap(QStringLiteral("streamingLoginButton")));

    EXPECT_TRUE(waitUntil([&] { return accountShown(QStringLiteral("Beatport LINK")); }, seconds(10)));
    EXPECT_FALSE(shown(QStringLiteral("streamingLoginDialog")));
    std::string grant;
    for (const auto& request : service.recorded())
        if (request.target == "/bp/auth/o/token/")
            grant = request.body;
    EXPECT_EQ(grant,
              "client_id=session-client&client_secret=session-secret&username=djane&password=vinyl%20two"
              "&grant_type=password");
}

// The third service pairs like the first, with a code shown on the screen; the account is kept
// only once the service has said that it may stream.
TEST_F(DjSession, TheThirdStreamingServiceIsPairedFromTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    service.route("/sc/connect", {200, "OK", {}, "<html></html>"});
    service.route("/sc/pairing/codes",
                  {200, "OK", {}, R"({"code":"SC-4711","poll_token":"pt-1","poll_interval_seconds":"1"})"});
    service.routeSequence("/sc/pairing/codes/SC-4711", {{200, "OK", {}, R"({"status":"created"})"},
                                                        {200, "OK", {}, R"({"status":"confirmed"})"}});
    service.route("/sc/sign-in/pairing", {200, "OK", {}, R"({"access_token":"SC-T"})"});
    service.route("/sc/me/features",
                  {200, "OK", {}, R"({"urn":"soundcloud:users:42","features":{"content_high_tier":true}})"});
    const auto textOf = [this](const QString& name) {
        return probe()
            .find(name, {QStringLiteral("text")})
            .properties.value(QLatin1String("text"))
            .toString();
    };
    const auto accountShown = [&](const QString& label) {
        for (int row = 0; row < 4; ++row)
            if (probe()
                    .find(QStringLiteral("streamingAccount%1").arg(row), {QStringLiteral("text")})
                    .visible &&
                textOf(QStringLiteral("streamingAccount%1").arg(row)) == label)
                return true;
        return false;
    };

    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });
    ASSERT_TRUE(openStreamingServices());
    ASSERT_TRUE(waitShown(QStringLiteral("streamingService2")));
    EXPECT_EQ(probe()
                  .find(QStringLiteral("streamingService2"), {QStringLiteral("name")})
                  .properties.value(QLatin1String("name"))
                  .toString(),
              QStringLiteral("SoundCloud"));
    ASSERT_TRUE(tap(QStringLiteral("streamingAddAccount2")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingPairingDialog")));
    EXPECT_TRUE(
        waitUntil([&] { return textOf(QStringLiteral("streamingPairingCode")) == "SC-4711"; }, seconds(10)))
        << str(textOf(QStringLiteral("streamingPairingCode")));
    EXPECT_TRUE(waitUntil([&] { return accountShown(QStringLiteral("SoundCloud")); }, seconds(15)));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("streamingPairingDialog")); }, seconds(5)));

    std::vector<std::string> asked;
    std::string device;
    for (const auto& request : service.recorded()) {
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (path.rfind("/sc/", 0) != 0)
            continue;
        if (path == "/sc/pairing/codes")
            device = request.body;
        if (asked.empty() || asked.back() != path)
            asked.push_back(path);
    }
    // The network check, the code, two polls, the sign-in, then the account's tier.
    ASSERT_GE(asked.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 5),
              (std::vector<std::string>{"/sc/connect", "/sc/pairing/codes", "/sc/pairing/codes/SC-4711",
                                        "/sc/sign-in/pairing", "/sc/me/features"}));
    EXPECT_NE(device.find(R"("name":"Marlow DJ")"), std::string::npos) << device;
}

// The DJ browses the second service after logging in: its root categories are listed, a tap on
// one lists its tracks, a track goes to deck 1 once the player has fetched its file, and a
// search typed on the screen lists what the service found.
TEST_F(DjSession, AStreamingServiceIsBrowsedAndSearchedAndItsTrackLoadedToADeckFromTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    QFile audio(trackPath(harbour()));
    ASSERT_TRUE(audio.open(QIODevice::ReadOnly));
    service.route("/bp/auth/o/token/", {200, "OK", {}, R"({"access_token":"B-1","refresh_token":"BR-1"})"});
    service.route("/bp/health-check/", {200, "OK", {}, "{}"});
    service.route("/bp/my/downloads", {200, "OK", {}, R"({"count": 2, "results": [
                      {"id": 7, "name": "Harbour Lights", "mix_name": "Original Mix", "length_ms": 215499,
                       "is_available_for_streaming": true,
                       "artists": [{"id": 1, "name": "Quay"}]},
                      {"id": 8, "name": "Low Tide", "mix_name": "", "length_ms": 1000, "artists": []}]})"});
    service.route(
        "/bp/catalog/tracks/7/stream/",
        {200, "OK", {}, R"({"location": ")" + service.url("/bp/cdn/7") + R"(", "stream_quality": ".wav"})"});
    service.route("/bp/cdn/7", {200, "OK", {}, audio.readAll().toStdString()});
    const auto tapOn = [this](const QString& name) { return tap(name); };

    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });
    ASSERT_TRUE(openStreamingServices());
    ASSERT_TRUE(waitShown(QStringLiteral("streamingAddAccount1")));
    ASSERT_TRUE(tap(QStringLiteral("streamingAddAccount1")));
    ASSERT_TRUE(waitShown(QStringLiteral("keyboard")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, QStringLiteral("djane")));
    ASSERT_TRUE(tap(QStringLiteral("streamingPasswordField")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, QStringLiteral("vinyl two")));
    ASSERT_TRUE(tap(QStringLiteral("streamingLoginButton")));
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("streamingLoginDialog")); }, seconds(10)));

    // The service chosen, its root categories are the playlists on show.
    if (!shown(QStringLiteral("streamingService1")))
        ASSERT_TRUE(tap(QStringLiteral("streamingServicesButton")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingService1")));
    ASSERT_TRUE(tap(QStringLiteral("streamingService1")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingPlaylist4")));
    const auto rowName = [this](const QString& row) {
        return probe().find(row, {QStringLiteral("name")}).properties.value(QLatin1String("name")).toString();
    };
    EXPECT_EQ(rowName(QStringLiteral("streamingPlaylist0")), QStringLiteral("Top 100 Tracks"));
    EXPECT_EQ(rowName(QStringLiteral("streamingPlaylist4")), QStringLiteral("My Downloads"));

    // A tap on a category lists its tracks.
    ASSERT_TRUE(tap(QStringLiteral("streamingPlaylist4")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingTrack1"), seconds(10)));
    const auto trackTitle = [this](const QString& row) {
        return probe()
            .find(row, {QStringLiteral("title")})
            .properties.value(QLatin1String("title"))
            .toString();
    };
    EXPECT_EQ(trackTitle(QStringLiteral("streamingTrack0")), QStringLiteral("Harbour Lights (Original Mix)"));
    EXPECT_EQ(trackTitle(QStringLiteral("streamingTrack1")), QStringLiteral("Low Tide"));

    // Its deck button fetches the file and loads it to the deck.
    ASSERT_TRUE(tap(QStringLiteral("streamingTrack0Deck1")));
    EXPECT_TRUE(waitUntil(
        [&] { return stateText(deckPath(1, "Track/TrackName")).contains(QLatin1String("/downloads/")); },
        seconds(20)))
        << str(stateText(deckPath(1, "Track/TrackName")));
    bool fetched = false;
    for (const auto& request : service.recorded())
        fetched = fetched || request.target == "/bp/cdn/7";
    EXPECT_TRUE(fetched);

    // A search typed on the touch keyboard: the tracks found fill the track list, the artists
    // found are listed under FILTERS.
    service.route("/bp/catalog/search",
                  {200, "OK", {}, R"({"tracks": [{"id": 9, "name": "Harbour Dawn", "mix_name": "Extended Mix",
                                                   "is_available_for_streaming": true,
                                                   "artists": [{"id": 3, "name": "Quay"}]}],
                                      "artists": [{"id": 3, "name": "Quay"}], "labels": [], "charts": []})"});
    EXPECT_TRUE(searchStreamingAndListArtists(
        QStringLiteral("harbour"), QStringLiteral("Harbour Dawn (Extended Mix)"), "/bp/catalog/search",
        "q=harbour", QStringLiteral("Artists"), QStringLiteral("Quay")));
}

// The first service browsed after pairing: a root category lists the account's playlists, a tap
// on one lists its tracks, a track goes to deck 1 once its file is fetched, and a search typed on
// the screen lists the tracks and the artists the service found.
TEST_F(DjSession, TheFirstStreamingServiceIsBrowsedAndSearchedAndItsTrackLoadedToADeckFromTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    QFile audio(trackPath(sunrise()));
    ASSERT_TRUE(audio.open(QIODevice::ReadOnly));
    service.route("/auth/oauth2/device_authorization",
                  {200, "OK", {}, R"({"userCode":"KX4-92Q","interval":1,"expiresIn":300,"deviceCode":"d-1",
                                      "verificationUri":"link.test/device"})"});
    service.route("/auth/oauth2/token", {200, "OK", {}, R"({"access_token":"A-1","refresh_token":"R-1"})"});
    service.route("/v1/sessions", {200, "OK", {}, R"({"userId":7,"sessionId":"s-1","countryCode":"NO"})"});
    service.route("/v1/ping", {200, "OK", {}, "{}"});
    service.route("/v1/users/7/playlists/",
                  {200, "OK", {}, R"({"limit": 50, "offset": 0, "totalNumberOfItems": 2, "items": [
                      {"uuid": "pl-1", "title": "Warm Up", "numberOfTracks": 2},
                      {"uuid": "pl-2", "title": "Peak Time", "numberOfTracks": 0}]})"});
    service.route("/v1/playlists/pl-1/items",
                  {200, "OK", {}, R"({"limit": 50, "offset": 0, "totalNumberOfItems": 2, "items": [
                      {"type": "track", "item": {"id": 71, "title": "Harbour Lights", "version": "Original Mix",
                       "duration": 215, "streamReady": true, "allowStreaming": true,
                       "artists": [{"id": 1, "name": "Quay"}]}},
                      {"type": "track", "item": {"id": 72, "title": "Low Tide", "duration": 1,
                       "streamReady": true, "allowStreaming": true, "artists": []}}]})"});
    const std::string manifest =
        QByteArray(R"({"mimeType":"audio/flac","codecs":"flac","urls":[")" +
                   QByteArray::fromStdString(service.url("/cdn/71")) + R"("]})")
            .toBase64()
            .toStdString();
    service.route("/v1/tracks/71/playbackinfopostpaywall",
                  {200, "OK", {}, R"({"trackId": 71, "audioQuality": "LOSSLESS",
                                      "manifestMimeType": "application/vnd.tidal.bts", "manifest": ")" +
                                      manifest + R"("})"});
    service.route("/cdn/71", {200, "OK", {}, audio.readAll().toStdString()});
    const auto rowName = [this](const QString& row) { return shownProperty(row, QStringLiteral("name")); };
    const auto trackTitle = [this](const QString& row) {
        return shownProperty(row, QStringLiteral("title"));
    };

    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });
    ASSERT_TRUE(openStreamingServices());
    ASSERT_TRUE(tap(QStringLiteral("streamingAddAccount0")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingPairingDialog")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingAccount0"), seconds(10)));
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("streamingPairingDialog")); }, seconds(5)));

    // The service chosen, its fixed root categories are the playlists on show.
    if (!shown(QStringLiteral("streamingService0")))
        ASSERT_TRUE(tap(QStringLiteral("streamingServicesButton")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingService0")));
    ASSERT_TRUE(tap(QStringLiteral("streamingService0")));
    ASSERT_TRUE(tap(QStringLiteral("streamingTabPlaylists")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingPlaylist5")));
    EXPECT_EQ(rowName(QStringLiteral("streamingPlaylist0")), QStringLiteral("My Playlists"));
    EXPECT_EQ(rowName(QStringLiteral("streamingPlaylist2")), QStringLiteral("Featured"));

    // My Playlists unfolds to the account's playlists; a tap on one lists its tracks.
    ASSERT_TRUE(tap(QStringLiteral("streamingPlaylist0")));
    EXPECT_TRUE(waitUntil(
        [&] { return rowName(QStringLiteral("streamingPlaylist0")) == QLatin1String("Warm Up"); }, seconds(10)))
        << str(rowName(QStringLiteral("streamingPlaylist0")));
    EXPECT_EQ(rowName(QStringLiteral("streamingPlaylist1")), QStringLiteral("Peak Time"));
    ASSERT_TRUE(tap(QStringLiteral("streamingPlaylist0")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingTrack1"), seconds(10)));
    EXPECT_EQ(trackTitle(QStringLiteral("streamingTrack0")), QStringLiteral("Harbour Lights (Original Mix)"));
    EXPECT_EQ(trackTitle(QStringLiteral("streamingTrack1")), QStringLiteral("Low Tide"));

    // Its deck button fetches the file the manifest names and loads it to the deck.
    const QString before = stateText(deckPath(1, "Track/TrackName"));
    ASSERT_TRUE(tap(QStringLiteral("streamingTrack0Deck1")));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString name = stateText(deckPath(1, "Track/TrackName"));
            return name != before && name.contains(QLatin1String("/downloads/"));
        },
        seconds(20)))
        << str(stateText(deckPath(1, "Track/TrackName")));
    bool fetched = false;
    for (const auto& request : service.recorded())
        fetched = fetched || request.target == "/cdn/71";
    EXPECT_TRUE(fetched);

    // With the service's track on a deck the mix may not be recorded: the recording view says
    // why, and offers neither a drive nor START.
    ASSERT_TRUE(tap(QStringLiteral("recordingButton")));
    ASSERT_TRUE(waitShown(QStringLiteral("recordingBlocked")))
        << "the recorder's block is " << stateOn(QStringLiteral("/Engine/Mixer/Recorder/BlockedByStreaming"))
        << ", \"" << str(stateText(QStringLiteral("/Engine/Mixer/Recorder/DecksBlockedByStreaming"))) << "\"";
    EXPECT_EQ(text(QStringLiteral("recordingBlocked")),
              QStringLiteral("Recording is not permitted because a track from TIDAL is loaded to deck 1."));
    EXPECT_FALSE(shown(QStringLiteral("recordingStart")));
    EXPECT_FALSE(shown(QStringLiteral("driveSelect")));
    ASSERT_TRUE(tap(QStringLiteral("recordingClose")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("recordingView")); }, seconds(3)));

    // A tap on the row opens the load-to-deck menu; its DECK 2 loads the file already fetched,
    // with no second transfer, and the menu closes.
    const QString downloaded = stateText(deckPath(1, "Track/TrackName"));
    const auto transfers = [&] {
        int count = 0;
        for (const auto& request : service.recorded())
            count += request.target == "/cdn/71" ? 1 : 0;
        return count;
    };
    const int transfersBefore = transfers();
    ASSERT_TRUE(tap(QStringLiteral("streamingTrack0")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingLoadToDeckMenu")));
    ASSERT_TRUE(tap(QStringLiteral("streamingLoadToDeckMenuDeck2")));
    EXPECT_TRUE(
        waitUntil([&] { return stateText(deckPath(2, "Track/TrackName")) == downloaded; }, seconds(10)))
        << str(stateText(deckPath(2, "Track/TrackName")));
    EXPECT_FALSE(shown(QStringLiteral("streamingLoadToDeckMenu")));
    EXPECT_EQ(transfers(), transfersBefore);

    // A search typed on the touch keyboard fills the track list with the tracks found.
    service.route("/v1/search/",
                  {200, "OK", {}, R"({"tracks": {"limit": 50, "offset": 0, "totalNumberOfItems": 1, "items": [
                                          {"id": 73, "title": "Harbour Dawn", "version": "Extended Mix",
                                           "duration": 300, "streamReady": true, "allowStreaming": true,
                                           "artists": [{"id": 1, "name": "Quay"}]}]},
                                      "artists": {"limit": 50, "offset": 0, "totalNumberOfItems": 1,
                                                  "items": [{"id": 1, "name": "Quay"}]},
                                      "albums": {"items": []}, "playlists": {"items": []}})"});
    EXPECT_TRUE(searchStreamingAndListArtists(
        QStringLiteral("harbour"), QStringLiteral("Harbour Dawn (Extended Mix)"), "/v1/search/",
        "query=harbour", QStringLiteral("Artist"), QStringLiteral("Quay")));
}

} // namespace
