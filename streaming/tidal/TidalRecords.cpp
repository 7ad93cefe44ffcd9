#include "streaming/tidal/TidalRecords.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/api/TrackStatePath.h"
#include "streaming/http/HTTPRequest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <mutex>

namespace tidal {

namespace {

std::mutex imageBaseMutex;
std::string imageBaseAddress;

// Favourites and search answers wrap each item in an "item" member.
const nlohmann::json& unwrapped(const nlohmann::json& value)
{
    if (value.is_object()) {
        const auto inner = value.find("item");
        if (inner != value.end())
            return *inner;
    }
    return value;
}

// Identifiers arrive as numbers and are kept as their decimal text; none counts as 0.
std::string numericId(const nlohmann::json& item)
{
    std::int32_t id = 0;
    Streaming::getJsonValue(item, "id", id);
    return std::to_string(id);
}

// Artist lists are walked however the value iterates: an object gives one artist per member,
// a lone value one artist read from itself.
void readArtists(const nlohmann::json& item, std::vector<Streaming::Artist>& artists)
{
    if (!item.is_object())
        return;
    const auto list = item.find("artists");
    if (list == item.end() || list->is_null())
        return;
    std::vector<Artist> read;
    for (const nlohmann::json& element : *list) {
        read.emplace_back();
        from_json(element, read.back());
    }
    artists.reserve(artists.size() + read.size());
    for (const Artist& artist : read)
        artists.push_back(artist);
}

Streaming::Image imageOf(const ImageReference& reference)
{
    return Streaming::Image{reference.height, reference.url, reference.width};
}

template <typename From, typename To>
void convertPage(const Streaming::Paging<From>& from, Streaming::Paging<To>& to)
{
    to.action = from.action;
    to.items.reserve(to.items.size() + from.items.size());
    for (const From& item : from.items)
        to.items.push_back(static_cast<const To&>(item));
}

template <typename Item> void readPageHead(const nlohmann::json& value, Streaming::Paging<Item>& page)
{
    Streaming::getJsonValue(value, "limit", page.action.limit);
    Streaming::getJsonValue(value, "offset", page.action.offset);
    Streaming::getJsonValue(value, "totalNumberOfItems", page.action.total);
}

} // namespace

void ImageReference::setWidth(std::int32_t newWidth)
{
    width = newWidth;
    height = 320;
    if (!baseUrl.empty())
        url = baseUrl + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
}

void setImageBase(const std::string& address)
{
    std::lock_guard<std::mutex> lock(imageBaseMutex);
    imageBaseAddress = address;
}

std::string imageBase()
{
    std::lock_guard<std::mutex> lock(imageBaseMutex);
    return imageBaseAddress;
}

void from_json(const nlohmann::json& value, ImageReference& image)
{
    // An image id has the 8-4-4-4-12 form; its hyphens become the folders of the address.
    if (!value.is_string())
        return;
    const std::string& id = value.get_ref<const std::string&>();
    if (id.size() != 36)
        return;
    image.baseUrl = imageBase() + id.substr(0, 8) + "/" + id.substr(9, 4) + "/" + id.substr(14, 4) + "/" +
                    id.substr(19, 4) + "/" + id.substr(24, 12) + "/";
    image.url = image.baseUrl;
}

void from_json(const nlohmann::json& value, Artist& artist)
{
    const nlohmann::json& item = unwrapped(value);
    artist.id = numericId(item);
    artist.uri = "streaming://TIDAL/Artist/" + artist.id;
    Streaming::getJsonValue(item, "name", artist.name);
    Streaming::getJsonValue(item, "type", artist.type);
    Streaming::getJsonValue(item, "url", artist.url);
    Streaming::getJsonValue(item, "picture", artist.picture);
}

void from_json(const nlohmann::json& value, Album& album)
{
    using Streaming::getJsonValue;
    const nlohmann::json& item = unwrapped(value);
    album.id = numericId(item);
    album.uri = "streaming://TIDAL/Album/" + album.id;
    getJsonValue(item, "title", album.title);
    getJsonValue(item, "url", album.url);
    getJsonValue(item, "type", album.type);
    getJsonValue(item, "releaseDate", album.releaseDate);
    // Every album has its one cover entry, without a cover too (its address is then empty).
    ImageReference cover;
    getJsonValue(item, "cover", cover);
    cover.setWidth(320);
    album.images.push_back(imageOf(cover));
    getJsonValue(item, "duration", album.duration);
    getJsonValue(item, "streamReady", album.streamReady);
    getJsonValue(item, "streamStartDate", album.streamStartDate);
    getJsonValue(item, "allowStreaming", album.allowStreaming);
    getJsonValue(item, "premiumStreamingOnly", album.premiumStreamingOnly);
    getJsonValue(item, "numberOfTracks", album.numberOfTracks);
    getJsonValue(item, "numberOfVideos", album.numberOfVideos);
    getJsonValue(item, "copyright", album.copyright);
    getJsonValue(item, "explicit", album.isExplicit);
    getJsonValue(item, "upc", album.upc);
    getJsonValue(item, "popularity", album.popularity);
    getJsonValue(item, "audioQuality", album.audioQuality);
    readArtists(item, album.artists);
    if (album.artists.empty()) {
        Artist only;
        getJsonValue(item, "artist", only);
        album.artists.push_back(only);
    }
}

void from_json(const nlohmann::json& value, Track& track)
{
    using Streaming::getJsonValue;
    if (value.is_object()) {
        const auto type = value.find("type");
        if (type != value.end() && type->is_string()) {
            const std::string& kind = type->get_ref<const std::string&>();
            if (kind == "track")
                track.isVideo = false;
            else if (kind == "video")
                track.isVideo = true;
            else
                return;
        }
    }
    const nlohmann::json& item = unwrapped(value);
    track.id = numericId(item);
    getJsonValue(item, "title", track.title);
    if (item.is_object()) {
        const auto version = item.find("version");
        if (version != item.end() && version->is_string() && !version->get_ref<const std::string&>().empty())
            track.title += " (" + version->get<std::string>() + ")";
    }
    getJsonValue(item, "duration", track.duration);
    // Seconds in the answer, milliseconds in the record; a length past what that holds stays at
    // the end of the range instead of wrapping round.
    track.duration = std::int32_t(std::min<std::int64_t>(
        std::max<std::int64_t>(std::int64_t(track.duration) * 1000, std::numeric_limits<std::int32_t>::min()),
        std::numeric_limits<std::int32_t>::max()));
    getJsonValue(item, "replayGain", track.replayGain);
    getJsonValue(item, "peak", track.peak);
    getJsonValue(item, "allowStreaming", track.allowStreaming);
    getJsonValue(item, "streamReady", track.streamReady);
    getJsonValue(item, "streamStartDate", track.streamStartDate);
    getJsonValue(item, "premiumStreamingOnly", track.premiumStreamingOnly);
    getJsonValue(item, "trackNumber", track.trackNumber);
    getJsonValue(item, "volumeNumber", track.volumeNumber);
    getJsonValue(item, "version", track.version);
    getJsonValue(item, "popularity", track.popularity);
    getJsonValue(item, "copyright", track.label);
    getJsonValue(item, "description", track.description);
    getJsonValue(item, "url", track.url);
    getJsonValue(item, "isrc", track.isrc);
    getJsonValue(item, "editable", track.editable);
    getJsonValue(item, "explicit", track.explicitContent);
    getJsonValue(item, "audioQuality", track.audioQuality);
    getJsonValue(item, "artist", track.artist);
    readArtists(item, track.artists);
    if (item.is_object()) {
        const auto inner = item.find("album");
        if (inner != item.end() && !inner->is_null()) {
            Album album;
            try {
                from_json(*inner, album);
            } catch (const nlohmann::json::exception&) {
            }
            track.album = static_cast<const Streaming::Album&>(album);
        }
    }
    track.uri = makeTrackStatePath(track);
    track.streamable = track.streamReady && track.allowStreaming;
}

void from_json(const nlohmann::json& value, Playlist& playlist)
{
    using Streaming::getJsonValue;
    const nlohmann::json& item = unwrapped(value);
    getJsonValue(item, "uuid", playlist.id);
    playlist.uri = "streaming://TIDAL/playlist/" + playlist.id;
    getJsonValue(item, "type", playlist.type);
    getJsonValue(item, "title", playlist.title);
    getJsonValue(item, "numberOfTracks", playlist.numberOfTracks);
    getJsonValue(item, "numberOfVideos", playlist.numberOfVideos);
    getJsonValue(item, "description", playlist.description);
    getJsonValue(item, "duration", playlist.duration);
    getJsonValue(item, "lastUpdated", playlist.lastUpdated);
    getJsonValue(item, "created", playlist.created);
    getJsonValue(item, "popularity", playlist.popularity);
    bool isPublic = false;
    getJsonValue(item, "publicPlaylist", isPublic);
    playlist.publicPlaylist = isPublic ? "YES" : "NO";
    getJsonValue(item, "url", playlist.url);
    ImageReference landscape;
    getJsonValue(item, "image", landscape);
    landscape.setWidth(480);
    ImageReference square;
    getJsonValue(item, "squareImage", square);
    square.setWidth(320);
    for (const ImageReference* reference : {&square, &landscape})
        if (!reference->baseUrl.empty())
            playlist.images.push_back(imageOf(*reference));
}

void toStreamingPage(const Streaming::Paging<Track>& from, Streaming::Paging<Streaming::Track>& to)
{
    convertPage(from, to);
}
void toStreamingPage(const Streaming::Paging<Album>& from, Streaming::Paging<Streaming::Album>& to)
{
    convertPage(from, to);
}
void toStreamingPage(const Streaming::Paging<Artist>& from, Streaming::Paging<Streaming::Artist>& to)
{
    convertPage(from, to);
}
void toStreamingPage(const Streaming::Paging<Playlist>& from, Streaming::Paging<Streaming::Playlist>& to)
{
    convertPage(from, to);
}

} // namespace tidal

