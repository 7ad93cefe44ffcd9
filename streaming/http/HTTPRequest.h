#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct curl_slist;

// Stage of a transfer, as the request's callback is told about it.
enum HTTPStatus : std::int32_t
{
    HTTPStarted = 2,
    HTTPContentLength = 3,
    HTTPProgress = 4,
    HTTPFailed = 5,
    HTTPAborted = 6,
    HTTPCompleted = 7,
};

enum HTTPCallbackResponse : std::int32_t
{
    HTTPContinue = 0,
    HTTPStop = 1,
};

class StreamingException : public std::exception
{
public:
    explicit StreamingException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

namespace Streaming {

// The error record through which the web API operations report a failure: 0 none, 1 URL,
// 2 authorisation, 3 transfer, 4 JSON, 5 API.
struct RequestError
{
    std::int32_t code = 0;
    std::string message;

    // The console line the web clients and their search threads print for a failed call.
    void print() const;
};

class HTTPRequest;
using HTTPOptionValue = std::variant<std::int32_t, std::string>;

using HTTPCallback = std::function<HTTPCallbackResponse(const std::shared_ptr<HTTPRequest>&, HTTPStatus,
                                                        std::uint64_t downloadTotal, std::uint64_t downloaded,
                                                        std::uint64_t uploadTotal, std::uint64_t uploaded)>;

// One easy handle of the process-wide pool; it goes back to the pool when this dies.
class CURLHandle
{
public:
    CURLHandle();
    ~CURLHandle();
    CURLHandle(const CURLHandle&) = delete;
    CURLHandle& operator=(const CURLHandle&) = delete;
    void* get() const { return m_handle; }

    static void* acquire();
    static void release(void* handle);

private:
    void* m_handle;
};

struct RequestTemplate
{
    std::map<std::int32_t, HTTPOptionValue> options;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> queryParameters;
};

// The PEM bundle every TLS peer is verified against: a setting, the system store unless set.
// Verification itself has no switch.
std::string trustBundlePath();
void setTrustBundlePath(const std::string& path);

// An in-memory answer larger than this fails instead of being buffered (a download to a file
// has no such bound).
constexpr std::uint64_t MaxResponseBytes = 32u * 1024u * 1024u;

class HTTPRequest : public std::enable_shared_from_this<HTTPRequest>
{
public:
    HTTPRequest();
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    void setOption(std::int32_t option, HTTPOptionValue value);
    void setHeaders(const std::map<std::string, std::string>& headers);
    void setQueryParameters(const std::map<std::string, std::string>& parameters);
    void setFormParameters(const std::map<std::string, std::string>& parameters);
    void setJsonBody(const std::string& text);
    void setBody(const std::string& contentType, const std::string& body);
    void setOutputPath(const std::string& path);
    // Overall time limit of this request; 0 keeps the default (10 s in memory, none to a file).
    void setTimeout(std::int32_t milliseconds);
    // A transfer still running after `grace` plus its expected size at `bytesPerSecond` fails;
    // the size expected is the answer's announced length once it is known, `expectedBytes`
    // until then. A floor of 0 sets no such limit.
    void setPaceFloor(std::chrono::milliseconds grace, std::uint64_t bytesPerSecond,
                      std::uint64_t expectedBytes);
    void setSimulateBadNetwork(bool on);
    // The simulation's extra wait before it fails; the player waits 10 s.
    void setBadNetworkDelay(std::chrono::milliseconds delay);

    std::string responseText() const;
    std::int32_t errorCode() const;
    std::string errorText() const;
    bool hasError() const;
    std::string fullUrl() const;
    std::string url() const;
    std::string method() const;
    std::string outputPath() const;
    std::string body() const;
    bool isDone() const { return done.load(); }
    bool isCancelled() const { return cancelled.load(); }

