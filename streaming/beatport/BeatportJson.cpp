#include "streaming/api/JsonReaders.h"
#include "streaming/api/TrackStatePath.h"
#include "streaming/beatport/BeatportRecords.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace Beatport {

namespace {

bool hasBlock(const nlohmann::json& value, const char* member)
{
    if (!value.is_object())
        return false;
    const auto found = value.find(member);
    return found != value.end() && !found->is_null();
}

// Identifiers are kept as decimal text; a missing one counts as 0.
std::string readId(const nlohmann::json& value)
{
    std::int64_t id = 0;
    Streaming::getJsonValue(value, "id", id);
    return std::to_string(id);
}

struct ImageBlock
{
    std::int32_t id = 0;
    std::string uri;
};

ImageBlock readImage(const nlohmann::json& value, const char* member)
{
    ImageBlock image;
    if (hasBlock(value, member)) {
        const nlohmann::json& block = value[member];
        Streaming::getJsonValue(block, "id", image.id);
        Streaming::getJsonValue(block, "uri", image.uri);
    }
    return image;
}

void readKey(const nlohmann::json& block, Streaming::TrackKey& key)
{
    Streaming::TrackKey read;
    Streaming::getJsonValue(block, "camelot_number", read.camelotNumber);
    Streaming::getJsonValue(block, "camelot_letter", read.camelotLetter);
    Streaming::getJsonValue(block, "id", read.id);
    Streaming::getJsonValue(block, "is_sharp", read.isSharp);
    Streaming::getJsonValue(block, "is_flat", read.isFlat);
    Streaming::getJsonValue(block, "letter", read.letter);
    Streaming::getJsonValue(block, "name", read.name);
    Streaming::getJsonValue(block, "url", read.url);
    // Without its Camelot letter a key block names no usable key.
    if (read.camelotLetter.empty())
        return;
    read.valid = true;
    key = std::move(read);
}

void readRelease(const nlohmann::json& block, Track& track)
{
    Streaming::ReleaseInfo& release = track.release;
    Streaming::getJsonValue(block, "id", release.id);
    Streaming::getJsonValue(block, "name", release.name);
    Streaming::getJsonValue(block, "slug", release.slug);
    const ImageBlock image = readImage(block, "image");
    release.imageId = image.id;
    release.imageUrl = image.uri;
    if (hasBlock(block, "label")) {
        const nlohmann::json& label = block["label"];
        Streaming::getJsonValue(label, "id", release.labelId);
        Streaming::getJsonValue(label, "name", release.labelName);
        Streaming::getJsonValue(label, "slug", release.labelSlug);
        const ImageBlock labelImage = readImage(label, "image");
        release.labelImageId = labelImage.id;
        release.labelImageUrl = labelImage.uri;
    }
    release.present = true;
    track.label = release.labelName;
    if (!release.imageUrl.empty())
        track.album.images.push_back(Streaming::Image{0, release.imageUrl, 0});
}

} // namespace

void from_json(const nlohmann::json& value, TypeRef& target)
{
    Streaming::getJsonValue(value, "id", target.id);
    Streaming::getJsonValue(value, "name", target.name);
    Streaming::getJsonValue(value, "url", target.url);
}

void from_json(const nlohmann::json& value, EntityRef& target)
{
    Streaming::getJsonValue(value, "id", target.id);
    Streaming::getJsonValue(value, "name", target.name);
    Streaming::getJsonValue(value, "slug", target.slug);
    Streaming::getJsonValue(value, "url", target.url);
}

void from_json(const nlohmann::json& value, Artist& artist)
{
    artist.id = readId(value);
    Streaming::getJsonValue(value, "name", artist.name);
    Streaming::getJsonValue(value, "slug", artist.slug);
    Streaming::getJsonValue(value, "url", artist.uri);
    const ImageBlock image = readImage(value, "image");
    artist.imageId = image.id;
    artist.imageUrl = image.uri;
}

void from_json(const nlohmann::json& value, Track& track)
{
    track.id = readId(value);
    Streaming::getJsonValue(value, "name", track.title);
    Streaming::getJsonValue(value, "url", track.url);
    Streaming::getJsonValue(value, "mix_name", track.mixName);
    if (hasBlock(value, "key"))
        readKey(value["key"], track.key);
    if (!track.mixName.empty())
        track.title += " (" + track.mixName + ")";
    Streaming::getJsonValue(value, "sample_start_ms", track.sampleStartMs);
    Streaming::getJsonValue(value, "sample_end_ms", track.sampleEndMs);
    Streaming::getJsonValue(value, "length_ms", track.duration);
    Streaming::getJsonValue(value, "sale_type", track.saleType);
    Streaming::getJsonValue(value, "sub_genre", track.subGenre);
    Streaming::getJsonValue(value, "bpm", track.bpm);
    if (hasBlock(value, "release"))
        readRelease(value["release"], track);
    if (hasBlock(value, "artists")) {
        for (const nlohmann::json& element : value["artists"]) {
            Artist artist;
            from_json(element, artist);
            track.artists.push_back(static_cast<const Streaming::Artist&>(artist));
        }
    }
    Streaming::getJsonValue(value, "publish_date", track.publishDate);
    const auto dash = track.publishDate.find('-');
    if (!track.publishDate.empty() && dash != std::string::npos)
        track.releaseYear = std::stoi(track.publishDate.substr(0, dash));
    Streaming::getJsonValue(value, "genre", track.genre);
    if (!track.subGenre.name.empty())
        track.genres.push_back(track.subGenre.name);
    else if (!track.genre.name.empty())
        track.genres.push_back(track.genre.name);
    Streaming::getJsonValue(value, "is_available_for_streaming", track.streamable);
    Streaming::getJsonValue(value, "length", track.lengthText);
    Streaming::getJsonValue(value, "length_ms", track.duration);
    Streaming::getJsonValue(value, "available_worldwide", track.availableWorldwide);
    Streaming::getJsonValue(value, "current_status", track.currentStatus);
    track.fileType = "mp4";
    track.serviceName = "Beatport LINK";
    track.uri = makeTrackStatePath(track);
}

