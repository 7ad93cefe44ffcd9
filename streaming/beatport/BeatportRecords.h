#pragma once

#include "streaming/api/CatalogueRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The service's own members of its catalogue records; copying one into a plain record keeps
// only the shared part.
namespace Beatport {

struct TypeRef
{
    std::int32_t id = 0;
    std::string name;
    std::string url;
};

struct EntityRef
{
    std::int32_t id = 0;
    std::string name;
    std::string slug;
    std::string url;
};

struct Track : Streaming::Track
{
    bool availableWorldwide = false;
    TypeRef saleType;
    TypeRef currentStatus;
    EntityRef genre;
    EntityRef subGenre;
    std::string mixName;
    std::string publishDate;
    std::int32_t sampleStartMs = 0;
    std::int32_t sampleEndMs = 0;
};

struct Artist : Streaming::Artist
{
    std::string slug;
    std::int32_t imageId = 0;
    std::string imageUrl;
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

void from_json(const nlohmann::json& value, TypeRef& target);
void from_json(const nlohmann::json& value, EntityRef& target);
// Throws when "publish_date" has no leading number: the page that holds it is invalid.
void from_json(const nlohmann::json& value, Track& track);
void from_json(const nlohmann::json& value, Artist& artist);
void from_json(const nlohmann::json& value, Playlist& playlist);

} // namespace Beatport

namespace beatport {

// What reading an answer into a page came to; the page keeps what was read before a failure.
enum class PageResult
{
    Read,
    Empty,
    Invalid,
};

// "results", each element a track or {"track": track}.
PageResult readTrackPage(const std::string& body, Streaming::Paging<Streaming::Track>& page);
PageResult readNamedTrackList(const std::string& body, const std::string& list,
                              Streaming::Paging<Streaming::Track>& page);
PageResult readArtistPage(const std::string& body, const std::string& list,
                          Streaming::Paging<Streaming::Artist>& page);
// Genres become playlists found in `parentId`.
PageResult readGenrePage(const std::string& body, const std::string& parentId,
                         Streaming::Paging<Streaming::Playlist>& page);
PageResult readPlaylistPage(const std::string& body, const std::string& list,
                            Streaming::Paging<Streaming::Playlist>& page);

} // namespace beatport
