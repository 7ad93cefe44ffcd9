#include "streaming/soundcloud/SoundCloudWebApi.h"

#include "streaming/api/JsonReaders.h"

#include <nlohmann/json.hpp>

namespace SoundCloud {

namespace {

using json = nlohmann::json;
using Streaming::urlEscape;

// An answer, or a part of it, that the page cannot be read from.
struct Unreadable : std::exception
{
};

json parse(const std::string& body)
{
    return Streaming::parseAnswer(body, false);
}

// Identifiers are put into paths: each part of an urn is escaped, its colons kept, so that
// nothing a peer sends can climb out of the path it belongs in.
std::string escapeUrn(const std::string& urn)
{
    std::string escaped;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = urn.find(':', start);
        escaped += urlEscape(urn.substr(start, colon - start));
        if (colon == std::string::npos)
            return escaped;
        escaped += ':';
        start = colon + 1;
    }
}

std::size_t countItems(const std::string& body)
{
    const json answer = parse(body);
    if (answer.is_object() && answer.contains("collection") && answer["collection"].is_array())
        return answer["collection"].size();
    if (answer.is_array())
        return answer.size();
    return 0;
}

void fail(Streaming::RequestError& error, std::int32_t code, const char* message)
{
    error.code = code;
    error.message = message;
}

bool notPlaylist(const std::string& type)
{
    return type != "playlist";
}

bool playlistOrAlbum(const std::string& type)
{
    return type == "playlist" || type == "album";
}

// Reads an answer step by step: one that is not JSON, or a part of it of the wrong kind, ends
// the reading with code 4 and the reader's message; what was read until then stays.
template <typename Steps>
void readAnswer(const json& answer, Streaming::RequestError& error, const char* message, Steps steps)
{
    try {
        if (answer.is_discarded())
            throw Unreadable();
        steps();
    } catch (const std::exception&) {
        fail(error, 4, message);
    }
}

template <typename Page> Page pageFor(const Streaming::APIAction& action)
{
    Page page;
    page.action = action;
    return page;
}

} // namespace

SoundCloudWebApi::SoundCloudWebApi(std::string accessToken, std::string anonymousId, Settings settings)
    : m_accessToken(std::move(accessToken)), m_anonymousId(std::move(anonymousId)),
      m_settings(std::move(settings))
{
    if (m_accessToken.empty())
        return;
    Streaming::RequestError ignored;
    fetchMe(ignored);
}

SoundCloudWebApi::~SoundCloudWebApi() = default;

std::pair<std::string, std::string> SoundCloudWebApi::authorizationHeader() const
{
    return {"Authorization", "OAuth " + m_accessToken};
}

std::string SoundCloudWebApi::userUrn() const
{
    std::lock_guard<std::mutex> lock(m_meMutex);
    return m_userUrn;
}

std::string SoundCloudWebApi::userId() const
{
    std::lock_guard<std::mutex> lock(m_meMutex);
    return m_userId;
}

bool SoundCloudWebApi::highTier() const
{
    std::lock_guard<std::mutex> lock(m_meMutex);
    return m_highTier;
}

bool SoundCloudWebApi::get(const std::string& address, Auth auth,
                           const std::map<std::string, std::string>& query, std::string& body)
{
    const auto request = newRequest();
    if (auth == Auth::Yes)
        request->setHeaders({authorizationHeader()});
    if (!query.empty())
        applyHeaders(request, query);
    if (!httpGet(request, address))
        return false;
    body = request->responseText();
    return true;
}

std::map<std::string, std::string> SoundCloudWebApi::pageQuery(const Action& action, bool linked) const
{
    std::map<std::string, std::string> query{{"limit", std::to_string(action.limit)},
                                             {"offset", std::to_string(action.offset)}};
    if (linked)
        query["linked_partitioning"] = "1";
    return query;
}

