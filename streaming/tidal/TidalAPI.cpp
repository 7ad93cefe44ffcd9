#include "streaming/tidal/TidalAPI.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/api/StreamingSettings.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace tidal {

namespace {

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
    values.apiBase = Streaming::setting("Streaming/Tidal/ApiBase");
    values.authBase = Streaming::setting("Streaming/Tidal/AuthBase");
    values.clientId = Streaming::setting("Streaming/Tidal/ClientId");
    values.clientUniqueKey = Streaming::setting("Streaming/Tidal/ClientUniqueKey");
    values.clientSecret = Streaming::setting("Streaming/Tidal/ClientSecret");
    values.imageBase = Streaming::setting("Streaming/Tidal/ImageBase");
    return values;
}

TidalAPI::TidalAPI(ResponseCallback callback, TidalSettings values)
    : settings(std::move(values)), responseCallback(std::move(callback))
{
    if (!settings.imageBase.empty())
        setImageBase(settings.imageBase);
}

std::shared_ptr<Streaming::HTTPRequest> TidalAPI::makeTemplateRequest()
{
    std::lock_guard<std::mutex> lock(apiMutex);
    return newRequest();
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
    auto request = makeTemplateRequest();
    if (!headers.empty())
        request->setHeaders(headers);
    applyHeaders(request, query);
    if (!form.empty())
        request->setFormParameters(form);
    const std::string text = fetch(request, post, address);
    if (text.empty())
        throw StreamingException("request failed: " + request->errorText());
    return Streaming::parseAnswer(text);
}

std::string TidalAPI::fetch(const std::shared_ptr<Streaming::HTTPRequest>& request, bool post,
                            const std::string& address)
{
    if (post)
        httpPost(request, address);
    else
        httpGet(request, address);
    return request->responseText();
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
        for (const char* key : {"accessToken", "access_token"})
            Streaming::getJsonValue(answer, key, success->accessToken);
        for (const char* key : {"refreshToken", "refresh_token"})
            Streaming::getJsonValue(answer, key, success->refreshToken);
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
    auto request = makeTemplateRequest();
    fetch(request, true, settings.apiBase + "logout");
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
    const nlohmann::json answer = send(false,
                                       settings.apiBase + "tracks/" + Streaming::urlEscape(command.track.id) +
                                           "/playbackinfopostpaywall",
                                       {},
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
        const nlohmann::json manifest = Streaming::parseAnswer(decoded);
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
    // A manifest that names another one is followed twice at most: the service decides the depth,
    // so a loop of manifests falls back to the stream address instead of running forever.
    if (type == "application/vnd.tidal.emu" && depth < 2) {
        const nlohmann::json manifest = Streaming::parseAnswer(decoded);
        if (!manifest.is_object() || !isText(manifest, "mimeType") || !manifest.contains("urls")) {
            // Nothing to fetch: the deck still has to hear that this track will not come.
            TidalError none;
            none.status = 1;
            none.message = "No URL in playback request response";
            postPlayFailure(command, none, false);
            return;
        }
        const nlohmann::json& urls = manifest["urls"];
        std::string address;
        if (urls.is_array())
            address = urls.at(0).get<std::string>();
        else if (urls.is_string())
            address = urls.get<std::string>();
        if (urls.is_array() || urls.is_string()) {
            auto request = makeTemplateRequest();
            const std::string pointed = fetch(request, false, address);
            handleManifest(manifest["mimeType"].get<std::string>(), pointed, command, depth + 1);
            return;
        }
    }
    fetchStreamUrl(command);
}

void TidalAPI::fetchStreamUrl(const TidalPlayCommand& command)
{
    const nlohmann::json answer =
        send(false, settings.apiBase + "tracks/" + Streaming::urlEscape(command.track.id) + "/streamurl", {},
             {{"soundQuality", soundQuality()}});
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
        deviceCodeExpiry = nowSeconds() + std::int64_t(expiresIn);
        userCode = answer["userCode"].get<std::string>();
        event->userCode = userCode;
        event->expiresAt = deviceCodeExpiry;
    }
    event->verificationUri = answer["verificationUri"].get<std::string>();
    postResponse(event);
}

