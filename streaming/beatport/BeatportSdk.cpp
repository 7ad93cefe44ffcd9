#include "streaming/beatport/BeatportSdk.h"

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

const char* methodName(std::int32_t method)
{
    static const char* const names[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    return method >= 0 && method < 5 ? names[method] : "GET";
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

std::int32_t BeatportSdk::get(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& query,
                              std::string& body)
{
    SdkRequest request;
    request.path = path;
    request.query = query;
    std::int32_t status = 0;
    Streaming::RequestTemplate requestTemplate;
    auto http = Streaming::makeRequest(requestTemplate);
    std::string token;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        token = accessToken;
    }
    if (!token.empty())
        http->setHeaders({{"Authorization", "Bearer " + token}});
    http->setOption(CURLOPT_FAILONERROR, 1);
    const std::string address = config.apiBase + path + (query.empty() ? "" : "?" + joinQuery(query));
    http->prepare(false, address, "GET");
    if (http->perform()) {
        status = 200;
        body = http->responseText();
    } else {
        status = http->errorCode();
    }
    return status;
}

std::int32_t BeatportSdk::sendRequest(const SdkRequest& request, Completion completion)
{
    std::int32_t handle;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        handle = nextHandle++;
    }
    post([this, request, completion = std::move(completion)] {
        if (isStopping() || config.apiBase.empty()) {
            completion(-1, nullptr);
            return;
        }
        Streaming::RequestTemplate requestTemplate;
        auto http = Streaming::makeRequest(requestTemplate);
        std::map<std::string, std::string> headers(request.headers.begin(), request.headers.end());
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            if (!accessToken.empty())
                headers["Authorization"] = "Bearer " + accessToken;
        }
        http->setHeaders(headers);
        http->setOption(CURLOPT_FAILONERROR, 1);
        if (!request.body.empty())
            http->setBody("application/json", request.body);
        const std::string address =
            config.apiBase + request.path + (request.query.empty() ? "" : "?" + joinQuery(request.query));
        http->prepare(request.method != 0 && request.method != 4, address, methodName(request.method));
        const bool ok = http->perform();
        const std::string body = http->responseText();
        completion(ok ? 0 : (http->errorCode() ? http->errorCode() : -1), ok ? &body : nullptr);
    });
    return handle;
}

void BeatportSdk::login(const std::string& username, const std::string& password)
{
    post([this, username, password] {
        bool success = false;
        if (!config.apiBase.empty() && !isStopping()) {
            Streaming::RequestTemplate requestTemplate;
            auto http = Streaming::makeRequest(requestTemplate);
            http->setOption(CURLOPT_FAILONERROR, 1);
            // The field order is the service's; a map would sort it.
            http->setBody("application/x-www-form-urlencoded",
                          joinQuery({{"client_id", config.clientId},
                                     {"client_secret", config.clientSecret},
                                     {"username", username},
                                     {"password", password},
                                     {"grant_type", "password"}}));
            http->prepare(true, config.apiBase + "/auth/o/token/", "POST");
            if (http->perform()) {
                const std::string answer = http->responseText();
                if (answer.size() <= MaxLoginAnswerBytes) {
                    const nlohmann::json tokens = nlohmann::json::parse(answer, nullptr, false);
                    if (tokens.is_object() && tokens.contains("access_token") &&
                        tokens["access_token"].is_string()) {
                        std::lock_guard<std::mutex> lock(stateMutex);
                        accessToken = tokens["access_token"].get<std::string>();
                        refreshToken = tokens.value("refresh_token", std::string());
                        success = !accessToken.empty();
                    }
                }
            }
        }
        if (config.statusCallback)
            config.statusCallback(success ? SessionLoggedIn : SessionLoginFailed,
                                  success ? "" : "Login failed");
    });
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
        std::string body;
        const std::int32_t status = get(path, {}, body);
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
