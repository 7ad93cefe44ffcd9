#include "streaming/tidal/TidalAPI.h"

#include "streaming/api/JsonReaders.h"

#include <QSettings>

#include <QString>
#include <atomic>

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

void TidalAPI::containerContent(const TidalGetContainerContentCommand&)
{
    notAvailable("container content");
}
void TidalAPI::playlistTracks(const TidalGetPlaylistTracksCommand&)
{
    notAvailable("playlist items");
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
void TidalAPI::cancelPairing()
{
    if (pairingThread.joinable()) {
        stopPairing = true;
        pairingThread.join();
    }
}

namespace {

// The first user-name login of a run is refused: the service wants a pairing first.
std::atomic<bool> passwordLoginRefused{true};

} // namespace

void TidalAPI::setPasswordLoginRefused(bool refused)
{
    passwordLoginRefused = refused;
}

namespace {

bool isNumber(const nlohmann::json& answer, const char* key)
{
    const auto found = answer.find(key);
    return found != answer.end() && found->is_number();
}

bool isText(const nlohmann::json& answer, const char* key)
{
    const auto found = answer.find(key);
    return found != answer.end() && found->is_string();
}

} // namespace

nlohmann::json TidalAPI::send(bool post, const std::string& address,
                              const std::map<std::string, std::string>& form,
                              const std::map<std::string, std::string>& query,
                              const std::map<std::string, std::string>& headers)
{
    auto request = newRequest();
    if (!headers.empty())
        request->setHeaders(headers);
    applyHeaders(request, query);
    if (!form.empty())
        request->setFormParameters(form);
    if (post)
        httpPost(request, address);
    else
        httpGet(request, address);
    const std::string text = request->responseText();
    if (text.empty())
        throw StreamingException("request failed: " + request->errorText());
    return nlohmann::json::parse(text);
}

void TidalAPI::login(const TidalLoginCommand& command)
{
    std::map<std::string, std::string> headers;
    if (!settings.clientId.empty())
        headers["X-Tidal-Token"] = settings.clientId;
    const nlohmann::json answer = send(true, settings.apiBase + "login/username",
                                       {{"username", command.username},
                                        {"password", command.password},
                                        {"clientUniqueKey", settings.clientUniqueKey}},
                                       {}, headers);
    if (passwordLoginRefused.exchange(false)) {
        auto* refused = new TidalLoginFailureResponse;
        refused->message = "TIDAL session expired. Please pair again.";
        postResponse(refused);
        return;
    }
    if (checkError(answer).forcedLogout)
        return;
    if (answer.is_object() && isNumber(answer, "userId") && isText(answer, "sessionId") &&
        isText(answer, "countryCode")) {
        auto* success = new TidalLoginSuccessResponse;
        Streaming::getJsonValue(answer, "userId", success->userId);
        success->sessionId = answer["sessionId"].get<std::string>();
        success->countryCode = answer["countryCode"].get<std::string>();
        {
            std::lock_guard<std::mutex> lock(apiMutex);
            userId = success->userId;
            sessionId = success->sessionId;
            countryCode = success->countryCode;
        }
        postResponse(success);
        return;
    }
    if (answer.is_object() && answer.contains("userMessage")) {
        auto* failure = new TidalLoginFailureResponse;
        failure->message = answer["userMessage"].get<std::string>();
        postResponse(failure);
        return;
    }
    throw StreamingException("Expected parameters missing from response");
}

void TidalAPI::logout()
{
    auto request = newRequest();
    httpPost(request, settings.apiBase + "logout");
    postResponse(new TidalLogoutResponse);
}

void TidalAPI::postPlayFailure(const TidalPlayCommand& command, const TidalError& error, bool byStatus)
{
    TidalPlayFailureResponse* failure = byStatus && error.status > 0 && error.subStatus == 4006
                                            ? new TidalAccountInUseResponse
                                            : new TidalPlayFailureResponse;
    failure->track = command.track;
    failure->deck = command.deck;
    failure->message = error.status <= 0 ? "Unknown Error" : error.message;
    failure->trackSpecific = byStatus && error.status > 0 && error.subStatus != 4006 &&
                             error.subStatus != 5003 && error.subStatus != 6001;
    postResponse(failure);
}

void TidalAPI::postPlaySuccess(const TidalPlayCommand& command, const std::string& url,
                               const std::string& codec)
{
    auto* success = new TidalPlaySuccessResponse;
    success->url = url;
    success->codec = codec;
    success->track = command.track;
    success->listIndex = command.listIndex;
    success->deck = command.deck;
    success->loadFlag = command.loadFlag;
    postResponse(success);
}

void TidalAPI::play(const TidalPlayCommand& command)
{
    std::string session;
    {
        std::lock_guard<std::mutex> lock(apiMutex);
        session = sessionId;
    }
    const nlohmann::json answer =
        send(false, settings.apiBase + "tracks/" + command.track.id + "/playbackinfopostpaywall", {},
             {{"sessionid", session},
              {"playbackmode", "STREAM"},
              {"assetpresentation", "FULL"},
              {"audioquality", soundQuality()}});
    const TidalError error = checkError(answer);
    if (error.forcedLogout)
        return;
    if (answer.is_object() && answer.contains("audioQuality") && answer.contains("manifestMimeType") &&
        isText(answer, "manifest")) {
        handleManifest(answer["manifestMimeType"].get<std::string>(), answer["manifest"].get<std::string>(),
                       command);
        return;
    }
    postPlayFailure(command, error, true);
}

void TidalAPI::handleManifest(const std::string& type, const std::string& text,
                              const TidalPlayCommand& command, int depth)
{
    const std::string decoded = Streaming::base64Decode(text);
    if (type == "application/vnd.tidal.bts") {
        const nlohmann::json manifest = nlohmann::json::parse(decoded);
        if (!manifest.is_object()) {
            TidalError none;
            none.status = 1;
            none.message = "No URL in playback request response";
            postPlayFailure(command, none, false);
            return;
        }
        if (manifest.contains("encryptionType") &&
            manifest["encryptionType"].get<std::string>() == "CENC_CENC") {
            fetchStreamUrl(command);
            return;
        }
        const auto urls = manifest.find("urls");
        if (urls != manifest.end() && urls->is_array() && !urls->empty()) {
            std::string codec = "aac";
            const auto codecs = manifest.find("codecs");
            if (codecs != manifest.end() && codecs->is_array() && !codecs->empty())
                codec = codecs->front().get<std::string>();
            else if (codecs != manifest.end() && codecs->is_string())
                codec = codecs->get<std::string>();
            postPlaySuccess(command, urls->front().get<std::string>(), codec);
            return;
        }
        TidalError none;
        none.status = 1;
        none.message = "No URL in playback request response";
        postPlayFailure(command, none, false);
        return;
    }
    // A manifest that names another one is followed once more at most: two levels in all.
    if (type == "application/vnd.tidal.emu" && depth < 2) {
        const nlohmann::json manifest = nlohmann::json::parse(decoded);
        if (manifest.is_object() && isText(manifest, "mimeType") && manifest.contains("urls")) {
            const nlohmann::json& urls = manifest["urls"];
            std::string address;
            if (urls.is_array())
                address = urls.at(0).get<std::string>();
            else if (urls.is_string())
                address = urls.get<std::string>();
            if (!address.empty()) {
                auto request = newRequest();
                httpGet(request, address);
                handleManifest(manifest["mimeType"].get<std::string>(), request->responseText(), command,
                               depth + 1);
                return;
            }
        }
    }
    fetchStreamUrl(command);
}

void TidalAPI::fetchStreamUrl(const TidalPlayCommand& command)
{
    const nlohmann::json answer = send(false, settings.apiBase + "tracks/" + command.track.id + "/streamurl",
                                       {}, {{"soundQuality", soundQuality()}});
    const TidalError error = checkError(answer);
    if (error.forcedLogout)
        return;
    if (answer.is_object() && isText(answer, "url") && isText(answer, "codec")) {
        postPlaySuccess(command, answer["url"].get<std::string>(), answer["codec"].get<std::string>());
        return;
    }
    postPlayFailure(command, error, false);
}

bool TidalAPI::openSession(const std::string& token)
{
    const nlohmann::json answer =
        send(false, settings.apiBase + "sessions", {}, {}, {{"Authorization", "Bearer " + token}});
    if (checkError(answer).forcedLogout)
        return false;
    if (!answer.is_object() || !isNumber(answer, "userId") || !isText(answer, "sessionId") ||
        !isText(answer, "countryCode"))
        return false;
    std::lock_guard<std::mutex> lock(apiMutex);
    Streaming::getJsonValue(answer, "userId", userId);
    sessionId = answer["sessionId"].get<std::string>();
    countryCode = answer["countryCode"].get<std::string>();
    requestTemplate().queryParameters["countryCode"] = countryCode;
    requestTemplate().headers["X-Tidal-SessionId"] = sessionId;
    return true;
}

void TidalAPI::loginWithTokens(const TidalLoginTokenCommand& command)
{
    {
        std::lock_guard<std::mutex> lock(apiMutex);
        accessToken = command.accessToken;
        refreshToken = command.refreshToken;
    }
    if (!openSession(command.accessToken)) {
        std::string renewed;
        const nlohmann::json answer = send(true, settings.authBase + "oauth2/token",
                                           {{"client_id", settings.clientId},
                                            {"client_secret", settings.clientSecret},
                                            {"scope", "r_usr"},
                                            {"refresh_token", command.refreshToken},
                                            {"grant_type", "refresh_token"}});
        if (!checkError(answer).forcedLogout && answer.is_object() && isText(answer, "access_token"))
            renewed = answer["access_token"].get<std::string>();
        {
            std::lock_guard<std::mutex> lock(apiMutex);
            accessToken = renewed;
        }
        if (!openSession(renewed)) {
            auto* failure = new TidalLoginFailureResponse;
            failure->message = "TIDAL session expired. Please pair again.";
            failure->reAuthenticate = true;
            postResponse(failure);
            return;
        }
    }
    auto* success = new TidalLoginSuccessResponse;
    {
        std::lock_guard<std::mutex> lock(apiMutex);
        success->userId = userId;
        success->sessionId = sessionId;
        success->countryCode = countryCode;
    }
    postResponse(success);
}

void TidalAPI::startPairing()
{
    if (pairingThread.joinable()) {
        stopPairing = true;
        pairingThread.join();
    }
    stopPairing = false;
    pairingThread = std::thread([this] { pairingLoop(); });
}

namespace {

std::int64_t secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr const char* PairingFailure = "Unable to connect to the Tidal servers. Please try again.";

} // namespace

void TidalAPI::requestDeviceAuthorization()
{
    nlohmann::json answer;
    bool usable = false;
    try {
        answer = send(true, settings.authBase + "oauth2/device_authorization",
                      {{"client_id", settings.clientId}, {"scope", "r_usr"}});
        if (checkError(answer).forcedLogout)
            return;
        usable = answer.is_object() && isText(answer, "userCode") && isNumber(answer, "interval") &&
                 isNumber(answer, "expiresIn") && isText(answer, "deviceCode") &&
                 isText(answer, "verificationUri");
    } catch (const std::exception&) {
        usable = false;
    }
    if (!usable) {
        stopPairing = true;
        auto* error = new TidalPairingError;
        error->message = PairingFailure;
        postResponse(error);
        return;
    }
    std::uint32_t interval = 0, expiresIn = 0;
    Streaming::getJsonValue(answer, "interval", interval);
    Streaming::getJsonValue(answer, "expiresIn", expiresIn);
    auto* event = new TidalPairingEvent;
    {
        std::lock_guard<std::mutex> lock(apiMutex);
        pollInterval = std::int32_t(interval);
        deviceCode = answer["deviceCode"].get<std::string>();
        deviceCodeExpiry = secondsNow() + std::int64_t(expiresIn);
        userCode = answer["userCode"].get<std::string>();
        event->userCode = userCode;
        event->expiresAt = deviceCodeExpiry;
    }
    event->verificationUri = answer["verificationUri"].get<std::string>();
    postResponse(event);
}

void TidalAPI::pairingLoop()
{
    requestDeviceAuthorization();
    pairingSleep(std::chrono::seconds(1));
    if (stopPairing)
        return;
    int failures = 0;
    while (true) {
        std::string code;
        std::int32_t interval = 0;
        std::int64_t expiry = 0;
        {
            std::lock_guard<std::mutex> lock(apiMutex);
            code = deviceCode;
            interval = pollInterval;
            expiry = deviceCodeExpiry;
        }
        enum
        {
            Failed,
            Pending,
            Done
        } outcome = Failed;
        try {
            const nlohmann::json answer =
                send(true, settings.authBase + "oauth2/token",
                     {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                      {"client_id", settings.clientId},
                      {"client_secret", settings.clientSecret},
                      {"scope", "r_usr"},
                      {"device_code", code},
                      {"client_unique_key", settings.clientUniqueKey}});
            if (checkError(answer).forcedLogout)
                return;
            if (answer.is_object() && isText(answer, "error") && isText(answer, "error_description")) {
                const std::string error = answer["error"].get<std::string>();
                outcome = error == "authorization_pending" || error == "slow_down" ? Pending : Failed;
            } else if (answer.is_object() && isText(answer, "access_token") &&
                       isText(answer, "refresh_token")) {
                auto* success = new TidalPairingSuccess;
                success->accessToken = answer["access_token"].get<std::string>();
                success->refreshToken = answer["refresh_token"].get<std::string>();
                {
                    std::lock_guard<std::mutex> lock(apiMutex);
                    accessToken = success->accessToken;
                    refreshToken = success->refreshToken;
                }
                postResponse(success);
                outcome = Done;
            }
        } catch (const std::exception&) {
            outcome = Failed;
        }
        if (outcome == Done)
            return;
        if (outcome == Failed) {
            if (++failures > 3) {
                auto* error = new TidalPairingError;
                error->message = PairingFailure;
                postResponse(error);
                return;
            }
        } else {
            std::int64_t left = expiry - secondsNow();
            bool renewedLast = false;
            for (std::int32_t step = 0; step < interval; ++step) {
                auto* countdown = new TidalPairingCountdown;
                countdown->seconds = std::int32_t(left);
                postResponse(countdown);
                pairingSleep(std::chrono::seconds(1));
                {
                    std::lock_guard<std::mutex> lock(apiMutex);
                    expiry = deviceCodeExpiry;
                }
                left = expiry - secondsNow();
                renewedLast = left == 0;
                if (renewedLast)
                    requestDeviceAuthorization();
            }
            if (left == 0 && !renewedLast)
                requestDeviceAuthorization();
            failures = 0;
        }
        if (stopPairing)
            return;
    }
}

void TidalAPI::pairingSleep(std::chrono::milliseconds pause)
{
    std::this_thread::sleep_for(pause);
}

void TidalAPI::trackById(const TidalGetTrackByIDCommand& command)
{
    const nlohmann::json answer = send(false, settings.apiBase + "tracks/" + command.trackId);
    if (checkError(answer).forcedLogout)
        return;
    auto* found = new TidalGotTrackResponse;
    found->deck = command.deck;
    Streaming::Track& track = found->track;
    track.id = command.trackId;
    track.serviceName = "TIDAL";
    track.uri = "streaming://TIDAL/Track/" + command.trackId;
    if (answer.is_object()) {
        if (isText(answer, "title"))
            track.title = answer["title"].get<std::string>();
        Streaming::getJsonValue(answer, "duration", track.duration);
        // The service gives seconds.
        track.duration *= 1000;
        const auto artists = answer.find("artists");
        if (artists != answer.end() && artists->is_array())
            for (const auto& entry : *artists) {
                Streaming::Artist artist;
                if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
                    artist.name = entry["name"].get<std::string>();
                track.artists.push_back(artist);
            }
    }
    postResponse(found);
}

} // namespace tidal