Me SoundCloudWebApi::readMe(const std::string& body, Streaming::RequestError& error)
{
    const json answer = parse(body);
    Me me;
    if (answer.is_discarded()) {
        fail(error, 4, "Failed to parse SoundCloud::Me");
        return me;
    }
    Streaming::getJsonValue(answer, "urn", me.userUrn);
    if (answer.is_object() && answer.contains("features") && answer["features"].is_object())
        Streaming::getJsonValue(answer["features"], "content_high_tier", me.highTier);
    if (!me.userUrn.empty()) {
        const std::size_t colon = me.userUrn.rfind(':');
        me.userId = colon == std::string::npos ? me.userUrn : me.userUrn.substr(colon + 1);
    }
    return me;
}

Me SoundCloudWebApi::fetchMe(Streaming::RequestError& error)
{
    std::string body;
    if (!get(m_settings.partnerBase + "/me/features?linked_partitioning=1&client_id=" + m_settings.clientId,
             Auth::Yes, {}, body)) {
        fail(error, 5, "Failed to get 'me'");
        return Me();
    }
    const Me me = readMe(body, error);
    std::lock_guard<std::mutex> lock(m_meMutex);
    m_userUrn = me.userUrn;
    m_userId = me.userId;
    m_highTier = me.highTier;
    return me;
}

void SoundCloudWebApi::reportRecentlyPlayed(const std::string& trackId)
{
    const auto request = newRequest();
    request->setHeaders({authorizationHeader()});
    request->setJsonBody(json{{"track_urn", "soundcloud:tracks:" + trackId}}.dump());
    httpPost(request, m_settings.partnerBase + "/recently-played?client_id=" + m_settings.clientId);
}

std::pair<Media, Beacon> SoundCloudWebApi::fetchMedia(const std::string& mediaAddress,
                                                      const std::string& anonymousId)
{
    std::string address = mediaAddress;
    const std::size_t client = address.find("client_id=");
    if (client != std::string::npos)
        address.resize(client == 0 ? 0 : client - 1);
    address += mediaAddress.find("secret") != std::string::npos ? "&" : "?";
    address += "client_id=" + m_settings.clientId + "&anonymous_id=" + urlEscape(anonymousId);

    std::string body;
    if (!get(address, Auth::Yes, {}, body))
        return {};
    return readMedia(body);
}

std::pair<Media, Beacon> SoundCloudWebApi::readMedia(const std::string& body)
{
    std::pair<Media, Beacon> result;
    const json answer = parse(body);
    if (!answer.is_object())
        return result;
    Media& media = result.first;
    const auto found = answer.find("media");
    if (found != answer.end() && found->is_object()) {
        using Streaming::getJsonValue;
        getJsonValue(*found, "http", media.streamUrl);
        getJsonValue(*found, "hls", media.hlsUrl);
        getJsonValue(*found, "http_hq", media.streamUrlHq);
        getJsonValue(*found, "preview_mp3_128_url", media.previewUrl);
        getJsonValue(*found, "beacons", media.beacon);
    }
    Streaming::getJsonValue(answer, "beacons", result.second);
    return result;
}

void SoundCloudWebApi::ping(const std::string& address, std::int32_t timeoutMs)
{
    const auto request = newRequest();
    request->setTimeout(timeoutMs);
    httpGet(request, address);
}

bool SoundCloudWebApi::pagedGet(const std::string& address, std::string& body, const Action& action,
                                bool& hasMore, Streaming::RequestError& error)
{
    hasMore = false;
    std::string page;
    if (!get(address + "&offset=" + std::to_string(action.offset) + "&limit=" + std::to_string(action.limit),
             Auth::Yes, {}, page)) {
        fail(error, 5, "Failed to get results");
        return false;
    }
    body += page;
    if (countItems(page) == 0)
        return true;
    // One transfer more per page: the only way this service tells whether another follows.
    std::string probe;
    if (get(address + "&offset=" + std::to_string(action.offset + action.limit) +
                "&limit=" + std::to_string(action.limit),
            Auth::Yes, {}, probe))
        hasMore = countItems(probe) > 0;
    return true;
}

template <typename Page, typename Read>
Page SoundCloudWebApi::pagedList(const std::string& path, const Action& action,
                                 Streaming::RequestError& error, Read read)
{
    auto page = pageFor<Page>(action);
    std::string body;
    bool hasMore = false;
    if (!pagedGet(m_settings.partnerBase + path, body, action, hasMore, error))
        return page;
    read(body, page);
    // The probe, not the answer, tells whether a further page exists.
    page.action.total = hasMore ? -1 : 0;
    return page;
}

