#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Streaming {
struct APIAction;
}

namespace beatport {

// A request in the form the SDK session sends it.
struct SdkRequest
{
    // 0 GET, 1 POST, 2 PUT, 3 PATCH, 4 DELETE.
    std::int32_t method = 0;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> query;
    std::string body;
};

// The SDK's transport. The completion is called exactly once per sent request, on any thread,
// with status 0 for success and the answer's body (null when there is none).
class ISdkSession
{
public:
    using Completion = std::function<void(std::int32_t status, const std::string* body)>;
    virtual ~ISdkSession() = default;
    // Returns the SDK's handle of the request.
    virtual std::int32_t sendRequest(const SdkRequest& request, Completion completion) = 0;
};

// "GET", "POST", "PUT", "PATCH" or "DELETE"; empty for any other method.
const char* methodName(std::int32_t method);

// A request the SDK never completes counts as a connection failure after this long.
constexpr std::chrono::seconds SdkBackstop{60};

// Each returns the answer's body, empty on failure. A cached answer is used only when
// `useCache` is set; it is cleared whenever the request is sent.
std::string beatportSend(ISdkSession& session, const SdkRequest& request, bool& useCache,
                         std::chrono::milliseconds backstop = SdkBackstop);
std::string beatportGet(ISdkSession& session, const std::string& path, Streaming::APIAction& action,
                        const std::vector<std::pair<std::string, std::string>>& query);
std::string beatportSearch(ISdkSession& session, const std::string& type, Streaming::APIAction& action);

} // namespace beatport
