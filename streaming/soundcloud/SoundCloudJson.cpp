#include "streaming/soundcloud/SoundCloudRecords.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/api/StreamingSettings.h"
#include "streaming/api/TrackStatePath.h"

#include <QSettings>

namespace SoundCloud {

namespace {

thread_local const std::string* readingBase = nullptr;

std::string setting(const char* key)
{
    return QSettings().value(QLatin1String(key)).toString().toStdString();
}

std::string partnerBaseForReaders()
{
    return readingBase ? *readingBase : setting("Streaming/SoundCloud/ApiBase");
}

// "user_id" comes as text or as a number; anything else leaves the field alone.
void readUserId(const nlohmann::json& value, std::string& userId)
{
    if (!value.is_object())
        return;
    const auto member = value.find("user_id");
    if (member == value.end())
        return;
    if (member->is_string()) {
        userId = member->get<std::string>();
    } else if (member->is_number_integer()) {
        std::int64_t number = 0;
        Streaming::getJsonValue(value, "user_id", number);
        userId = std::to_string(number);
    }
}

Streaming::Image image(const std::string& url, std::int32_t size = 0)
{
    Streaming::Image entry;
    entry.width = size;
    entry.height = size;
    entry.url = url;
    return entry;
}

} // namespace

Settings Settings::fromSettings()
{
    Settings values;
    values.partnerBase = setting("Streaming/SoundCloud/ApiBase");
    values.publicBase = setting("Streaming/SoundCloud/PublicApiBase");
    values.publicV2Base = setting("Streaming/SoundCloud/PublicApiV2Base");
    values.clientId = Streaming::SoundCloudClientId.value();
    values.searchClientId = Streaming::SoundCloudSearchClientId.value();
    values.signInAddress = setting("Streaming/SoundCloud/SignInAddress");
    return values;
}

PartnerBaseScope::PartnerBaseScope(const std::string& base) : m_previous(readingBase)
{
    readingBase = &base;
}

PartnerBaseScope::~PartnerBaseScope()
{
    readingBase = m_previous;
}

void from_json(const nlohmann::json& value, UserInfo& user)
{
    using Streaming::getJsonValue;
    getJsonValue(value, "avatar_url", user.avatarUrl);
    getJsonValue(value, "id", user.id);
    getJsonValue(value, "kind", user.kind);
    getJsonValue(value, "last_modified", user.lastModified);
    getJsonValue(value, "permalink", user.permalink);
    getJsonValue(value, "permalink_url", user.permalinkUrl);
    getJsonValue(value, "uri", user.uri);
    getJsonValue(value, "username", user.username);
}

void from_json(const nlohmann::json& value, Beacon& beacon)
{
    using Streaming::getJsonValue;
    getJsonValue(value, "play", beacon.play);
    getJsonValue(value, "pause", beacon.pause);
    getJsonValue(value, "stop", beacon.stop);
    getJsonValue(value, "checkpoint", beacon.checkpoint);
}

void from_json(const nlohmann::json& value, Track& track)
{
    using Streaming::getJsonValue;
    std::int32_t id = 0;
    getJsonValue(value, "id", id);
    track.id = std::to_string(id);
    getJsonValue(value, "created_at", track.createdAt);
    readUserId(value, track.userId);
    if (value.is_object() && value.contains("user") && value["user"].is_object())
        from_json(value["user"], track.user);

    Streaming::Artist artist;
    artist.id = std::to_string(track.user.id);
    artist.url = track.user.uri;
    artist.name = track.user.username;
    artist.type = track.user.kind;
    artist.images.push_back(image(track.user.avatarUrl));
    track.artists.push_back(std::move(artist));

    getJsonValue(value, "title", track.title);
    getJsonValue(value, "permalink", track.permalink);
    getJsonValue(value, "permalink_url", track.permalinkUrl);
    getJsonValue(value, "sharing", track.sharing);
    getJsonValue(value, "embeddable_by", track.embeddableBy);
    getJsonValue(value, "purchase_url", track.purchaseUrl);

    // Artwork comes in one size; the player shows the 300 pixel rendition of it.
    std::string artwork;
    getJsonValue(value, "artwork_url", artwork);
    if (artwork.empty() && track.user.avatarUrl.find("default_avatar_") != std::string::npos)
        artwork = track.user.avatarUrl;
    if (artwork.find("-large") != std::string::npos || artwork.find("-original") != std::string::npos) {
        artwork.replace(artwork.rfind('-'), std::string::npos, "-t300x300.jpg");
        track.album.images.push_back(image(artwork));
    }

    getJsonValue(value, "description", track.description);
    getJsonValue(value, "duration", track.duration);
    std::string genre;
    getJsonValue(value, "genre", genre);
    track.genres.push_back(genre);
    getJsonValue(value, "label_id", track.labelId);
    getJsonValue(value, "label_name", track.label);
    getJsonValue(value, "release", track.release);
    getJsonValue(value, "release_day", track.releaseDay);
    getJsonValue(value, "release_month", track.releaseMonth);
    getJsonValue(value, "release_year", track.releaseYear);
    getJsonValue(value, "streamable", track.soundCloudStreamable);
    track.streamable = track.soundCloudStreamable;
    getJsonValue(value, "downloadable", track.downloadable);
    getJsonValue(value, "state", track.state);
    getJsonValue(value, "license", track.license);
    getJsonValue(value, "track_type", track.trackType);
    getJsonValue(value, "waveform_url", track.waveformUrl);
    getJsonValue(value, "download_rl", track.downloadUrl);
    getJsonValue(value, "video_url", track.videoUrl);
    getJsonValue(value, "bpm", track.SoundCloud::Track::bpm);
    getJsonValue(value, "commentable", track.commentable);
    getJsonValue(value, "isrc", track.isrc);
    getJsonValue(value, "key_signature", track.keySignature);
    getJsonValue(value, "comment_count", track.commentCount);
    getJsonValue(value, "download_count", track.downloadCount);
    getJsonValue(value, "playback_count", track.playbackCount);
    getJsonValue(value, "favourtings_count", track.favoritingsCount);
    getJsonValue(value, "original_format", track.originalFormat);
    getJsonValue(value, "original_content_size", track.originalContentSize);
    getJsonValue(value, "user_favorite", track.userFavorite);
    getJsonValue(value, "is_explicit", track.explicitContent);
    getJsonValue(value, "stream_url", track.streamUrl);

    std::string media;
    getJsonValue(value, "media_href", media);
    if (!media.empty())
        track.url = media;
    else if (track.url.empty())
        track.url = partnerBaseForReaders() + "/tracks/soundcloud:tracks:" + track.id + "/play";
    std::string secret;
    getJsonValue(value, "secret_token", secret);
    if (!secret.empty())
        track.url += "?secret_token=" + secret;

    track.fileType = "mp3";
    track.serviceName = "SoundCloud";
    track.uri = makeTrackStatePath(track);
}

void from_json(const nlohmann::json& value, Playlist& playlist)
{
    using Streaming::getJsonValue;
    getJsonValue(value, "kind", playlist.kind);
    std::string secretUri;
    getJsonValue(value, "secret_uri", secretUri);
    if (!secretUri.empty())
        playlist.secretUri = secretUri;
    std::int32_t id = 0;
    getJsonValue(value, "id", id);
    playlist.id = std::to_string(id);
    getJsonValue(value, "created_at", playlist.createdAt);
    readUserId(value, playlist.userId);
    getJsonValue(value, "title", playlist.title);
    getJsonValue(value, "permalink", playlist.permalink);
    getJsonValue(value, "permalink_url", playlist.permalinkUrl);
    getJsonValue(value, "uri", playlist.uri);
    getJsonValue(value, "sharing", playlist.sharing);
    getJsonValue(value, "embeddable_by", playlist.embeddableBy);
    getJsonValue(value, "purchase_url", playlist.purchaseUrl);
    std::string artwork;
    getJsonValue(value, "artwork_url", artwork);
    if (!artwork.empty())
        playlist.images.push_back(image(artwork));
    getJsonValue(value, "description", playlist.description);
    getJsonValue(value, "duration", playlist.duration);
    getJsonValue(value, "genre", playlist.genre);
    getJsonValue(value, "label_id", playlist.labelId);
    getJsonValue(value, "label_name", playlist.labelName);
    getJsonValue(value, "release", playlist.release);
    getJsonValue(value, "release_day", playlist.releaseDay);
    getJsonValue(value, "release_month", playlist.releaseMonth);
    getJsonValue(value, "release_year", playlist.releaseYear);
    getJsonValue(value, "streamable", playlist.streamable);
    getJsonValue(value, "downloadable", playlist.downloadable);
    getJsonValue(value, "ean", playlist.ean);
    getJsonValue(value, "playlist_type", playlist.playlistType);
    getJsonValue(value, "tracks", playlist.tracks);

    UserInfo owner;
    if (value.is_object() && value.contains("user") && value["user"].is_object())
        from_json(value["user"], owner);
    playlist.ownerName = owner.username;
    if (playlist.images.empty() && !owner.avatarUrl.empty()) {
        const std::string& avatar = owner.avatarUrl;
        const std::size_t hyphen = avatar.rfind('-');
        std::string derived = avatar.substr(0, hyphen) + "-t300x300";
        // An address without an extension gets none rather than a piece of its path.
        const std::size_t dot = avatar.rfind('.');
        const std::size_t slash = avatar.rfind('/');
        const auto after = [dot](std::size_t mark) { return mark == std::string::npos || dot > mark; };
        if (dot != std::string::npos && after(hyphen) && after(slash))
            derived += avatar.substr(dot);
        playlist.images.push_back(image(derived, 300));
    }

    if (playlist.playlistType.empty()) {
        bool album = false;
        getJsonValue(value, "is_album", album);
        playlist.playlistType = album ? "album" : playlist.kind.empty() ? "playlist" : playlist.kind;
    }
}

} // namespace SoundCloud