void SoundCloudWebApi::readNextHref(Action& action, const json& answer, bool hasItems)
{
    action.nextAddress.clear();
    if (answer.is_object() && answer.contains("next_href")) {
        const json& next = answer["next_href"];
        if (hasItems && !next.is_null()) {
            action.total = -2;
            action.nextAddress = QString::fromStdString(next.get<std::string>());
        } else {
            action.total = 0;
        }
        return;
    }
    action.total = hasItems ? -1 : 0;
}

void SoundCloudWebApi::renameCollectionKey(const std::string& key, std::string& body)
{
    const std::size_t at = body.find("collection");
    if (at != std::string::npos)
        body.replace(at, 10, key);
}

void SoundCloudWebApi::parseTrackPage(const std::string& body, const std::string& key, bool hasTrackNumber,
                                      TrackPage& page, Streaming::RequestError& error) const
{
    const json answer = parse(body);
    PartnerBaseScope base(m_settings.partnerBase);
    readAnswer(answer, error, "Failed to parse Streaming::Paging<Streaming::Track>", [&] {
        if (answer.is_object() && answer.contains(key)) {
            const json& items = answer[key];
            page.items.assign(items.size(), Streaming::Track());
            std::size_t n = 0;
            for (const json& element : items) {
                Track track;
                from_json(element, track);
                page.items[n] = static_cast<const Streaming::Track&>(track);
                page.items[n].trackNumber = page.action.firstPosition + std::int32_t(n) + 1;
                page.items[n].hasTrackNumber = hasTrackNumber;
                ++n;
            }
        }
        readNextHref(page.action, answer, !page.items.empty());
    });
}

void SoundCloudWebApi::parseArtistPage(const std::string& body, ArtistPage& page,
                                       Streaming::RequestError& error) const
{
    const json answer = parse(body);
    readAnswer(answer, error, "Failed to parse artist search.", [&] {
        if (answer.is_object() && answer.contains("artists")) {
            using Streaming::getJsonValue;
            const json& items = answer["artists"];
            page.items.assign(items.size(), Streaming::Artist());
            std::size_t n = 0;
            for (const json& element : items) {
                User user;
                std::int32_t id = 0;
                getJsonValue(element, "id", id);
                user.id = std::to_string(id);
                getJsonValue(element, "username", user.name);
                getJsonValue(element, "uri", user.uri);
                getJsonValue(element, "full_name", user.fullName);
                std::string avatar;
                getJsonValue(element, "avatar_url", avatar);
                user.images.push_back(Streaming::Image{0, avatar, 0});
                getJsonValue(element, "permalink", user.permalink);
                getJsonValue(element, "permalink_url", user.permalinkUrl);
                getJsonValue(element, "country", user.country);
                getJsonValue(element, "city", user.city);
                getJsonValue(element, "description", user.description);
                getJsonValue(element, "discogs-name", user.discogsName);
                getJsonValue(element, "myspace-name", user.myspaceName);
                getJsonValue(element, "website", user.website);
                getJsonValue(element, "website-title", user.websiteTitle);
                getJsonValue(element, "online", user.online);
                getJsonValue(element, "track_count", user.trackCount);
                getJsonValue(element, "playlist_count", user.playlistCount);
                getJsonValue(element, "followers_count", user.followersCount);
                getJsonValue(element, "followings_count", user.followingsCount);
                getJsonValue(element, "public_favorites_count", user.publicFavoritesCount);
                page.items[n++] = static_cast<const Streaming::Artist&>(user);
            }
        }
        readNextHref(page.action, answer, !page.items.empty());
    });
}

void SoundCloudWebApi::appendAlbum(AlbumPage& page, const Playlist& playlist)
{
    Streaming::Album album;
    album.id = playlist.id;
    album.title = playlist.title;
    album.images = playlist.images;
    album.uri = playlist.uri;
    Streaming::Artist owner;
    owner.name = playlist.ownerName;
    album.artists.push_back(std::move(owner));
    page.items.push_back(std::move(album));
}

