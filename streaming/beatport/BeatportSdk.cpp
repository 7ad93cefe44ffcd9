#include "streaming/beatport/BeatportSdk.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/http/HTTPRequest.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

namespace beatport {

namespace {

std::string joinQuery(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string text;
    for (const auto& [name, value] : fields) {
        if (!text.empty())
            text += '&';
        text += Streaming::urlEscape(name) + '=' + Streaming::urlEscape(value);
    }
    return text;
}

} // namespace

BeatportSdk::BeatportSdk(SessionConfig values) : config(std::move(values))
{
    thread = std::thread([this] { run(); });
}

BeatportSdk::~BeatportSdk()
{
    setStopping();
    {
        std::lock_guard<std::mutex> lock(taskMutex);
        quit = true;
    }
    taskCondition.notify_one();
    thread.join();
}

void BeatportSdk::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(taskMutex);
        tasks.push_back(std::move(task));
    }
    taskCondition.notify_one();
}

void BeatportSdk::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(taskMutex);
            taskCondition.wait(lock, [this] { return quit || !tasks.empty(); });
            if (tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}

std::int32_t BeatportSdk::exchange(const SdkRequest& request, std::string& body, const char* contentType)
{
    Streaming::RequestTemplate requestTemplate;
    auto http = Streaming::makeRequest(requestTemplate);
    std::map<std::string, std::string> headers(request.headers.begin(), request.headers.end());
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!accessToken.empty())
            headers["Authorization"] = "Bearer " + accessToken;
    }
    http->setHeaders(headers);
    // Error statuses fail the transfer, so that their code can be told apart from success.
    http->setOption(CURLOPT_FAILONERROR, 1);
    if (!request.body.empty())
        http->setBody(contentType, request.body);
    const char* method = *methodName(request.method) ? methodName(request.method) : "GET";
    const std::string address =
        config.apiBase + request.path + (request.query.empty() ? "" : "?" + joinQuery(request.query));
    http->prepare(request.method != 0 && request.method != 4, address, method);
    if (!http->perform())
        return http->errorCode();
    body = http->responseText();
    return 200;
}

std::int32_t BeatportSdk::sendRequest(const SdkRequest& request, Completion completion)
{
    std::int32_t handle;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        handle = nextHandle++;
    }
    post([this, request, completion = std::move(completion)] {
        std::string body;
        const std::int32_t status =
            isStopping() || config.apiBase.empty() ? 0 : exchange(request, body, "application/json");
        if (status == 200)
            completion(0, &body);
        else
            completion(status ? status : -1, nullptr);
    });
    return handle;
}

void BeatportSdk::login(const std::string& username, const std::string& password)
{
    // The field order is the service's; a map would sort it.
    requestTokens({{"client_id", config.clientId},
                   {"client_secret", config.clientSecret},
                   {"username", username},
                   {"password", password},
                   {"grant_type", "password"}});
}

void BeatportSdk::loginWithRefreshToken(const std::string& token)
{
    requestTokens({{"client_id", config.clientId},
                   {"client_secret", config.clientSecret},
                   {"refresh_token", token},
                   {"grant_type", "refresh_token"}});
}

std::string BeatportSdk::currentRefreshToken() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return refreshToken;
}

void BeatportSdk::requestTokens(std::vector<std::pair<std::string, std::string>> fields)
{
    post([this, fields = std::move(fields)] {
        {
            // A new login starts without the last user's tokens.
            std::lock_guard<std::mutex> lock(stateMutex);
            accessToken.clear();
            refreshToken.clear();
        }
        std::int32_t status = 0;
        std::string answer;
        if (!config.apiBase.empty() && !isStopping()) {
            SdkRequest request;
            request.method = 1;
            request.path = "/auth/o/token/";
            request.body = joinQuery(fields);
            status = exchange(request, answer, "application/x-www-form-urlencoded");
        }
        bool success = false;
        if (status == 200 && answer.size() <= MaxLoginAnswerBytes) {
            std::string access, refresh;
            success = readTokenAnswer(answer, access, refresh);
            if (success) {
                std::lock_guard<std::mutex> lock(stateMutex);
                accessToken = access;
                refreshToken = refresh;
            }
        }
        // Only the service's refusal is a failed login: it makes the player forget the stored
        // account, which an unreachable or failing server must not. Those stay unanswered
        // and time out.
        const bool refused = status == 400 || status == 401 || status == 403 || (status == 200 && !success);
        if (config.statusCallback && (success || refused))
            config.statusCallback(success ? SessionLoggedIn : SessionLoginFailed,
                                  success ? "" : "Login refused");
    });
}

