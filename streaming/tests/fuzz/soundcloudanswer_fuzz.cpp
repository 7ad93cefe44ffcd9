// A catalogue answer of the SoundCloud service as the web sends it, read by every page reader
// and by the record readers. A reader may fail the page; it must never crash or throw.

#include "core/tests/fuzz/FuzzSupport.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/soundcloud/SoundCloudWebApi.h"

#include <nlohmann/json.hpp>

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // One full record with a next page link, so that mutations start from a body with nested user
    // and artwork fields.
    seeds.add(R"({"collection": [{"id": 7, "user_id": 12, "artwork_url": "https://i.test/a-large.jpg",
        "user": {"id": 3, "avatar_url": "https://i.test/default_avatar_x-large.png"}, "secret_token": "s"}],
        "next_href": "https://n.test/2"})");
    seeds.add(R"({"playlists": [{"kind": "playlist", "is_album": true, "tracks": [{"id": 1}],
        "user": {"avatar_url": "https://i.test/owner"}}, 4], "next_href": null})");
    seeds.add(R"({"artists": [{"id": "x", "username": 5, "avatar_url": null}], "albums": {"a": {"id": 1}}})");
    // The top level is an array here, with a repeated urn, a numeric urn and a bare 7 among the
    // entries.
    seeds.add(
        R"([{"urn": "soundcloud:tracks:1", "played_at": 3}, {"urn": 1}, 7, {"urn": "soundcloud:tracks:1"}])");
    // The user_id is the smallest 64-bit signed integer, and 1e300 stands where a list is
    // expected.
    seeds.add(R"({"tracks": "none", "collection": 1e300, "user_id": -9223372036854775808})");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string body(reinterpret_cast<const char*>(data), size);
    SoundCloud::Settings settings;
    settings.partnerBase = "https://partner.test";
    // Built on the first input and kept for the later ones; being const, it can serve each input
    // through const methods only.
    static const SoundCloud::SoundCloudWebApi client(std::string(), "anon", settings);
    Streaming::RequestError error;
    SoundCloud::SoundCloudWebApi::TrackPage tracks;
    client.parseTrackPage(body, "collection", true, tracks, error);
    client.parseTrackPage(body, "tracks", false, tracks, error);
    SoundCloud::SoundCloudWebApi::ArtistPage artists;
    client.parseArtistPage(body, artists, error);
    SoundCloud::SoundCloudWebApi::AlbumPage albums;
    // The predicate picks by type: "album" passes and "playlist" does not.
    client.parseAlbumPage(
        body, [](const std::string& type) { return type != "playlist"; }, albums, error);
    SoundCloud::SoundCloudWebApi::PlaylistPage playlists;
    client.parsePlaylistPage(body, "playlists", {"playlist", "album"}, playlists, error);
    SoundCloud::SoundCloudWebApi::parseHistory(body, error);
    // Comes after the readers that take the body as received; the artist reader then runs again on
    // what the rename leaves.
    SoundCloud::SoundCloudWebApi::renameCollectionKey("artists", body);
    client.parseArtistPage(body, artists, error);
    // The result is not tested before use, so the record readers also meet whatever comes back for
    // text that is not JSON.
    const nlohmann::json parsed = Streaming::parseAnswer(body, false);
    // Lives to the end of the function and so spans both record readers below.
    SoundCloud::PartnerBaseScope base(settings.partnerBase);
    SoundCloud::Track track;
    from_json(parsed, track);
    SoundCloud::Playlist playlist;
    from_json(parsed, playlist);
    return 0;
}