void SoundCloudWebApi::parseAlbumPage(const std::string& body, bool (*keep)(const std::string& type),
                                      AlbumPage& page, Streaming::RequestError& error) const
{
    const json answer = parse(body);
    PartnerBaseScope base(m_settings.partnerBase);
    readAnswer(answer, error, "Failed to parse Streaming::Paging<Streaming::Playlist>", [&] {
        if (answer.is_object() && answer.contains("albums")) {
            for (const json& element : answer["albums"]) {
                Playlist playlist;
                from_json(element, playlist);
                if (keep(playlist.playlistType))
                    appendAlbum(page, playlist);
            }
        }
        readNextHref(page.action, answer, !page.items.empty());
    });
}

void SoundCloudWebApi::parsePlaylistPage(const std::string& body, const std::string& key,
                                         const std::vector<std::string>& types, PlaylistPage& page,
                                         Streaming::RequestError& error) const
{
    const json answer = parse(body);
    PartnerBaseScope base(m_settings.partnerBase);
    readAnswer(answer, error, "Failed to parse Streaming::Paging<Streaming::Playlist>", [&] {
        if (answer.is_object() && answer.contains(key)) {
            for (const json& element : answer[key]) {
                Playlist playlist;
                from_json(element, playlist);
                for (const std::string& type : types)
                    if (playlist.playlistType == type) {
                        page.items.push_back(static_cast<const Streaming::Playlist&>(playlist));
                        break;
                    }
            }
        }
        readNextHref(page.action, answer, !page.items.empty());
    });
}

std::vector<HistoryItem> SoundCloudWebApi::parseHistory(const std::string& body,
                                                        Streaming::RequestError& error)
{
    std::vector<HistoryItem> history;
    const json answer = parse(body);
    if (answer.is_discarded()) {
        fail(error, 4, "Failed to parse history");
        return history;
    }
    for (const json& element : answer) {
        HistoryItem item;
        Streaming::getJsonValue(element, "urn", item.urn);
        Streaming::getJsonValue(element, "played_at", item.playedAt);
        bool seen = false;
        for (const HistoryItem& earlier : history)
            seen = seen || earlier.urn == item.urn;
        if (!seen)
            history.push_back(std::move(item));
    }
    return history;
}

SoundCloudWebApi::TrackPage SoundCloudWebApi::searchTracks(const Action& action,
                                                           Streaming::RequestError& error)
{
    auto page = pageFor<TrackPage>(action);
    std::string body;
    bool hasMore = false;
    if (pagedGet(m_settings.partnerBase + "/search/tracks?q=" + urlEscape(action.searchText.toStdString()) +
                     "&linked_partitioning=1&client_id=" + m_settings.clientId,
                 body, action, hasMore, error))
        parseTrackPage(body, "collection", false, page, error);
    return page;
}

SoundCloudWebApi::AlbumPage SoundCloudWebApi::searchAlbums(const Action& action,
                                                           Streaming::RequestError& error)
{
    auto page = pageFor<AlbumPage>(action);
    auto query = pageQuery(action, true);
    query["q"] = action.searchText.toStdString();
    query["client_id"] = m_settings.searchClientId;
    std::string body;
    if (!get(m_settings.publicV2Base + "/search/albums", Auth::No, query, body)) {
        fail(error, 5, "Failed to search albums");
        return page;
    }
    renameCollectionKey("albums", body);
    parseAlbumPage(body, playlistOrAlbum, page, error);
    return page;
}

SoundCloudWebApi::ArtistPage SoundCloudWebApi::searchArtists(const Action& action,
                                                             Streaming::RequestError& error)
{
    auto page = pageFor<ArtistPage>(action);
    auto query = pageQuery(action, true);
    query["q"] = action.searchText.toStdString();
    query["client_id"] = m_settings.searchClientId;
    std::string body;
    if (!get(m_settings.publicBase + "/users", Auth::Yes, query, body)) {
        fail(error, 5, "Failed to search artists");
        return page;
    }
    renameCollectionKey("artists", body);
    parseArtistPage(body, page, error);
    return page;
}

