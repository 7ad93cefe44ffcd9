#include "streaming/tidal/TidalAPI.h"

#include "streaming/api/JsonReaders.h"

#include <QSettings>
#include <QString>

#include <nlohmann/json.hpp>

namespace tidal {

namespace {

std::string setting(const char* key)
{
    return QSettings().value(QLatin1String(key)).toString().toStdString();
}

const char* statusMessage(std::int32_t status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Server Error";
    default:
        return "Unknown Error";
    }
}

const char* subStatusMessage(std::int32_t subStatus)
{
    switch (subStatus) {
    case 1001:
        return "Paging Error";
    case 1002:
        return "Bad Request";
    case 1003:
        return "Method Not Allowed";
    case 1004:
        return "Invalid URI syntax";
    case 1005:
        return "Missing Parameter";
    case 2001:
        return "Entity Not Found";
    case 3001:
        return "Username or password is wrong";
    case 3006:
        return "Account has been suspended";
    case 4005:
        return "Track is not valid";
    case 4006:
        return "User is playing on another client";
    case 5001:
        return "Users subscription not valid for client";
    case 5002:
        return "User has no valid subscription";
    case 5003:
        return "Users subscription not valid for this sound quality";
    case 6001:
        return "User trying to get streamurl does not have a valid session";
    case 6002:
        return "Not authorized, session/token not valid";
    case 6003:
        return "Application token missing in request";
    case 6004:
        return "Application token is invalid";
    case 6005:
        return "Missing sessionId in request";
    case 7001:
        return "User not owner of playlist";
    case 7002:
        return "Concurrent playlist modification";
    case 7003:
        return "Playlist has reached max allowed number of tracks";
    case 7004:
        return "User has too many favourites";
    case 7005:
        return "Track not found when adding as favourite";
    case 7006:
        return "Album not found when adding as favourite";
    case 7007:
        return "Artist not found when adding as favourite";
    default:
        return nullptr;
    }
}

// "status" must be a number or a boolean; anything else is the library's type error.
std::int32_t readStatus(const nlohmann::json& value)
{
    std::int32_t result = 0;
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (!value.is_number())
        throw nlohmann::json::type_error::create(302, "status is not a number", &value);
    Streaming::getJsonValue(nlohmann::json{{"v", value}}, "v", result);
    return result;
}

} // namespace

TidalSettings TidalSettings::fromSettings()
{
    TidalSettings values;
    values.apiBase = setting("Streaming/Tidal/ApiBase");
    values.authBase = setting("Streaming/Tidal/AuthBase");
    values.clientId = setting("Streaming/Tidal/ClientId");
    values.clientUniqueKey = setting("Streaming/Tidal/ClientUniqueKey");
    values.clientSecret = setting("Streaming/Tidal/ClientSecret");
    return values;
}

TidalAPI::TidalAPI(ResponseCallback callback, TidalSettings values)
    : settings(std::move(values)), responseCallback(std::move(callback))
{
}

TidalAPI::~TidalAPI()
{
    if (pairingThread.joinable()) {
        stopPairing = true;
        pairingThread.join();
    }
}

void TidalAPI::postResponse(TidalResponse* response)
{
    std::unique_ptr<TidalResponse> owned(response);
    if (!responseCallback)
        throw std::bad_function_call();
    if (owned)
        responseCallback(owned.get());
}

TidalError TidalAPI::checkError(const nlohmann::json& answer)
{
    TidalError error;
    if (!answer.is_object())
        return error;
    const auto status = answer.find("status");
    if (status == answer.end())
        return error;
    error.status = readStatus(*status);
    const auto subStatus = answer.find("subStatus");
    if (subStatus != answer.end() && subStatus->is_number())
        error.subStatus = readStatus(*subStatus);
    error.message = statusMessage(error.status);
    if (const char* text = subStatusMessage(error.subStatus))
        error.message = text;
    const auto userMessage = answer.find("userMessage");
    if (userMessage != answer.end())
        error.message = userMessage->get<std::string>();
    if (error.status == 401 && error.subStatus == 6001) {
        auto* forced = new TidalForceLogoutResponse;
        forced->message = error.message;
        error.forcedLogout = true;
        postResponse(forced);
    }
    return error;
}

void TidalAPI::setSoundQuality(const std::string& quality)
{
    std::lock_guard<std::mutex> lock(apiMutex);
    m_soundQuality = quality;
}

std::string TidalAPI::soundQuality() const
{
    std::lock_guard<std::mutex> lock(apiMutex);
    return m_soundQuality;
}

nlohmann::json TidalAPI::getJson(const std::string& address, const std::map<std::string, std::string>& query)
{
    auto request = newRequest();
    if (!settings.clientId.empty())
        request->setHeaders({{"X-Tidal-Token", settings.clientId}});
    applyHeaders(request, query);
    if (!httpGet(request, address) && request->responseText().empty())
        throw StreamingException("request failed: " + request->errorText());
    return nlohmann::json::parse(request->responseText());
}

void TidalAPI::notAvailable(const char* what)
{
    throw StreamingException(std::string(what) + " is not available in this version");
}

void TidalAPI::login(const TidalLoginCommand&)
{
    notAvailable("login");
}
void TidalAPI::logout()
{
    notAvailable("logout");
}
void TidalAPI::containerContent(const TidalGetContainerContentCommand&)
{
    notAvailable("container content");
}
void TidalAPI::playlistTracks(const TidalGetPlaylistTracksCommand&)
{
    notAvailable("playlist items");
}
void TidalAPI::play(const TidalPlayCommand&)
{
    notAvailable("playback information");
}
void TidalAPI::search(const TidalSearchCommand&)
{
    notAvailable("search");
}
void TidalAPI::albumTracks(const TidalGetAlbumTracksCommand&)
{
    notAvailable("album tracks");
}
void TidalAPI::artistTracks(const TidalGetArtistTracksCommand&)
{
    notAvailable("artist tracks");
}
void TidalAPI::startPairing()
{
    notAvailable("pairing");
}
void TidalAPI::cancelPairing()
{
    if (pairingThread.joinable()) {
        stopPairing = true;
        pairingThread.join();
    }
}
void TidalAPI::loginWithTokens(const TidalLoginTokenCommand&)
{
    notAvailable("token login");
}
void TidalAPI::trackById(const TidalGetTrackByIDCommand&)
{
    notAvailable("track look-up");
}

} // namespace tidal