TidalAPI::TokenPoll TidalAPI::readTokenPoll(const nlohmann::json& answer, std::string& access,
                                            std::string& refresh)
{
    if (answer.is_object() && isText(answer, "error") && isText(answer, "error_description")) {
        const std::string error = answer["error"].get<std::string>();
        return error == "authorization_pending" || error == "slow_down" ? TokenPoll::Pending
                                                                        : TokenPoll::Failed;
    }
    if (answer.is_object() && isText(answer, "access_token") && isText(answer, "refresh_token")) {
        access = answer["access_token"].get<std::string>();
        refresh = answer["refresh_token"].get<std::string>();
        return TokenPoll::Done;
    }
    return TokenPoll::Failed;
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
        TokenPoll outcome = TokenPoll::Failed;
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
            std::string access, refresh;
            outcome = readTokenPoll(answer, access, refresh);
            if (outcome == TokenPoll::Done) {
                auto* success = new TidalPairingSuccess;
                success->accessToken = access;
                success->refreshToken = refresh;
                {
                    std::lock_guard<std::mutex> lock(apiMutex);
                    accessToken = access;
                    refreshToken = refresh;
                }
                postResponse(success);
            }
        } catch (const std::exception&) {
            outcome = TokenPoll::Failed;
        }
        if (outcome == TokenPoll::Done)
            return;
        if (outcome == TokenPoll::Failed) {
            if (++failures > 3) {
                auto* error = new TidalPairingError;
                error->message = PairingFailure;
                postResponse(error);
                return;
            }
        } else {
            std::int64_t left = expiry - nowSeconds();
            // A sleep that overshoots can step past 0: any time left at or below 0 asks for a new
            // code, once per cycle so that a failing renewal is not repeated every second.
            bool renewed = false;
            const auto renewOnExpiry = [&] {
                if (left > 0 || renewed)
                    return;
                renewed = true;
                requestDeviceAuthorization();
                std::lock_guard<std::mutex> lock(apiMutex);
                left = deviceCodeExpiry - nowSeconds();
            };
            for (std::int32_t step = 0; step < interval; ++step) {
                auto* countdown = new TidalPairingCountdown;
                countdown->seconds = std::int32_t(left);
                postResponse(countdown);
                pairingSleep(std::chrono::seconds(1));
                {
                    std::lock_guard<std::mutex> lock(apiMutex);
                    expiry = deviceCodeExpiry;
                }
                left = expiry - nowSeconds();
                renewOnExpiry();
            }
            renewOnExpiry();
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

std::int64_t TidalAPI::nowSeconds() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void TidalAPI::containerContent(const TidalGetContainerContentCommand& command)
{
    getContainerContent(command.action, std::uint32_t(command.containerType), command.path);
}
void TidalAPI::playlistTracks(const TidalGetPlaylistTracksCommand& command)
{
    getPlaylistItems(command.action);
}
void TidalAPI::albumTracks(const TidalGetAlbumTracksCommand& command)
{
    getAlbumTracks(command.action);
}
void TidalAPI::artistTracks(const TidalGetArtistTracksCommand& command)
{
    getArtistTopTracks(command.action);
}
void TidalAPI::trackById(const TidalGetTrackByIDCommand& command)
{
    getTrackById(command.trackId, command.deck);
}

nlohmann::json TidalAPI::getCatalogue(const std::string& path, bool withToken,
                                      const Streaming::APIAction* listParameters,
                                      const std::map<std::string, std::string>& query)
{
    auto request = makeTemplateRequest();
    if (withToken && !settings.clientId.empty())
        request->setHeaders({{"X-Tidal-Token", settings.clientId}});
    if (listParameters)
        addTidalListParameters(*request, *listParameters);
    if (!query.empty())
        applyHeaders(request, query);
    // An empty or broken body throws: the worker reports that the service could not be reached.
    return Streaming::parseAnswer(fetch(request, false, settings.apiBase + path));
}

template <typename Item, typename Response>
void TidalAPI::postPage(const nlohmann::json& answer, const Streaming::APIAction& action, Numbering numbering)
{
    Streaming::Paging<Item> page;
    Streaming::from_json(answer, page);
    auto* response = new Response;
    if constexpr (std::is_same<Item, Track>::value) {
        removeVideos(page);
        tidal::toStreamingPage(page, response->page);
        // Counted after the videos left, so the numbers have no gaps.
        if (numbering != Numbering::None)
            for (std::size_t i = 0; i < response->page.items.size(); ++i) {
                Streaming::Track& track = response->page.items[i];
                track.trackNumber = action.firstPosition + 1 + std::int32_t(i);
                if (numbering == Numbering::Numbered)
                    track.hasTrackNumber = true;
            }
    } else {
        tidal::toStreamingPage(page, response->page);
    }
    // The page is the one asked for; only the total is the service's.
    response->page.action = action;
    response->page.action.total = page.action.total;
    postResponse(response);
}

namespace {

constexpr const char* NoPath = "";

const char* groupOf(std::uint32_t containerType)
{
    if (containerType >= 6 && containerType <= 11)
        return "featured";
    if (containerType >= 12 && containerType <= 17)
        return "moods";
    if (containerType >= 18 && containerType <= 23)
        return "genres";
    if (containerType >= 24 && containerType <= 29)
        return "rising";
    return NoPath;
}

const char* searchTypes(std::int32_t category)
{
    switch (category) {
    case 1:
        return "ARTISTS";
    case 2:
        return "ALBUMS";
    case 3:
        return "PLAYLISTS";
    case 4:
        return "TRACKS";
    case 8:
        return "TRACKS,ALBUMS,ARTISTS,PLAYLISTS";
    default:
        return "";
    }
}

Streaming::Category makeCategory(const std::string& id, const std::string& name, std::int32_t contentType,
                                 std::int32_t containerType)
{
    Streaming::Category category;
    category.id = id;
    category.name = name;
    category.contentType = contentType;
    category.containerType = containerType;
    return category;
}

} // namespace

void TidalAPI::getContainerContent(const Streaming::APIAction& action, std::uint32_t containerType,
                                   const std::string& path)
{
    std::string user;
    {
        std::lock_guard<std::mutex> lock(apiMutex);
        user = "users/" + Streaming::urlEscape(std::to_string(userId));
    }
    const auto userList = [&](const char* list) { return getCatalogue(user + list, false, &action); };
    nlohmann::json answer;
    switch (containerType) {
    case 0:
        answer = userList("/playlists/");
        if (!checkError(answer).forcedLogout)
            postPage<Playlist, TidalGetPlaylistsResponse>(answer, action);
        return;
    case 1: {
        auto* response = new TidalGetCategoriesResponse;
        response->action = action;
        response->categories = {
            makeCategory("Tracks", "Tracks", Streaming::CategoryContentTracks, 4),
            makeCategory("Albums", "Albums", Streaming::CategoryContentAlbums, 2),
            makeCategory("Artists", "Artists", Streaming::CategoryContentArtists, 3),
            makeCategory("Playlists", "Playlists", Streaming::CategoryContentPlaylists, 5)};
        postResponse(response);
        return;
    }
    case 2:
        answer = userList("/favorites/albums/");
        if (!checkError(answer).forcedLogout)
            postPage<Album, TidalGetAlbumsResponse>(answer, action);
        return;
    case 3:
        answer = userList("/favorites/artists/");
        if (!checkError(answer).forcedLogout)
            postPage<Artist, TidalGetArtistsResponse>(answer, action);
        return;
    case 4:
        answer = userList("/favorites/tracks/");
        if (!checkError(answer).forcedLogout)
            postPage<Track, TidalGetPlaylistTracksResponse>(answer, action, Numbering::NumbersOnly);
        return;
    case 5:
        answer = userList("/favorites/playlists/");
        if (!checkError(answer).forcedLogout)
            postPage<Playlist, TidalGetPlaylistsResponse>(answer, action);
        return;
    case 6:
        getCategories(action, "featured", 7);
        return;
    case 12:
        getCategories(action, "moods", 13);
        return;
    case 18:
        getCategories(action, "genres", 19);
        return;
    case 24:
        // The rising group has one container, whatever the path.
        getContainerCategories(action, "rising", "new", 27, 28, 26, 29);
        return;
    case 25:
        return;
    default:
        break;
    }
    if (containerType > 29)
        return;
    const std::string group = groupOf(containerType);
    // Within a group: its container, then its playlists, albums, artists and tracks.
    const std::uint32_t first = containerType >= 26 ? 25 : (containerType - 6) / 6 * 6 + 7;
    switch (containerType - first) {
    case 0:
        getContainerCategories(action, group, path, std::int32_t(first + 2), std::int32_t(first + 3),
                               std::int32_t(first + 1), std::int32_t(first + 4));
        break;
    case 1:
        getContainerPlaylists(action, group, path);
        break;
    case 2:
        getContainerAlbums(action, group, path);
        break;
    case 3:
        getContainerArtists(action, group, path);
        break;
    case 4:
        getContainerTracks(action, group, path);
        break;
    default:
        break;
    }
}

void TidalAPI::getContainerPlaylists(const Streaming::APIAction& action, const std::string& group,
                                     const std::string& path)
{
    const nlohmann::json answer = getCatalogue(
        Streaming::urlEscape(group) + "/" + Streaming::urlEscape(path) + "/playlists/", true, &action);
    if (!checkError(answer).forcedLogout)
        postPage<Playlist, TidalGetPlaylistsResponse>(answer, action);
}

void TidalAPI::getCategories(const Streaming::APIAction& action, const std::string& group,
                             std::int32_t childType)
{
    getCategoriesAt(action, {group}, childType);
}

void TidalAPI::getCategoriesAt(const Streaming::APIAction& action,
                               const std::vector<std::string>& pathElements, std::int32_t childType)
{
    std::string path;
    for (const std::string& element : pathElements)
        path += (path.empty() ? "" : "/") + Streaming::urlEscape(element);
    const nlohmann::json answer = getCatalogue(path, true, nullptr);
    if (checkError(answer).forcedLogout)
        return;
    // Not a list is an answer the worker reports; a wrong "name" or "path" too.
    if (!answer.is_array())
        throw nlohmann::json::type_error::create(
            302, std::string("type must be array, but is ") + answer.type_name(), &answer);
    auto response = std::make_unique<TidalGetCategoriesResponse>();
    response->action = action;
    for (const nlohmann::json& element : answer) {
        if (!element.is_object() || !element.contains("name") || !element.contains("path"))
            continue;
        response->categories.push_back(makeCategory(element["path"].get<std::string>(),
                                                    element["name"].get<std::string>(),
                                                    Streaming::CategoryContentCategories, childType));
    }
    postResponse(response.release());
}

void TidalAPI::getContainerCategories(const Streaming::APIAction& action, const std::string& group,
                                      const std::string& path, std::int32_t albumsType,
                                      std::int32_t artistsType, std::int32_t playlistsType,
                                      std::int32_t tracksType)
{
    const nlohmann::json answer = getCatalogue(Streaming::urlEscape(group) + "/" + Streaming::urlEscape(path),
                                               true, nullptr, {{"offset", std::to_string(action.offset)}});
    if (checkError(answer).forcedLogout)
        return;
    auto response = std::make_unique<TidalGetCategoriesResponse>();
    response->action = action;
    if (answer.is_object()) {
        const struct
        {
            const char* key;
            const char* name;
            std::int32_t contentType;
            std::int32_t containerType;
        } sections[] = {{"hasPlaylists", "Playlists", Streaming::CategoryContentPlaylists, playlistsType},
                        {"hasTracks", "Tracks", Streaming::CategoryContentTracks, tracksType},
                        {"hasArtists", "Artists", Streaming::CategoryContentArtists, artistsType},
                        {"hasAlbums", "Albums", Streaming::CategoryContentAlbums, albumsType}};
        for (const auto& section : sections) {
            const auto flag = answer.find(section.key);
            if (flag != answer.end() && flag->get<bool>())
                response->categories.push_back(
                    makeCategory(path, section.name, section.contentType, section.containerType));
        }
    }
    // A container of one list is opened at once; a lone track list stays a folder to open.
    if (response->categories.size() == 1 &&
        response->categories.front().contentType != Streaming::CategoryContentTracks) {
        const Streaming::Category only = response->categories.front();
        response.reset();
        getContainerContent(action, std::uint32_t(only.containerType), only.id);
        return;
    }
    postResponse(response.release());
}

void TidalAPI::getContainerAlbums(const Streaming::APIAction& action, const std::string& group,
                                  const std::string& path)
{
    const nlohmann::json answer = getCatalogue(
        Streaming::urlEscape(group) + "/" + Streaming::urlEscape(path) + "/albums/", true, &action);
    if (!checkError(answer).forcedLogout)
        postPage<Album, TidalGetAlbumsResponse>(answer, action);
}

void TidalAPI::getContainerArtists(const Streaming::APIAction& action, const std::string& group,
                                   const std::string& path)
{
    const nlohmann::json answer = getCatalogue(
        Streaming::urlEscape(group) + "/" + Streaming::urlEscape(path) + "/artists/", true, &action);
    if (!checkError(answer).forcedLogout)
        postPage<Artist, TidalGetArtistsResponse>(answer, action);
}

void TidalAPI::getContainerTracks(const Streaming::APIAction& action, const std::string& group,
                                  const std::string& path)
{
    const nlohmann::json answer = getCatalogue(
        Streaming::urlEscape(group) + "/" + Streaming::urlEscape(path) + "/tracks", false, &action);
    if (!checkError(answer).forcedLogout)
        postPage<Track, TidalGetPlaylistTracksResponse>(answer, action);
}

void TidalAPI::getPlaylistItems(const Streaming::APIAction& action)
{
    const nlohmann::json answer = getCatalogue(
        "playlists/" + Streaming::urlEscape(action.itemId.toStdString()) + "/items", false, &action);
    if (!checkError(answer).forcedLogout)
        postPage<Track, TidalGetPlaylistTracksResponse>(answer, action, Numbering::Numbered);
}

void TidalAPI::getAlbumTracks(const Streaming::APIAction& action)
{
    const nlohmann::json answer = getCatalogue(
        "albums/" + Streaming::urlEscape(action.itemId.toStdString()) + "/tracks", true, &action);
    if (!checkError(answer).forcedLogout)
        postPage<Track, TidalGetAlbumTracksResponse>(answer, action, Numbering::Numbered);
}

void TidalAPI::getArtistTopTracks(const Streaming::APIAction& action)
{
    const nlohmann::json answer = getCatalogue(
        "artists/" + Streaming::urlEscape(action.itemId.toStdString()) + "/toptracks", true, &action);
    if (!checkError(answer).forcedLogout)
        postPage<Track, TidalGetArtistTracksResponse>(answer, action, Numbering::NumbersOnly);
}

void TidalAPI::search(const TidalSearchCommand& command)
{
    const Streaming::APIAction& action = command.action;
    std::string text = action.searchText.toStdString();
    // Byte-wise, as the service counts it; a character cut in two is the service's to judge.
    if (text.size() > MaxSearchBytes)
        text.resize(MaxSearchBytes);
    const nlohmann::json answer = getCatalogue(
        "search/", true, &action, {{"query", text}, {"types", searchTypes(action.searchCategory)}});
    if (checkError(answer).forcedLogout)
        return;
    auto* response = new TidalSearchResponse;
    response->action = action;
    response->category = action.searchCategory;
    const std::int32_t category = action.searchCategory;
    std::int32_t total = 0;
    const auto wanted = [&](std::int32_t own, const char* key) {
        return (category == own || category == 8) && answer.is_object() && answer.contains(key);
    };
    if (wanted(1, "artists")) {
        Streaming::Paging<Artist> page;
        Streaming::from_json(answer["artists"], page);
        tidal::toStreamingPage(page, response->artists);
        total = std::max(total, page.action.total);
    }
    if (wanted(2, "albums")) {
        Streaming::Paging<Album> page;
        Streaming::from_json(answer["albums"], page);
        tidal::toStreamingPage(page, response->albums);
        total = std::max(total, page.action.total);
    }
    if (wanted(3, "playlists")) {
        Streaming::Paging<Playlist> page;
        Streaming::from_json(answer["playlists"], page);
        tidal::toStreamingPage(page, response->playlists);
        total = std::max(total, page.action.total);
    }
    if (wanted(4, "tracks")) {
        Streaming::Paging<Track> page;
        Streaming::from_json(answer["tracks"], page);
        removeVideos(page);
        tidal::toStreamingPage(page, response->tracks);
        total = std::max(total, page.action.total);
    }
    response->action.total = total;
    postResponse(response);
}

void TidalAPI::getTrackById(const std::string& trackId, std::int32_t deck)
{
    const nlohmann::json answer = getCatalogue("tracks/" + Streaming::urlEscape(trackId), false, nullptr);
    const TidalError error = checkError(answer);
    if (error.forcedLogout)
        return;
    auto* found = new TidalGotTrackResponse;
    found->deck = deck;
    // An error answer gives the empty track: the provider learns that there is none.
    Track track;
    if (error.status <= 0)
        from_json(answer, track);
    found->track = static_cast<const Streaming::Track&>(track);
    postResponse(found);
}

} // namespace tidal
