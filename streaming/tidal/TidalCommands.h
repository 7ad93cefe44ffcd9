#pragma once

#include "streaming/api/CatalogueRecords.h"

#include <cstdint>
#include <string>
#include <vector>

struct TidalContainerNode;

// What the provider asks of the Tidal worker; the type codes are the interface with it.
struct TidalCommand
{
    explicit TidalCommand(std::int32_t code) : type(code) {}
    virtual ~TidalCommand() = default;
    std::int32_t type;
};

struct TidalLoginCommand : TidalCommand
{
    TidalLoginCommand() : TidalCommand(1) {}
    std::string username;
    std::string password;
};

struct TidalLogoutCommand : TidalCommand
{
    TidalLogoutCommand() : TidalCommand(2) {}
};

// Base of the commands that carry a catalogue request.
struct TidalCatalogueCommand : TidalCommand
{
    using TidalCommand::TidalCommand;
    Streaming::APIAction action;
};

struct TidalGetContainerContentCommand : TidalCatalogueCommand
{
    TidalGetContainerContentCommand() : TidalCatalogueCommand(3) {}
    // The provider's node, not owned: it identifies the request. The worker reads the copies
    // below, since the provider may replace the node while the command waits.
    TidalContainerNode* container = nullptr;
    std::int32_t containerType = 0;
    std::string path;
};

struct TidalGetPlaylistTracksCommand : TidalCatalogueCommand
{
    TidalGetPlaylistTracksCommand() : TidalCatalogueCommand(5) {}
};

struct TidalPlayCommand : TidalCommand
{
    TidalPlayCommand() : TidalCommand(6) {}
    Streaming::Track track;
    std::int32_t listIndex = 0;
    // Counted from 1; 0 or less is no deck.
    std::int32_t deck = -1;
    std::uint8_t loadFlag = 0;
};

struct TidalSearchCommand : TidalCatalogueCommand
{
    TidalSearchCommand() : TidalCatalogueCommand(7) {}
};

struct TidalGetAlbumTracksCommand : TidalCatalogueCommand
{
    TidalGetAlbumTracksCommand() : TidalCatalogueCommand(8) {}
};

struct TidalGetArtistTracksCommand : TidalCatalogueCommand
{
    TidalGetArtistTracksCommand() : TidalCatalogueCommand(9) {}
};

struct TidalInitiatePairingCommand : TidalCommand
{
    TidalInitiatePairingCommand() : TidalCommand(10) {}
};

struct TidalCancelPairingCommand : TidalCommand
{
    TidalCancelPairingCommand() : TidalCommand(11) {}
};

struct TidalLoginTokenCommand : TidalCommand
{
    TidalLoginTokenCommand() : TidalCommand(12) {}
    std::string accessToken;
    std::string refreshToken;
};

struct TidalSetQualityCommand : TidalCommand
{
    TidalSetQualityCommand() : TidalCommand(13) {}
    std::string quality;
};

struct TidalGetTrackByIDCommand : TidalCommand
{
    TidalGetTrackByIDCommand() : TidalCommand(14) {}
    std::string trackId;
    std::int32_t deck = -1;
    std::int32_t loadFlag = 0;
};

inline bool isTidalCatalogueCode(std::int32_t code)
{
    return code == 3 || code == 5 || code == 7 || code == 8 || code == 9;
}

// Every outcome of a command; the provider dispatches on the code and copies what it keeps.
struct TidalResponse
{
    explicit TidalResponse(std::int32_t code) : type(code) {}
    virtual ~TidalResponse() = default;
    std::int32_t type;
};

struct TidalLoginSuccessResponse : TidalResponse
{
    TidalLoginSuccessResponse() : TidalResponse(0) {}
    std::uint64_t userId = 0;
    std::string sessionId;
    std::string countryCode;
    // The tokens a user-name login was handed for its session, when the service gave any: what
    // the account keeps in place of the password.
    std::string accessToken;
    std::string refreshToken;
};

struct TidalLoginFailureResponse : TidalResponse
{
    TidalLoginFailureResponse() : TidalResponse(1) {}
    std::string message;
    bool reAuthenticate = false;
};

