#pragma once

#include "streaming/api/CatalogueRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <QMetaType>

#include <cstdint>
#include <string>
#include <vector>

// The second service's own records: its answers carry more than the shared catalogue holds.
namespace SoundCloud {

// Texts the user reads when the service cannot be used.
inline constexpr const char* UnableToConnectText =
    "Unable to connect to SoundCloud. Please check that you are connected to the internet and try again. ";
inline constexpr const char* GoRequiredText =
    "You need to have SoundCloud Go+ in order to use SoundCloud with Halcyon Zenith.";

// Where the service lives and who the player is to it; settings of the deployment, empty
// unless set ("Streaming/SoundCloud/...").
struct Settings
{
    // Partner API base, no trailing "/": most requests, the pairing and the play addresses.
    std::string partnerBase;
    std::string publicBase;
    std::string publicV2Base;
    std::string clientId;
    std::string searchClientId;
    // The page a user opens on another device to confirm a pairing code.
    std::string signInAddress;

    static Settings fromSettings();
};

struct UserInfo
{
    std::string avatarUrl;
    std::int32_t id = 0;
    std::string kind;
    std::string lastModified;
    std::string permalink;
    std::string permalinkUrl;
    std::string uri;
    std::string username;
};

struct Track : Streaming::Track
{
    std::string createdAt;
    std::string userId;
    UserInfo user;
    std::string permalink;
    std::string permalinkUrl;
    std::string sharing;
    std::string embeddableBy;
    std::string purchaseUrl;
    std::int32_t labelId = 0;
    std::int32_t release = 0;
    std::int32_t releaseDay = 0;
    std::int32_t releaseMonth = 0;
    bool soundCloudStreamable = false;
    bool downloadable = false;
    std::string state;
    std::string license;
    std::string trackType;
    std::string waveformUrl;
    std::string downloadUrl;
    std::string videoUrl;
    std::string streamUrl;
    std::int32_t bpm = 0;
    bool commentable = false;
    std::string isrc;
    std::string keySignature;
    std::int32_t commentCount = 0;
    std::int32_t downloadCount = 0;
    std::int32_t playbackCount = 0;
    std::int32_t favoritingsCount = 0;
    std::string originalFormat;
    std::int32_t originalContentSize = 0;
    bool userFavorite = false;
};

struct Playlist : Streaming::Playlist
{
    std::string kind;
    std::string createdAt;
    std::string permalink;
    std::string permalinkUrl;
    std::string sharing;
    std::string embeddableBy;
    std::string purchaseUrl;
    std::string description;
    std::int32_t duration = 0;
    std::string genre;
    std::int32_t labelId = 0;
    std::string labelName;
    std::int32_t release = 0;
    std::int32_t releaseDay = 0;
    std::int32_t releaseMonth = 0;
    std::int32_t releaseYear = 0;
    bool streamable = false;
    bool downloadable = false;
    std::string ean;
    std::string playlistType;
    std::vector<Track> tracks;
};

struct User : Streaming::Artist
{
    std::string permalink;
    std::string permalinkUrl;
    std::string country;
    std::string city;
    std::string description;
    std::string discogsName;
    std::string myspaceName;
    std::string website;
    std::string websiteTitle;
    bool online = false;
    std::int32_t trackCount = 0;
    std::int32_t playlistCount = 0;
    std::int32_t followersCount = 0;
    std::int32_t followingsCount = 0;
    std::int32_t publicFavoritesCount = 0;
};

struct Me
{
    std::string userUrn;
    std::string userId;
    bool highTier = false;
};

// The addresses the service wants pinged while one of its streams plays.
struct Beacon
{
    std::string play;
    std::string pause;
    std::string stop;
    std::string checkpoint;
};

struct Media
{
    std::string streamUrl;
    std::string hlsUrl;
    std::string streamUrlHq;
    std::string previewUrl;
    Beacon beacon;
};

struct HistoryItem
{
    std::string urn;
    std::int32_t playedAt = 0;
};

void from_json(const nlohmann::json& value, UserInfo& user);
void from_json(const nlohmann::json& value, Track& track);
void from_json(const nlohmann::json& value, Playlist& playlist);
void from_json(const nlohmann::json& value, Beacon& beacon);

// The play address of a track without one is built on the partner base that this sets for
// the readers on the calling thread while it lives.
class PartnerBaseScope
{
public:
    explicit PartnerBaseScope(const std::string& base);
    ~PartnerBaseScope();
    PartnerBaseScope(const PartnerBaseScope&) = delete;
    PartnerBaseScope& operator=(const PartnerBaseScope&) = delete;

private:
    const std::string* m_previous;
};

} // namespace SoundCloud

Q_DECLARE_METATYPE(SoundCloud::Beacon)
