#pragma once

#include "streaming/api/CatalogueRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace Streaming {
class HTTPRequest;
}

// The Tidal service's own records: the catalogue records plus what only this service sends.
// Readers are tolerant like every catalogue reader: a missing or ill-typed field keeps its default.
namespace tidal {

// A picture of the service's image store: its directory comes from a 36-character image id,
// the file name from the size asked for.
struct ImageReference
{
    std::int32_t height = 0;
    std::string url;
    std::int32_t width = 0;
    std::string baseUrl;

    // Every picture the service serves is 320 high, whatever its width.
    void setWidth(std::int32_t newWidth);
};

struct Artist : Streaming::Artist
{
    ImageReference picture;
};

struct Album : Streaming::Album
{
    std::int32_t duration = 0; // seconds, as the service sends them
    bool streamReady = false;
    std::string streamStartDate;
    bool allowStreaming = false;
    bool premiumStreamingOnly = false;
    std::int32_t numberOfTracks = 0;
    std::int32_t numberOfVideos = 0;
    std::string copyright;
    bool isExplicit = false;
    std::string upc;
    std::int32_t popularity = 0;
    std::string audioQuality;
};

struct Track : Streaming::Track
{
    Track() { serviceName = "TIDAL"; }
    float replayGain = 0.0f;
    float peak = 0.0f;
    bool allowStreaming = false;
    bool streamReady = false;
    bool isVideo = false;
    std::string streamStartDate;
    bool premiumStreamingOnly = false;
    std::string version;
    // The service's own text; the base's description stays empty.
    std::string description;
    std::string isrc;
    bool editable = false;
    std::string audioQuality;
    Artist artist;
};

struct Playlist : Streaming::Playlist
{
    std::int32_t numberOfTracks = 0;
    std::int32_t numberOfVideos = 0;
    std::string description;
    std::int32_t duration = 0;
    std::string lastUpdated;
    std::string created;
    std::int32_t popularity = 0;
};

// The address image ids are resolved against: a setting of the client, read when it starts.
void setImageBase(const std::string& address);
std::string imageBase();

void from_json(const nlohmann::json& value, ImageReference& image);
void from_json(const nlohmann::json& value, Artist& artist);
void from_json(const nlohmann::json& value, Album& album);
void from_json(const nlohmann::json& value, Track& track);
void from_json(const nlohmann::json& value, Playlist& playlist);

// Copies the action and the catalogue part of every item; the service's own fields stay behind.
void toStreamingPage(const Streaming::Paging<Track>& from, Streaming::Paging<Streaming::Track>& to);
void toStreamingPage(const Streaming::Paging<Album>& from, Streaming::Paging<Streaming::Album>& to);
void toStreamingPage(const Streaming::Paging<Artist>& from, Streaming::Paging<Streaming::Artist>& to);
void toStreamingPage(const Streaming::Paging<Playlist>& from, Streaming::Paging<Streaming::Playlist>& to);

} // namespace tidal

namespace Streaming {
// The page readers, found through the page's own namespace; they take a newly made page.
void from_json(const nlohmann::json& value, Paging<tidal::Track>& page);
void from_json(const nlohmann::json& value, Paging<tidal::Album>& page);
void from_json(const nlohmann::json& value, Paging<tidal::Artist>& page);
void from_json(const nlohmann::json& value, Paging<tidal::Playlist>& page);
} // namespace Streaming

// Videos are not tracks a deck can play: they leave the page before it is numbered.
void removeVideos(Streaming::Paging<tidal::Track>& page);

// The paging every list request of the service carries.
void addTidalListParameters(Streaming::HTTPRequest& request, const Streaming::APIAction& action);