struct TidalLogoutResponse : TidalResponse
{
    TidalLogoutResponse() : TidalResponse(2) {}
};

struct TidalGetPlaylistsResponse : TidalResponse
{
    TidalGetPlaylistsResponse() : TidalResponse(3) {}
    Streaming::Paging<Streaming::Playlist> page;
};

struct TidalGetAlbumsResponse : TidalResponse
{
    TidalGetAlbumsResponse() : TidalResponse(4) {}
    Streaming::Paging<Streaming::Album> page;
};

struct TidalGetArtistsResponse : TidalResponse
{
    TidalGetArtistsResponse() : TidalResponse(5) {}
    Streaming::Paging<Streaming::Artist> page;
};

struct TidalGetCategoriesResponse : TidalResponse
{
    TidalGetCategoriesResponse() : TidalResponse(6) {}
    Streaming::APIAction action;
    std::vector<Streaming::Category> categories;
};

struct TidalGetPlaylistTracksResponse : TidalResponse
{
    TidalGetPlaylistTracksResponse() : TidalResponse(7) {}
    Streaming::Paging<Streaming::Track> page;
};

struct TidalPlaySuccessResponse : TidalResponse
{
    TidalPlaySuccessResponse() : TidalResponse(8) {}
    std::string url;
    std::string codec;
    Streaming::Track track;
    std::int32_t listIndex = 0;
    std::int32_t deck = 0;
    std::uint8_t loadFlag = 0;
};

struct TidalPlayFailureResponse : TidalResponse
{
    TidalPlayFailureResponse() : TidalResponse(9) {}
    Streaming::Track track;
    std::string message;
    std::int32_t deck = -2;
    bool trackSpecific = false;

protected:
    explicit TidalPlayFailureResponse(std::int32_t code) : TidalResponse(code) {}
};

struct TidalSearchResponse : TidalResponse
{
    TidalSearchResponse() : TidalResponse(10) {}
    Streaming::Paging<Streaming::Artist> artists;
    Streaming::Paging<Streaming::Album> albums;
    Streaming::Paging<Streaming::Playlist> playlists;
    Streaming::Paging<Streaming::Track> tracks;
    Streaming::APIAction action;
    std::int32_t category = 0;
};

struct TidalGetAlbumTracksResponse : TidalResponse
{
    TidalGetAlbumTracksResponse() : TidalResponse(11) {}
    Streaming::Paging<Streaming::Track> page;
};

struct TidalGetArtistTracksResponse : TidalResponse
{
    TidalGetArtistTracksResponse() : TidalResponse(12) {}
    Streaming::Paging<Streaming::Track> page;
};

struct TidalPairingEvent : TidalResponse
{
    TidalPairingEvent() : TidalResponse(13) {}
    std::string userCode;
    std::string verificationUri;
    std::int64_t expiresAt = 0;
};

struct TidalPairingSuccess : TidalResponse
{
    TidalPairingSuccess() : TidalResponse(14) {}
    std::string accessToken;
    std::string refreshToken;
};

struct TidalPairingError : TidalResponse
{
    TidalPairingError() : TidalResponse(15) {}
    std::string message;
};

struct TidalPairingCountdown : TidalResponse
{
    TidalPairingCountdown() : TidalResponse(16) {}
    std::int32_t seconds = 0;
};

struct TidalAPIErrorResponse : TidalResponse
{
    TidalAPIErrorResponse() : TidalResponse(17) {}
    std::string message;
};

struct TidalForceLogoutResponse : TidalResponse
{
    TidalForceLogoutResponse() : TidalResponse(19) {}
    std::string message;
};

struct TidalGotTrackResponse : TidalResponse
{
    TidalGotTrackResponse() : TidalResponse(20) {}
    Streaming::Track track;
    std::int32_t deck = 0;
};

struct TidalAccountInUseResponse : TidalPlayFailureResponse
{
    TidalAccountInUseResponse() : TidalPlayFailureResponse(21) {}
};

struct TidalActionAbortedResponse : TidalResponse
{
    TidalActionAbortedResponse() : TidalResponse(22) {}
    Streaming::APIAction action;
};