SoundCloudWebApi::PlaylistPage SoundCloudWebApi::searchPlaylists(const Action& action,
                                                                 Streaming::RequestError& error)
{
    auto page = pageFor<PlaylistPage>(action);
    auto query = pageQuery(action, false);
    query["q"] = action.searchText.toStdString();
    query["client_id"] = m_settings.searchClientId;
    std::string body;
    if (!get(m_settings.publicV2Base + "/search/playlists", Auth::No, query, body)) {
        fail(error, 5, "Failed to search playlists");
        return page;
    }
    const json answer = parse(body);
    PartnerBaseScope base(m_settings.partnerBase);
    readAnswer(answer, error, "Failed to parse Streaming::Paging<Streaming::Playlist>", [&] {
        if (answer.is_object() && answer.contains("collection"))
            for (const json& element : answer["collection"]) {
                if (!element.is_object() || !element.contains("kind") ||
                    element["kind"].get<std::string>() != "playlist")
                    continue;
                Playlist playlist;
                from_json(element, playlist);
                page.items.push_back(static_cast<const Streaming::Playlist&>(playlist));
            }
        readNextHref(page.action, answer, !page.items.empty());
    });
    return page;
}

Streaming::Track SoundCloudWebApi::getTrack(const std::string& track, Streaming::RequestError& error)
{
    std::string address;
    if (track.find("https://") != std::string::npos)
        address = track;
    else if (track.find("soundcloud:tracks:") != std::string::npos)
        address = m_settings.partnerBase + "/tracks/" + escapeUrn(track);
    else
        address = m_settings.partnerBase + "/tracks/soundcloud:tracks:" + urlEscape(track);
    std::string body;
    if (!get(address, Auth::Yes, {{"client_id", m_settings.clientId}}, body)) {
        fail(error, 5, "Failed to get tracks");
        return Streaming::Track();
    }
    const json answer = parse(body);
    if (answer.is_discarded()) {
        fail(error, 4, "Failed to parse Track");
        return Streaming::Track();
    }
    PartnerBaseScope base(m_settings.partnerBase);
    Track read;
    from_json(answer, read);
    return static_cast<const Streaming::Track&>(read);
}

SoundCloudWebApi::TrackPage SoundCloudWebApi::getAlbumTracks(const Action& action,
                                                             Streaming::RequestError& error)
{
    return getPlaylistTracks(action, error);
}

Streaming::Album SoundCloudWebApi::getAlbum()
{
    return Streaming::Album();
}

SoundCloudWebApi::TrackPage SoundCloudWebApi::getArtistTracks(const Action& action,
                                                              Streaming::RequestError& error)
{
    auto page = pageFor<TrackPage>(action);
    std::string body;
    if (!get(m_settings.partnerBase + "/users/soundcloud:users:" + urlEscape(action.itemId.toStdString()) +
                 "/tracks/uploads",
             Auth::Yes, pageQuery(action, true), body)) {
        fail(error, 5, "Failed to get artist tracks");
        return page;
    }
    parseTrackPage(body, "collection", false, page, error);
    return page;
}

Streaming::Category SoundCloudWebApi::newCategory()
{
    return Streaming::Category();
}

SoundCloudWebApi::PlaylistPage SoundCloudWebApi::getCategoryPlaylists(const Action& action,
                                                                      Streaming::RequestError& error)
{
    auto page = pageFor<PlaylistPage>(action);
    std::string body;
    if (!get(m_settings.partnerBase + "/trending", Auth::Yes, {}, body)) {
        fail(error, 5, "Failed to get category playlists");
        return page;
    }
    const json answer = parse(body);
    std::vector<Streaming::Playlist> gathered;
    readAnswer(answer, error, "Failed to parse category playlist", [&] {
        // An empty "categories" is an empty page, not the first element of nothing.
        if (answer.is_object() && answer.contains("categories") && !answer["categories"].empty()) {
            const json& first = *answer["categories"].begin();
            if (!first.is_object())
                throw Unreadable();
            const std::string wanted = action.itemId.toStdString();
            for (const auto& [key, value] : first.items()) {
                if (key != wanted)
                    continue;
                for (const json& name : value) {
                    Playlist playlist;
                    playlist.id = name.get<std::string>();
                    playlist.title = playlist.id;
                    gathered.push_back(static_cast<const Streaming::Playlist&>(playlist));
                }
                break;
            }
        }
    });
    page.items = std::move(gathered);
    return page;
}