bool readTokenAnswer(const std::string& answer, std::string& accessToken, std::string& refreshToken)
{
    const nlohmann::json tokens = Streaming::parseAnswer(answer, false);
    if (!tokens.is_object() || !tokens.contains("access_token") || !tokens["access_token"].is_string())
        return false;
    accessToken = tokens["access_token"].get<std::string>();
    Streaming::getJsonValue(tokens, "refresh_token", refreshToken);
    return !accessToken.empty();
}

void BeatportSdk::logout()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        accessToken.clear();
        refreshToken.clear();
    }
    if (config.statusCallback)
        config.statusCallback(SessionLoggedOut, "Logged out");
}

bool BeatportSdk::loggedIn() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return !accessToken.empty();
}

void BeatportSdk::getTrackInfo(std::int64_t trackId,
                               const std::shared_ptr<BeatportGetTrackInfoRequest>& request)
{
    auto finish = [request](std::int32_t kind, std::string body) {
        std::lock_guard<std::mutex> lock(request->mutex);
        request->resultKind = kind;
        request->body = std::move(body);
        request->done = true;
        request->condition.notify_one();
    };
    if (!loggedIn()) {
        finish(TrackInfoNotLoggedIn, std::string());
        return;
    }
    post([this, trackId, finish] {
        AssetHandle asset;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            asset = nextAsset++;
            assets[asset];
        }
        std::string path = config.trackInfoPath;
        const auto at = path.find("{id}");
        if (at != std::string::npos)
            path.replace(at, 4, std::to_string(trackId));
        SdkRequest request;
        request.path = path;
        std::string body;
        const std::int32_t status = exchange(request, body, "application/json");
        closeAsset(asset);
        switch (status) {
        case 200:
            finish(TrackInfoSuccess, std::move(body));
            break;
        case 404:
            finish(TrackInfoUnknownTrack, std::string());
            break;
        case 409:
            finish(TrackInfoPlayingElsewhere, std::string());
            break;
        case 0:
            finish(TrackInfoConnectionFailed, std::string());
            break;
        default:
            finish(TrackInfoOtherStatus, std::string());
            break;
        }
    });
}

void BeatportSdk::openDeckAsset(std::int32_t, std::int64_t, const std::shared_ptr<DeckAssetOwner>& owner,
                                AssetOpened opened)
{
    AssetHandle asset;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        asset = nextAsset++;
        assets[asset];
    }
    post([asset, owner, opened = std::move(opened)] {
        if (opened)
            opened(asset, owner);
    });
}

void BeatportSdk::closeAsset(AssetHandle asset)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    assets.erase(asset);
}

void BeatportSdk::reportPlayPosition(AssetHandle asset, std::uint32_t positionMs)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto found = assets.find(asset);
    if (found != assets.end())
        found->second.push_back(positionMs);
}

std::vector<AssetHandle> BeatportSdk::openAssets() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<AssetHandle> open;
    for (const auto& entry : assets)
        open.push_back(entry.first);
    return open;
}

std::vector<std::uint32_t> BeatportSdk::reportedPositions(AssetHandle asset) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto found = assets.find(asset);
    return found == assets.end() ? std::vector<std::uint32_t>() : found->second;
}

std::unique_ptr<SdkSession> createSession(const SessionConfig& config)
{
    return std::make_unique<BeatportSdk>(config);
}

} // namespace beatport
