#include "streaming/beatport/BeatportRequest.h"

#include "streaming/api/APIAction.h"
#include "streaming/api/JsonReaders.h"
#include "streaming/http/ResponseCache.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace beatport {

namespace {

// The waiting record of one request, shared by the waiting thread and the completion.
struct BeatportRequest
{
    std::mutex mutex;
    std::condition_variable condition;
    std::string id = Streaming::uuidToString(Streaming::generateUuid());
    std::int32_t handle = 0;
    std::int32_t status = 0;
    bool done = false;
    std::string body;
};

std::map<std::string, std::string> toMap(const std::vector<std::pair<std::string, std::string>>& list)
{
    std::map<std::string, std::string> map;
    for (const auto& [name, value] : list)
        map[name] = value;
    return map;
}

std::vector<std::pair<std::string, std::string>> pagingFields(const Streaming::APIAction& action)
{
    const std::uint32_t page = (action.limit == 0 ? 0 : action.offset / action.limit) + 1;
    return {{"per_page", std::to_string(action.limit)}, {"page", std::to_string(page)}};
}

} // namespace

const char* methodName(std::int32_t method)
{
    static const char* const names[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    return method >= 0 && method < 5 ? names[method] : "";
}

std::string beatportSend(ISdkSession& session, const SdkRequest& request, bool& useCache,
                         std::chrono::milliseconds backstop)
{
    auto waiting = std::make_shared<BeatportRequest>();
    const std::string key =
        Streaming::cacheKey(Streaming::CacheKeyAll, methodName(request.method), request.path,
                            toMap(request.query), toMap(request.headers), request.body);
    if (useCache && !key.empty()) {
        std::string cached = Streaming::cacheRead(key);
        if (!cached.empty())
            return cached;
    }
    useCache = false;
    const std::int32_t handle =
        session.sendRequest(request, [waiting](std::int32_t status, const std::string* body) {
            std::lock_guard<std::mutex> lock(waiting->mutex);
            waiting->handle = 0;
            if (body)
                waiting->body = *body;
            waiting->done = true;
            waiting->status = status;
            waiting->condition.notify_one();
        });
    std::unique_lock<std::mutex> lock(waiting->mutex);
    if (!waiting->done)
        waiting->handle = handle;
    // The SDK promises one completion; if it never comes the worker must not freeze with it.
    if (!waiting->condition.wait_for(lock, backstop, [&] { return waiting->done; }))
        return std::string();
    if (!key.empty() && waiting->status == 0)
        Streaming::cacheWrite(key, waiting->body);
    return waiting->status == 0 ? waiting->body : std::string();
}

std::string beatportGet(ISdkSession& session, const std::string& path, Streaming::APIAction& action,
                        const std::vector<std::pair<std::string, std::string>>& query)
{
    SdkRequest request;
    request.path = path;
    request.query = pagingFields(action);
    auto sorted = toMap(query);
    request.query.insert(request.query.end(), sorted.begin(), sorted.end());
    return beatportSend(session, request, action.useCache);
}

std::string beatportSearch(ISdkSession& session, const std::string& type, Streaming::APIAction& action)
{
    SdkRequest request;
    request.path = "/catalog/search";
    request.query.emplace_back("q", action.searchText.toStdString());
    if (!type.empty())
        request.query.emplace_back("type", type);
    const auto paging = pagingFields(action);
    request.query.insert(request.query.end(), paging.begin(), paging.end());
    bool never = false;
    return beatportSend(session, request, never);
}

} // namespace beatport