SoundCloudWebApi::PlaylistPage SoundCloudWebApi::getMyPlaylists(const Action& action,
                                                                Streaming::RequestError& error)
{
    return pagedList<PlaylistPage>("/users/me/playlists?linked_partitioning=1", action, error,
                                   [&](std::string& body, PlaylistPage& page) {
                                       renameCollectionKey("playlists", body);
                                       parsePlaylistPage(body, "playlists", {"playlist"}, page, error);
                                   });
}

SoundCloudWebApi::AlbumPage SoundCloudWebApi::getMyAlbums(const Action& action,
                                                          Streaming::RequestError& error)
{
    return pagedList<AlbumPage>("/users/me/playlists?linked_partitioning=1", action, error,
                                [&](std::string& body, AlbumPage& page) {
                                    renameCollectionKey("albums", body);
                                    parseAlbumPage(body, notPlaylist, page, error);
                                });
}

SoundCloudWebApi::TrackPage SoundCloudWebApi::getMyTracks(const Action& action,
                                                          Streaming::RequestError& error)
{
    auto page = pageFor<TrackPage>(action);
    std::string body;
    if (!get(m_settings.partnerBase + "/users/" + escapeUrn(userUrn()) + "/tracks/uploads", Auth::Yes,
             pageQuery(action, true), body)) {
        fail(error, 5, "Failed to get artist tracks");
        return page;
    }
    parseTrackPage(body, "collection", false, page, error);
    return page;
}

SoundCloudWebApi::TrackPage SoundCloudWebApi::getLikedTracks(const Action& action,
                                                             Streaming::RequestError& error)
{
    return pagedList<TrackPage>(
        "/users/me/likes/tracks?linked_partitioning=1", action, error,
        [&](std::string& body, TrackPage& page) { parseTrackPage(body, "collection", false, page, error); });
}

SoundCloudWebApi::PlaylistPage SoundCloudWebApi::getLikedPlaylists(const Action& action,
                                                                   Streaming::RequestError& error)
{
    return pagedList<PlaylistPage>(
        "/users/me/likes/playlists?linked_partitioning=1", action, error,
        [&](std::string& body, PlaylistPage& page) {
            renameCollectionKey("playlists", body);
            parsePlaylistPage(body, "playlists", {"playlist", "album"}, page, error);
        });
}

SoundCloudWebApi::AlbumPage SoundCloudWebApi::getLikedAlbums(const Action& action,
                                                             Streaming::RequestError& error)
{
    return pagedList<AlbumPage>("/users/me/likes/playlists?linked_partitioning=1", action, error,
                                [&](std::string& body, AlbumPage& page) {
                                    renameCollectionKey("albums", body);
                                    parseAlbumPage(body, notPlaylist, page, error);
                                });
}

std::vector<HistoryItem> SoundCloudWebApi::getHistory(const Action&, Streaming::RequestError& error)
{
    std::string body;
    if (!get(m_settings.partnerBase + "/recently-played/tracks", Auth::Yes, {{"linked_partitioning", "1"}},
             body)) {
        fail(error, 5, "Failed to get history");
        return {};
    }
    return parseHistory(body, error);
}

SoundCloudWebApi::ArtistPage SoundCloudWebApi::getFollowings(const Action& action,
                                                             Streaming::RequestError& error)
{
    auto page = pageFor<ArtistPage>(action);
    const std::string address = action.offset == 0
                                    ? m_settings.publicBase + "/users/" + urlEscape(userId()) + "/followings"
                                    : action.nextAddress.toStdString();
    std::string body;
    if (!get(address, Auth::Yes, {}, body)) {
        fail(error, 5, "Failed to get followings");
        return page;
    }
    renameCollectionKey("artists", body);
    parseArtistPage(body, page, error);
    return page;
}