namespace Streaming {

// Track, album and playlist pages want an array of items; anything else leaves the items alone.
void from_json(const nlohmann::json& value, Paging<tidal::Track>& page)
{
    tidal::readPageHead(value, page);
    getJsonValue(value, "items", page.items);
}
void from_json(const nlohmann::json& value, Paging<tidal::Album>& page)
{
    tidal::readPageHead(value, page);
    getJsonValue(value, "items", page.items);
}
void from_json(const nlohmann::json& value, Paging<tidal::Playlist>& page)
{
    tidal::readPageHead(value, page);
    getJsonValue(value, "items", page.items);
}
// An artist page takes whatever "items" iterates to, an object's member values too.
void from_json(const nlohmann::json& value, Paging<tidal::Artist>& page)
{
    tidal::readPageHead(value, page);
    if (!value.is_object())
        return;
    const auto items = value.find("items");
    if (items == value.end() || items->is_null())
        return;
    std::vector<tidal::Artist> read;
    for (const nlohmann::json& element : *items) {
        read.emplace_back();
        tidal::from_json(element, read.back());
    }
    page.items = std::move(read);
}

} // namespace Streaming

void removeVideos(Streaming::Paging<tidal::Track>& page)
{
    page.items.erase(std::remove_if(page.items.begin(), page.items.end(),
                                    [](const tidal::Track& track) { return track.isVideo; }),
                     page.items.end());
}

void addTidalListParameters(Streaming::HTTPRequest& request, const Streaming::APIAction& action)
{
    request.setQueryParameters({{"order", "NAME"},
                                {"orderDirection", "ASC"},
                                {"limit", std::to_string(action.limit)},
                                {"offset", std::to_string(action.offset)}});
}
