#pragma once

#include "streaming/api/CatalogueRecords.h"
#include "streaming/http/HTTPRequest.h"
#include "streaming/soundcloud/SoundCloudRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace SoundCloud {

// The client of one login. Its operations block the calling worker; the all-categories
// search calls four of them at once from four threads.
class SoundCloudWebApi : public Streaming::WebApi
{
public:
    // An empty token loads nothing: a client made before any login must not fail a request.
    SoundCloudWebApi(std::string accessToken, std::string anonymousId,
                     Settings settings = Settings::fromSettings());
    ~SoundCloudWebApi() override;

    using TrackPage = Streaming::Paging<Streaming::Track>;
    using AlbumPage = Streaming::Paging<Streaming::Album>;
    using ArtistPage = Streaming::Paging<Streaming::Artist>;
    using PlaylistPage = Streaming::Paging<Streaming::Playlist>;
    using Action = Streaming::APIAction;

    virtual TrackPage searchTracks(const Action& action, Streaming::RequestError& error);
    virtual AlbumPage searchAlbums(const Action& action, Streaming::RequestError& error);
    virtual ArtistPage searchArtists(const Action& action, Streaming::RequestError& error);
    virtual PlaylistPage searchPlaylists(const Action& action, Streaming::RequestError& error);
    virtual Streaming::Track getTrack(const std::string& track, Streaming::RequestError& error);
    virtual TrackPage getAlbumTracks(const Action& action, Streaming::RequestError& error);
    virtual Streaming::Album getAlbum();
    virtual TrackPage getArtistTracks(const Action& action, Streaming::RequestError& error);
    virtual Streaming::Category newCategory();
    virtual PlaylistPage getCategoryPlaylists(const Action& action, Streaming::RequestError& error);
    virtual PlaylistPage getMyPlaylists(const Action& action, Streaming::RequestError& error);
    virtual AlbumPage getMyAlbums(const Action& action, Streaming::RequestError& error);
    virtual TrackPage getMyTracks(const Action& action, Streaming::RequestError& error);
    virtual TrackPage getLikedTracks(const Action& action, Streaming::RequestError& error);
    virtual PlaylistPage getLikedPlaylists(const Action& action, Streaming::RequestError& error);
    virtual AlbumPage getLikedAlbums(const Action& action, Streaming::RequestError& error);
    virtual std::vector<HistoryItem> getHistory(const Action& action, Streaming::RequestError& error);
    virtual ArtistPage getFollowings(const Action& action, Streaming::RequestError& error);
    virtual TrackPage getStreamTracks(const Action& action, Streaming::RequestError& error);
    virtual PlaylistPage getStreamPlaylists(const Action& action, Streaming::RequestError& error);
    virtual TrackPage getPlaylistTracks(const Action& action, Streaming::RequestError& error);
    virtual TrackPage getTrendingTracks(const Action& action, Streaming::RequestError& error);

    std::pair<std::string, std::string> authorizationHeader() const;
    Me fetchMe(Streaming::RequestError& error);
    void reportRecentlyPlayed(const std::string& trackId);
    std::pair<Media, Beacon> fetchMedia(const std::string& mediaAddress, const std::string& anonymousId);
    // A beacon ping: a GET whose answer nobody reads.
    void ping(const std::string& address, std::int32_t timeoutMs);

    std::string userUrn() const;
    std::string userId() const;
    bool highTier() const;
    const std::string& anonymousId() const { return m_anonymousId; }
    const Settings& settings() const { return m_settings; }

    // The readers of the user's and of a stream's answer.
    static Me readMe(const std::string& body, Streaming::RequestError& error);
    static std::pair<Media, Beacon> readMedia(const std::string& body);
    // The page readers of the answers; a body they cannot read fails the page, never more.
    static void renameCollectionKey(const std::string& key, std::string& body);
    void parseTrackPage(const std::string& body, const std::string& key, bool hasTrackNumber, TrackPage& page,
                        Streaming::RequestError& error) const;
    void parseArtistPage(const std::string& body, ArtistPage& page, Streaming::RequestError& error) const;
    void parseAlbumPage(const std::string& body, bool (*keep)(const std::string& type), AlbumPage& page,
                        Streaming::RequestError& error) const;
    static std::vector<HistoryItem> parseHistory(const std::string& body, Streaming::RequestError& error);
    // Playlist pages keep the entries whose type is among the given ones.
    void parsePlaylistPage(const std::string& body, const std::string& key,
                           const std::vector<std::string>& types, PlaylistPage& page,
                           Streaming::RequestError& error) const;

private:
    enum class Auth
    {
        No,
        Yes
    };
    // One GET through a fresh current request; the body on success.
    bool get(const std::string& address, Auth auth, const std::map<std::string, std::string>& query,
             std::string& body);
    // The page and a probe of the next one, which tells whether more exist.
    bool pagedGet(const std::string& address, std::string& body, const Action& action, bool& hasMore,
                  Streaming::RequestError& error);
    template <typename Page, typename Read>
    Page pagedList(const std::string& path, const Action& action, Streaming::RequestError& error, Read read);
    static void readNextHref(Action& action, const nlohmann::json& answer, bool hasItems);
    static void appendAlbum(AlbumPage& page, const Playlist& playlist);
    template <typename Page>
    Page streamPage(const Action& action, Streaming::RequestError& error, const char* transferMessage,
                    const char* parseMessage, bool tracks);
    std::map<std::string, std::string> pageQuery(const Action& action, bool linked) const;

    const std::string m_accessToken;
    const std::string m_anonymousId;
    const Settings m_settings;
    mutable std::mutex m_meMutex;
    std::string m_userUrn;
    std::string m_userId;
    bool m_highTier = false;
};

} // namespace SoundCloud
