#pragma once

#include "streaming/api/APIAction.h"

#include <cstdint>
#include <string>
#include <vector>

// The catalogue records every streaming service fills. Texts are UTF-8 as the service sent
// them; numeric identifiers are kept as decimal text.
namespace Streaming {

struct Image
{
    std::int32_t height = 0;
    std::string url;
    std::int32_t width = 0;
};

struct Artist
{
    virtual ~Artist() = default;
    std::string url;
    std::string id;
    std::vector<Image> images;
    std::string name;
    std::string type;
    std::string uri;
    std::string fullName;
    // The second line of its row in the browse and search trees.
    std::string subtext;
};

struct Album
{
    virtual ~Album() = default;
    std::vector<Artist> artists;
    std::string url;
    std::string id;
    std::vector<Image> images;
    std::string title;
    std::string releaseDate;
    std::string type;
    std::string uri;
};

struct TrackKey
{
    bool valid = false;
    std::int32_t camelotNumber = -1;
    std::string camelotLetter;
    std::int32_t id = 0;
    bool isSharp = false;
    bool isFlat = false;
    std::string letter;
    std::string name;
    std::string url;
};

struct ReleaseInfo
{
    bool present = false;
    std::int32_t id = 0;
    std::string name;
    std::string slug;
    std::int32_t imageId = 0;
    std::string imageUrl;
    std::int32_t labelId = 0;
    std::string labelName;
    std::string labelSlug;
    std::int32_t labelImageId = 0;
    std::string labelImageUrl;
};

struct Track
{
    virtual ~Track() = default;
    std::vector<Artist> artists;
    Album album;
    std::int32_t volumeNumber = 0;
    // Milliseconds.
    std::int32_t duration = 0;
    bool explicitContent = false;
    std::string url;
    std::string id;
    bool streamable = false;
    std::string title;
    std::int32_t trackNumber = 0;
    std::string uri;
    std::string serviceName;
    std::string lengthText;
    std::int32_t popularity = 0;
    std::vector<std::string> genres;
    std::string label;
    std::int32_t releaseYear = 0;
    std::string description;
    std::string fileType;
    // -1 is unknown.
    std::int32_t bpm = -1;
    TrackKey key;
    bool hasTrackNumber = false;
    ReleaseInfo release;
};

struct Playlist
{
    virtual ~Playlist() = default;
    std::string id;
    std::vector<Image> images;
    std::string title;
    std::string type;
    std::string url;
    std::string uri;
    std::string userId;
    std::string ownerName;
    std::string secretUri;
    std::string publicPlaylist;
    // The container it was found in: the service's own text, handed back in the action that
    // opens it.
    std::string parentId;
    // The second line of its row in the browse and search trees.
    std::string subtext;
};

// A browse folder; each one made gets a fresh random identifier.
struct Category
{
    Category();
    std::string id;
    std::string name;
    std::vector<Image> images;
    // The container it belongs to: the service's own text, handed back in the action that opens
    // it.
    std::string parentId;
    // A ContentKind: what opening it shows, and the content kind of the action that opens it.
    std::int32_t contentType = 0;
    // The service's request kind for opening it: the action's subtype.
    std::int32_t containerType = 0;
};

template <typename T> struct Paging
{
    std::string name;
    std::vector<T> items;
    APIAction action;
};

} // namespace Streaming

void registerStreamingMetaTypes();

Q_DECLARE_METATYPE(Streaming::Track)
Q_DECLARE_METATYPE(Streaming::Paging<Streaming::Track>)
Q_DECLARE_METATYPE(Streaming::Paging<Streaming::Album>)
Q_DECLARE_METATYPE(Streaming::Paging<Streaming::Artist>)
Q_DECLARE_METATYPE(Streaming::Paging<Streaming::Playlist>)