    void setCallback(HTTPCallback callback);
    // Marks the request cancelled and forgets its callback: the transfer ends at its next
    // progress or header call and reports nothing more.
    void cancel();
    // Marks the request cancelled but lets its callback hear the end.
    void abort();

    // Set-up and run; the web API client and the download manager call these.
    void prepare(bool withBody, const std::string& address, const char* method);
    bool perform();
    void startGet(const std::string& address, HTTPCallback callback);

    // libcurl's hooks into a request, as the transfer calls them; the fuzz target of the HTTP
    // layer calls them the same way.
    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* self);
    static int progressCallback(void* self, std::int64_t downloadTotal, std::int64_t downloaded,
                                std::int64_t uploadTotal, std::int64_t uploaded);

private:
    static int openSocketCallback(void* self, int purpose, void* address);
    HTTPCallbackResponse report(HTTPStatus stage, std::uint64_t downloadTotal, std::uint64_t downloaded,
                                std::uint64_t uploadTotal, std::uint64_t uploaded);
    void closeOutput(bool remove);
    std::chrono::milliseconds paceLimitLocked() const;

    mutable std::mutex callbackMutex;
    mutable std::mutex mutex;
    // True while no run is going on: a request made but never run must not hang its last holder.
    std::atomic<bool> done{true};
    std::mutex runMutex;
    int socket = 0;
    std::shared_ptr<CURLHandle> handle;
    std::map<std::int32_t, HTTPOptionValue> options;
    bool simulateBadNetwork = false;
    std::chrono::milliseconds badNetworkDelay{10000};
    std::atomic<bool> cancelled{false};
    // Set by `startGet`: the run's thread keeps the request alive until the run ends.
    std::atomic<bool> runHoldsSelf{false};
    std::chrono::steady_clock::time_point lastProgress;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> queryParameters;
    std::map<std::string, std::string> formParameters;
    std::string contentType;
    std::string m_body;
    std::string m_fullUrl;
    std::string m_url;
    std::string outputPathText;
    std::string m_method;
    std::string userAgent;
    std::ostringstream response;
    std::uint64_t responseSize = 0;
    // The status of the answer whose headers are coming in.
    std::int32_t answerStatus = 0;
    bool tooLarge = false;
    std::unique_ptr<std::ofstream> outputFile;
    std::int32_t m_errorCode = 0;
    std::string m_errorText;
    bool m_hasError = false;
    std::int32_t timeoutMs = 0;
    std::chrono::milliseconds paceGrace{0};
    std::uint64_t paceFloor = 0;
    std::uint64_t expectedBytes = 0;
    std::chrono::steady_clock::time_point runStarted;
    // The pace floor ended the transfer.
    bool tooSlow = false;
    std::vector<std::string> headerLines;
    curl_slist* headerList = nullptr;
    HTTPCallback callback;
    std::thread thread;
    std::uint64_t downloadNow = 0, uploadNow = 0, downloadTotal = 0, uploadTotal = 0;
};

std::shared_ptr<HTTPRequest> makeRequest(const RequestTemplate& requestTemplate);
std::string urlEscape(const std::string& text);
std::string base64Decode(const std::string& text);

// Base of the web API clients: it owns the template their requests start from, and the
// request in flight, which another thread may cancel.
class WebApi
{
public:
    WebApi();
    virtual ~WebApi();

    static void applyHeaders(const std::shared_ptr<HTTPRequest>& request,
                             const std::map<std::string, std::string>& parameters);
    bool httpGet(const std::shared_ptr<HTTPRequest>& request, const std::string& address);
    bool httpPost(const std::shared_ptr<HTTPRequest>& request, const std::string& address);
    std::shared_ptr<HTTPRequest> newRequest();
    virtual void cancelRequest();

    RequestTemplate& requestTemplate() { return *m_requestTemplate; }

protected:
    std::mutex currentMutex;
    std::shared_ptr<HTTPRequest> currentRequest;
    std::unique_ptr<RequestTemplate> m_requestTemplate;
};

} // namespace Streaming