template <typename Page>
Page SoundCloudWebApi::streamPage(const Action& action, Streaming::RequestError& error,
                                  const char* transferMessage, const char* parseMessage, bool tracks)
{
    auto page = pageFor<Page>(action);
    std::map<std::string, std::string> query;
    std::string address = action.nextAddress.toStdString();
    if (action.offset == 0) {
        address = m_settings.publicBase + "/me/activities";
        query = {{"linked_partitioning", "1"}, {"limit", std::to_string(action.limit)}};
    }
    std::string body;
    if (!get(address, Auth::Yes, query, body)) {
        fail(error, 5, transferMessage);
        return page;
    }
    const json answer = parse(body);
    PartnerBaseScope base(m_settings.partnerBase);
    decltype(page.items) gathered;
    readAnswer(answer, error, parseMessage, [&] {
        if (answer.is_object() && answer.contains("collection"))
            for (const json& element : answer["collection"]) {
                // Elements lacking either member say nothing this list could show.
                if (!element.is_object() || !element.contains("type") || !element.contains("origin"))
                    continue;
                const std::string type = element["type"].get<std::string>();
                const json& origin = element["origin"];
                if (origin.is_null())
                    continue;
                if constexpr (std::is_same<Page, TrackPage>::value) {
                    if (tracks && (type == "track" || type == "track-repost")) {
                        Track track;
                        from_json(origin, track);
                        gathered.push_back(static_cast<const Streaming::Track&>(track));
                    }
                } else {
                    if (!tracks && (type == "playlist" || type == "playlist-repost")) {
                        Playlist playlist;
                        from_json(origin, playlist);
                        gathered.push_back(static_cast<const Streaming::Playlist&>(playlist));
                    }
                }
            }
    });
    page.items = std::move(gathered);
    if (!answer.is_discarded())
        readNextHref(page.action, answer, !page.items.empty());
    return page;
}

SoundCloudWebApi::TrackPage SoundCloudWebApi::getStreamTracks(const Action& action,
                                                              Streaming::RequestError& error)
{
    return streamPage<TrackPage>(action, error, "Failed to get stream tracks", "Failed to parse stream track",
                                 true);
}

SoundCloudWebApi::PlaylistPage SoundCloudWebApi::getStreamPlaylists(const Action& action,
                                                                    Streaming::RequestError& error)
{
    return streamPage<PlaylistPage>(action, error, "Failed to get stream playlists",
                                    "Failed to parse stream playlist", false);
}

SoundCloudWebApi::TrackPage SoundCloudWebApi::getPlaylistTracks(const Action& action,
                                                                Streaming::RequestError& error)
{
    const std::string secret = action.parentId.toStdString();
    const std::string tracks = !secret.empty() && secret != "NewHot"
                                   ? "/tracks?secret_token=" + urlEscape(secret) + "&"
                                   : std::string("/tracks?");
    return pagedList<TrackPage>("/playlists/soundcloud:playlists:" + urlEscape(action.itemId.toStdString()) +
                                    tracks + "linked_partitioning=1&client_id=" + m_settings.clientId +
                                    "&anonymous_id=" + urlEscape(m_anonymousId),
                                action, error, [&](std::string& body, TrackPage& page) {
                                    // A bare array of tracks is read as the member it would have been.
                                    if (body.find("tracks\":") == std::string::npos)
                                        body = "{\"tracks\": " + body + "}";
                                    parseTrackPage(body, "tracks", true, page, error);
                                });
}

SoundCloudWebApi::TrackPage SoundCloudWebApi::getTrendingTracks(const Action& action,
                                                                Streaming::RequestError& error)
{
    auto page = pageFor<TrackPage>(action);
    std::string address = m_settings.partnerBase +
                          "/trending/music?linked_partitioning=1&client_id=" + m_settings.clientId +
                          "&anonymous_id=" + urlEscape(m_anonymousId);
    if (!action.itemId.isEmpty())
        address += "&genres=" + urlEscape(action.itemId.toStdString());
    std::string body;
    bool hasMore = false;
    if (pagedGet(address, body, action, hasMore, error))
        parseTrackPage(body, "collection", true, page, error);
    return page;
}

} // namespace SoundCloud
