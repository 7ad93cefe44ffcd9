/*
 * Points the application's SoundCloud settings at a loopback server and fills that server with
 * canned JSON, so the code under test can make its requests without the network. Settings and
 * routes have to agree: the /sc, /pub and /v2 prefixes written to QSettings come back in the route
 * paths, and the media answer hands out /cdn and /beacon addresses that are routed here too.
 */
#pragma once

#include "streaming/tests/LoopbackHttpServer.h"

#include <QSettings>
#include <QString>

#include <string>

// The second service as our loopback fake plays it: the settings point every base address at
// the server, and the routes answer a user with the streaming tier, one track with both
// streams and its beacons, the pairing and the reports.
namespace soundcloudfake {

inline const char* const ClientId = "cid0123456789abcdef0123456789abc";
inline const char* const SearchClientId = "sid0123456789abcdef0123456789abc";

inline std::string partner(const LoopbackHttpServer& server)
{
    return server.url("/sc");
}

inline void pointSettingsAt(const LoopbackHttpServer& server)
{
    QSettings settings;
    settings.setValue(QStringLiteral("Streaming/SoundCloud/ApiBase"),
                      QString::fromStdString(server.url("/sc")));
    settings.setValue(QStringLiteral("Streaming/SoundCloud/PublicApiBase"),
                      QString::fromStdString(server.url("/pub")));
    settings.setValue(QStringLiteral("Streaming/SoundCloud/PublicApiV2Base"),
                      QString::fromStdString(server.url("/v2")));
    settings.setValue(QStringLiteral("Streaming/SoundCloud/ClientId"), QLatin1String(ClientId));
    settings.setValue(QStringLiteral("Streaming/SoundCloud/SearchClientId"), QLatin1String(SearchClientId));
    settings.setValue(QStringLiteral("Streaming/SoundCloud/SignInAddress"),
                      QString::fromStdString(server.url("/sc/connect")));
}

// A stream that is switched off loses its key altogether instead of getting an empty address. The
// beacons close the object in either case, so each stream entry can end in a comma: with regular
// false and high true the media holds http_hq, then beacons.
inline std::string mediaAnswer(const LoopbackHttpServer& server, bool regular, bool high)
{
    std::string media = "{";
    if (regular)
        media += "\"http\":\"" + server.url("/cdn/7.mp3") + "\",";
    if (high)
        media += "\"http_hq\":\"" + server.url("/cdn/7.m4a") + "\",";
    media += "\"beacons\":{\"play\":\"" + server.url("/beacon/play?t=7") + "\",\"pause\":\"" +
             server.url("/beacon/pause?t=7") + "\",\"stop\":\"" + server.url("/beacon/stop?t=7") +
             "\",\"checkpoint\":\"" + server.url("/beacon/checkpoint?t=7") + "\"}}";
    return "{\"media\":" + media + "}";
}

// Writes its whole set of routes on each call, the pairing ones included, so a test that wants its
// own answers sets them after this call.
inline void routeService(LoopbackHttpServer& server, bool goTier = true)
{
    server.route("/sc/me/features",
                 {200,
                  "OK",
                  {},
                  std::string(R"({"urn":"soundcloud:users:42","features":{"content_high_tier":)") +
                      (goTier ? "true" : "false") + "}}"});
    server.route("/sc/tracks/soundcloud:tracks:7",
                 {200,
                  "OK",
                  {},
                  R"({"id":7,"title":"Night Drive","duration":180000,"media_href":")" +
                      server.url("/sc/media/7") + "\"}"});
    server.route("/sc/media/7", {200, "OK", {}, mediaAnswer(server, true, true)});
    server.route("/cdn/7.mp3", {200, "OK", {}, std::string(2000, 'r')});
    server.route("/cdn/7.m4a", {200, "OK", {}, std::string(4000, 'h')});
    // Routed by path alone, while the addresses in mediaAnswer also carry ?t=7.
    for (const char* beacon : {"/beacon/play", "/beacon/pause", "/beacon/stop", "/beacon/checkpoint"})
        server.route(beacon, {200, "OK", {}, "{}"});
    server.route("/sc/recently-played", {201, "Created", {}, "{}"});
    server.route("/sc/connect", {200, "OK", {}, "<html></html>"});
    for (const char* search :
         {"/sc/search/tracks", "/v2/search/albums", "/pub/users", "/v2/search/playlists"})
        server.route(search, {200, "OK", {}, R"({"collection":[]})"});
    // The slash in the poll token shows whether a caller escapes it in a query, where it becomes
    // pt%2F1. The interval is a JSON string, not a number.
    server.route("/sc/pairing/codes",
                 {200, "OK", {}, R"({"code":"SC-4711","poll_token":"pt/1","poll_interval_seconds":"1"})"});
    server.route("/sc/pairing/codes/SC-4711", {200, "OK", {}, R"({"status":"confirmed"})"});
    server.route("/sc/sign-in/pairing", {200, "OK", {}, R"({"access_token":"T-paired"})"});
}

} // namespace soundcloudfake