void from_json(const nlohmann::json& value, Playlist& playlist)
{
    Streaming::getJsonValue(value, "kind", playlist.kind);
    playlist.id = readId(value);
    Streaming::getJsonValue(value, "created_at", playlist.createdAt);
    if (hasBlock(value, "person")) {
        const nlohmann::json& person = value["person"];
        Streaming::getJsonValue(person, "owner_name", playlist.ownerName);
        playlist.userId = readId(person);
    }
    Streaming::getJsonValue(value, "name", playlist.title);
    Streaming::getJsonValue(value, "permalink", playlist.permalink);
    Streaming::getJsonValue(value, "permalink_url", playlist.permalinkUrl);
    Streaming::getJsonValue(value, "uri", playlist.uri);
    Streaming::getJsonValue(value, "sharing", playlist.sharing);
    Streaming::getJsonValue(value, "embeddable_by", playlist.embeddableBy);
    Streaming::getJsonValue(value, "purchase_url", playlist.purchaseUrl);
    std::string artwork;
    Streaming::getJsonValue(value, "artwork_url", artwork);
    if (!artwork.empty())
        playlist.images.push_back(Streaming::Image{0, artwork, 0});
    Streaming::getJsonValue(value, "description", playlist.description);
    Streaming::getJsonValue(value, "duration", playlist.duration);
    Streaming::getJsonValue(value, "genre", playlist.genre);
    Streaming::getJsonValue(value, "label_id", playlist.labelId);
    Streaming::getJsonValue(value, "label_name", playlist.labelName);
    Streaming::getJsonValue(value, "release", playlist.release);
    Streaming::getJsonValue(value, "release_day", playlist.releaseDay);
    Streaming::getJsonValue(value, "release_month", playlist.releaseMonth);
    Streaming::getJsonValue(value, "release_year", playlist.releaseYear);
    Streaming::getJsonValue(value, "streamable", playlist.streamable);
    Streaming::getJsonValue(value, "downloadable", playlist.downloadable);
    Streaming::getJsonValue(value, "ean", playlist.ean);
    Streaming::getJsonValue(value, "playlist_type", playlist.playlistType);
    Streaming::getJsonValue(value, "tracks", playlist.tracks);
}

} // namespace Beatport

namespace beatport {

namespace {

// Walks the answer's list as the JSON library iterates any value: an array's elements, an
// object's member values, a scalar once. `read` appends one element.
template <typename Page, typename Read>
PageResult readPage(const std::string& body, const std::string& list, Page& page, Read read)
{
    if (body.empty())
        return PageResult::Empty;
    try {
        const nlohmann::json answer = Streaming::parseAnswer(body);
        if (answer.is_object()) {
            const auto found = answer.find(list);
            if (found != answer.end()) {
                page.items.reserve(page.items.size() + found->size());
                for (const nlohmann::json& element : *found)
                    read(element);
            }
            Streaming::getJsonValue(answer, "count", page.action.total);
        }
        return PageResult::Read;
    } catch (const nlohmann::json::exception&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return PageResult::Invalid;
}

} // namespace

PageResult readTrackPage(const std::string& body, Streaming::Paging<Streaming::Track>& page)
{
    return readPage(body, "results", page, [&](const nlohmann::json& element) {
        Beatport::Track track;
        const bool wrapped = element.is_object() && element.contains("track");
        Beatport::from_json(wrapped ? element["track"] : element, track);
        page.items.push_back(static_cast<const Streaming::Track&>(track));
    });
}

PageResult readNamedTrackList(const std::string& body, const std::string& list,
                              Streaming::Paging<Streaming::Track>& page)
{
    return readPage(body, list, page, [&](const nlohmann::json& element) {
        Beatport::Track track;
        Beatport::from_json(element, track);
        page.items.push_back(static_cast<const Streaming::Track&>(track));
    });
}

PageResult readArtistPage(const std::string& body, const std::string& list,
                          Streaming::Paging<Streaming::Artist>& page)
{
    return readPage(body, list, page, [&](const nlohmann::json& element) {
        Beatport::Artist artist;
        Beatport::from_json(element, artist);
        page.items.push_back(static_cast<const Streaming::Artist&>(artist));
    });
}

PageResult readGenrePage(const std::string& body, const std::string& parentId,
                         Streaming::Paging<Streaming::Playlist>& page)
{
    return readPage(body, "results", page, [&](const nlohmann::json& element) {
        Beatport::EntityRef genre;
        Beatport::from_json(element, genre);
        Streaming::Playlist playlist;
        playlist.id = std::to_string(genre.id);
        playlist.title = genre.name;
        playlist.uri = genre.url;
        playlist.parentId = parentId;
        page.items.push_back(std::move(playlist));
    });
}

PageResult readPlaylistPage(const std::string& body, const std::string& list,
                            Streaming::Paging<Streaming::Playlist>& page)
{
    return readPage(body, list, page, [&](const nlohmann::json& element) {
        Beatport::Playlist playlist;
        Beatport::from_json(element, playlist);
        page.items.push_back(static_cast<const Streaming::Playlist&>(playlist));
    });
}

} // namespace beatport
