#include "streaming/http/HTTPRequest.h"

#include "streaming/api/StreamingSettings.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>

namespace Streaming {

namespace {

const char* const UserAgent = "HalcyonOS/1.0 MarlowDJ";
// A file's address may move a few times (a CDN hands it on); a chain longer than this is a loop.
constexpr long MaxRedirects = 5;

struct HandlePool
{
    std::mutex mutex;
    std::deque<CURL*> idle;
    bool initialised = false;
    ~HandlePool()
    {
        // At exit, after a worker's last release under the same lock.
        std::lock_guard<std::mutex> lock(mutex);
        for (CURL* handle : idle)
            curl_easy_cleanup(handle);
    }
};

HandlePool& pool()
{
    static HandlePool instance;
    return instance;
}

// The bundle is read once per path and kept: every TLS connection adds the same certificates.
struct TrustStore
{
    std::mutex mutex;
    std::string overridePath;
    std::string loadedPath;
    bool loaded = false;
    std::vector<X509*> certificates;
    std::vector<X509_CRL*> revocations;

    void clear()
    {
        for (X509* certificate : certificates)
            X509_free(certificate);
        for (X509_CRL* crl : revocations)
            X509_CRL_free(crl);
        certificates.clear();
        revocations.clear();
    }
    ~TrustStore() { clear(); }

    void loadLocked(const std::string& path)
    {
        clear();
        loadedPath = path;
        loaded = true;
        BIO* bio = BIO_new_file(path.c_str(), "r");
        if (!bio) {
            std::fprintf(stderr, "Streaming: trust bundle %s cannot be read; TLS peers will not verify\n",
                         path.c_str());
            return;
        }
        STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!infos)
            return;
        for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
            X509_INFO* info = sk_X509_INFO_value(infos, i);
            if (info->x509) {
                X509_up_ref(info->x509);
                certificates.push_back(info->x509);
            }
            if (info->crl) {
                X509_CRL_up_ref(info->crl);
                revocations.push_back(info->crl);
            }
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
    }
};

TrustStore& trustStore()
{
    static TrustStore instance;
    return instance;
}

CURLcode sslContextCallback(CURL*, void* context, void*)
{
    const std::string path = trustBundlePath();
    TrustStore& store = trustStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (!store.loaded || store.loadedPath != path)
        store.loadLocked(path);
    X509_STORE* certificates = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    for (X509* certificate : store.certificates)
        X509_STORE_add_cert(certificates, certificate);
    for (X509_CRL* crl : store.revocations)
        X509_STORE_add_crl(certificates, crl);
    return CURLE_OK;
}

std::string escapeJoined(const std::map<std::string, std::string>& parameters)
{
    std::string text;
    for (const auto& [key, value] : parameters) {
        if (!text.empty())
            text += '&';
        text += urlEscape(key) + '=' + urlEscape(value);
    }
    return text;
}

// Options that would weaken peer verification or reach past HTTP are never taken from a
// template or a caller.
bool isGuardedOption(std::int32_t option)
{
    switch (option) {
    case CURLOPT_SSL_VERIFYPEER:
    case CURLOPT_SSL_VERIFYHOST:
    case CURLOPT_SSL_VERIFYSTATUS:
    case CURLOPT_CAINFO:
    case CURLOPT_CAPATH:
    case CURLOPT_SSL_CTX_FUNCTION:
    case CURLOPT_SSL_CTX_DATA:
    case CURLOPT_PROXY_SSL_VERIFYPEER:
    case CURLOPT_PROXY_SSL_VERIFYHOST:
    case CURLOPT_SSL_SESSIONID_CACHE:
    case CURLOPT_CA_CACHE_TIMEOUT:
    case CURLOPT_PROTOCOLS_STR:
    case CURLOPT_REDIR_PROTOCOLS_STR:
        return true;
    default:
        return false;
    }
}

} // namespace

void RequestError::print() const
{
    static const char* const names[] = {"NONE", "URL", "AUTHORIZATION", "CURL", "JSON", "API"};
    const char* name = code >= 0 && code <= 5 ? names[code] : "";
    std::cout << "Error type encountered: " << name << "; Message: " << message << std::endl;
}

std::string trustBundlePath()
{
    {
        TrustStore& store = trustStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        if (!store.overridePath.empty())
            return store.overridePath;
    }
    return TrustBundle.value();
}

void setTrustBundlePath(const std::string& path)
{
    TrustStore& store = trustStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.overridePath = path;
}

void* CURLHandle::acquire()
{
    HandlePool& handles = pool();
    std::lock_guard<std::mutex> lock(handles.mutex);
    if (!handles.idle.empty()) {
        CURL* handle = handles.idle.front();
        handles.idle.pop_front();
        return handle;
    }
    if (!handles.initialised) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        handles.initialised = true;
    }
    return curl_easy_init();
}

void CURLHandle::release(void* handle)
{
    if (!handle)
        return;
    HandlePool& handles = pool();
    std::lock_guard<std::mutex> lock(handles.mutex);
    handles.idle.push_back(static_cast<CURL*>(handle));
}

CURLHandle::CURLHandle() : m_handle(acquire()) {}

CURLHandle::~CURLHandle()
{
    release(m_handle);
}

HTTPRequest::HTTPRequest()
    : handle(std::make_shared<CURLHandle>()), lastProgress(std::chrono::steady_clock::now()),
      userAgent(UserAgent)
{
}

HTTPRequest::~HTTPRequest()
{
    cancel();
    while (!done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (thread.joinable()) {
        // The run's own thread may hold the last reference: it cannot join itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    std::lock_guard<std::mutex> run(runMutex);
    std::lock_guard<std::mutex> lock(mutex);
    if (socket != 0) {
        ::shutdown(socket, SHUT_RDWR);
        socket = 0;
    }
    closeOutput(false);
}

void HTTPRequest::setOption(std::int32_t option, HTTPOptionValue value)
{
    std::lock_guard<std::mutex> lock(mutex);
    options[option] = std::move(value);
}

void HTTPRequest::setHeaders(const std::map<std::string, std::string>& map)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [key, value] : map)
        headers[key] = value;
}

void HTTPRequest::setQueryParameters(const std::map<std::string, std::string>& map)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [key, value] : map)
        queryParameters[key] = value;
}

void HTTPRequest::setFormParameters(const std::map<std::string, std::string>& map)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [key, value] : map)
        formParameters[key] = value;
}

void HTTPRequest::setJsonBody(const std::string& text)
{
    setBody("application/json", text);
}

void HTTPRequest::setBody(const std::string& type, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    contentType = type;
    m_body = text;
}

void HTTPRequest::setOutputPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    outputPathText = path;
}

void HTTPRequest::setTimeout(std::int32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    timeoutMs = milliseconds;
}

void HTTPRequest::setPaceFloor(std::chrono::milliseconds grace, std::uint64_t bytesPerSecond,
                               std::uint64_t expected)
{
    std::lock_guard<std::mutex> lock(mutex);
    paceGrace = grace;
    paceFloor = bytesPerSecond;
    expectedBytes = expected;
}

std::chrono::milliseconds HTTPRequest::paceLimitLocked() const
{
    const std::uint64_t perSize =
        expectedBytes / paceFloor * 1000 + expectedBytes % paceFloor * 1000 / paceFloor;
    // Any length a server may announce stays a time the clock can compare (some 35 years).
    return paceGrace + std::chrono::milliseconds(std::int64_t(std::min<std::uint64_t>(perSize, 1ull << 40)));
}

void HTTPRequest::setSimulateBadNetwork(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    simulateBadNetwork = on;
}

void HTTPRequest::setBadNetworkDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(mutex);
    badNetworkDelay = delay;
}

std::string HTTPRequest::responseText() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return response.str();
}

std::int32_t HTTPRequest::errorCode() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_errorCode;
}

std::string HTTPRequest::errorText() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_errorText;
}

bool HTTPRequest::hasError() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_hasError;
}

std::string HTTPRequest::fullUrl() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_fullUrl;
}

std::string HTTPRequest::url() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_url;
}

std::string HTTPRequest::method() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_method;
}

std::string HTTPRequest::outputPath() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return outputPathText;
}

std::string HTTPRequest::body() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_body;
}

void HTTPRequest::setCallback(HTTPCallback function)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    callback = std::move(function);
}

void HTTPRequest::cancel()
{
    abort();
    std::lock_guard<std::mutex> lock(callbackMutex);
    callback = nullptr;
}

void HTTPRequest::abort()
{
    std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
}

void HTTPRequest::prepare(bool withBody, const std::string& address, const char* methodName)
{
    std::lock_guard<std::mutex> lock(mutex);
    CURL* curl = static_cast<CURL*>(handle->get());
    curl_easy_reset(curl);
    m_url = address;
    m_method = methodName;
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &HTTPRequest::openSocketCallback);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HTTPRequest::writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HTTPRequest::progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HTTPRequest::headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);

    std::string full = m_url;
    if (!queryParameters.empty()) {
        if (full.find('?') == std::string::npos)
            full += '?';
        else if (full.back() != '&')
            full += '&';
        full += escapeJoined(queryParameters);
    }
    m_fullUrl = full;
    curl_easy_setopt(curl, CURLOPT_URL, m_fullUrl.c_str());

    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback);
    // Every connection checks its peer against the bundle as it is now: no resumed session and
    // no cached store carries an earlier trust over.
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Addresses come from the services' answers: nothing but the web may be reached.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    // A file may live elsewhere on the web, never anywhere else.
    if (!outputPathText.empty()) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(MaxRedirects));
    }

    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    if (timeoutMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    else if (outputPathText.empty())
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1000L);

    if (withBody) {
        if (!formParameters.empty()) {
            m_body = escapeJoined(formParameters);
            contentType = "application/x-www-form-urlencoded";
        }
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(m_body.size()));
        if (!contentType.empty() && headers.find("Content-Type") == headers.end())
            headers["Content-Type"] = contentType;
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    if (headerList) {
        curl_slist_free_all(headerList);
        headerList = nullptr;
    }
    headerLines.clear();
    for (const auto& [name, value] : headers) {
        headerLines.push_back(name + ": " + value);
        headerList = curl_slist_append(headerList, headerLines.back().c_str());
    }
    if (headerList)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());

    for (const auto& [option, value] : options) {
        if (isGuardedOption(option))
            continue;
        if (const auto* number = std::get_if<std::int32_t>(&value))
            curl_easy_setopt(curl, CURLoption(option), long(*number));
        else
            curl_easy_setopt(curl, CURLoption(option), std::get<std::string>(value).c_str());
    }

    response.str(std::string());
    responseSize = 0;
    answerStatus = 0;
    tooSlow = false;
    tooLarge = false;
    m_errorCode = 0;
    m_errorText.clear();
    m_hasError = false;
}

HTTPCallbackResponse HTTPRequest::report(HTTPStatus stage, std::uint64_t total, std::uint64_t now,
                                         std::uint64_t upTotal, std::uint64_t upNow)
{
    HTTPCallback function;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        function = callback;
    }
    if (!function)
        return HTTPContinue;
    std::shared_ptr<HTTPRequest> self = weak_from_this().lock();
    if (!self)
        return HTTPContinue;
    // A background run holds one reference and this call another: when no one else holds the
    // request, its owner has let it go and must hear nothing more.
    if (runHoldsSelf && self.use_count() <= 2) {
        cancel();
        return HTTPStop;
    }
    return function(self, stage, total, now, upTotal, upNow);
}

void HTTPRequest::closeOutput(bool remove)
{
    if (!outputFile)
        return;
    outputFile->close();
    outputFile.reset();
    if (remove)
        std::remove(outputPathText.c_str());
}

bool HTTPRequest::perform()
{
    std::lock_guard<std::mutex> run(runMutex);
    done = false;
    std::uint64_t figures[4];
    {
        std::lock_guard<std::mutex> lock(mutex);
        figures[0] = downloadTotal;
        figures[1] = downloadNow;
        figures[2] = uploadTotal;
        figures[3] = uploadNow;
    }
    const auto endUnsent = [this] {
        std::lock_guard<std::mutex> lock(mutex);
        if (headerList) {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
        done = true;
        return false;
    };
    // A request cancelled or stopped before it began opens no file: the file may already be
    // someone else's.
    if (cancelled || report(HTTPStarted, figures[0], figures[1], figures[2], figures[3]) == HTTPStop ||
        cancelled)
        return endUnsent();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!outputPathText.empty())
            outputFile = std::make_unique<std::ofstream>(outputPathText, std::ios::binary | std::ios::trunc);
    }

    CURL* curl = static_cast<CURL*>(handle->get());
    {
        std::lock_guard<std::mutex> lock(mutex);
        runStarted = std::chrono::steady_clock::now();
    }
    const CURLcode result = curl_easy_perform(curl);
    bool simulate;
    std::chrono::milliseconds delay;
    {
        std::lock_guard<std::mutex> lock(mutex);
        socket = 0;
        if (headerList) {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
        simulate = simulateBadNetwork;
        delay = badNetworkDelay;
        figures[0] = downloadTotal;
        figures[1] = downloadNow;
        figures[2] = uploadTotal;
        figures[3] = uploadNow;
    }

    if (simulate) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closeOutput(true);
        }
        std::this_thread::sleep_for(delay);
        {
            std::lock_guard<std::mutex> lock(mutex);
            m_errorCode = 502;
            m_errorText = "SimBadNetwork Failure";
            m_hasError = true;
        }
        report(HTTPFailed, figures[0], figures[1], figures[2], figures[3]);
        done = true;
        return false;
    }

    {
        std::lock_guard<std::mutex> lock(mutex);
        closeOutput(false);
    }
    if (result != CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        {
            std::lock_guard<std::mutex> lock(mutex);
            m_errorCode = std::int32_t(code);
            if (tooSlow) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "Download too slow: not done within %.1f s for its %llu bytes",
                              double(paceLimitLocked().count()) / 1000.0, (unsigned long long)expectedBytes);
                m_errorText = text;
            } else {
                m_errorText =
                    tooLarge ? std::string("Response too large") : std::string(curl_easy_strerror(result));
            }
            m_hasError = true;
        }
        report(cancelled ? HTTPAborted : HTTPFailed, figures[0], figures[1], figures[2], figures[3]);
        done = true;
        return false;
    }
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A file is what was asked for, never the server's page about an error or a redirect
        // that was not followed.
        refused = !outputPathText.empty() && (code < 200 || code > 299);
        if (refused) {
            m_errorCode = std::int32_t(code);
            m_errorText = "HTTP error " + std::to_string(code);
            m_hasError = true;
        }
    }
    // A cancelled transfer that ran to its end still ends, so that its owner can drop its file.
    report(cancelled ? HTTPAborted
           : refused ? HTTPFailed
                     : HTTPCompleted,
           figures[0], figures[1], figures[2], figures[3]);
    done = true;
    return !cancelled && !refused;
}

void HTTPRequest::startGet(const std::string& address, HTTPCallback function)
{
    setCallback(std::move(function));
    prepare(false, address, "GET");
    runHoldsSelf = true;
    done = false;
    // The run keeps the request alive; when it holds the last reference the request dies there.
    thread = std::thread([self = shared_from_this()]() mutable {
        self->perform();
        self.reset();
    });
}

std::size_t HTTPRequest::writeCallback(char* data, std::size_t size, std::size_t count, void* object)
{
    auto* self = static_cast<HTTPRequest*>(object);
    const std::size_t length = size * count;
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->outputFile) {
        self->outputFile->write(data, std::streamsize(length));
        return self->outputFile->good() ? length : 0;
    }
    if (self->responseSize + length > MaxResponseBytes) {
        self->tooLarge = true;
        return 0;
    }
    self->responseSize += length;
    self->response.write(data, std::streamsize(length));
    return length;
}

std::size_t HTTPRequest::headerCallback(char* data, std::size_t size, std::size_t count, void* object)
{
    auto* self = static_cast<HTTPRequest*>(object);
    const std::size_t length = size * count;
    const std::string line(data, length);
    std::uint64_t announced = 0;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->cancelled)
            return 0;
        if (line.find("404 Not Found") != std::string::npos)
            return 0;
        // Each answer of a followed redirect starts with its own status line.
        if (line.compare(0, 5, "HTTP/") == 0) {
            const std::size_t space = line.find(' ');
            self->answerStatus = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
            return length;
        }
        const std::size_t at = line.find("Content-Length: ");
        if (at == std::string::npos)
            return length;
        std::size_t position = at + 16;
        while (position < line.size() && line[position] == ' ')
            ++position;
        bool digits = false;
        bool overflow = false;
        for (; position < line.size() && line[position] >= '0' && line[position] <= '9'; ++position) {
            const std::uint64_t digit = std::uint64_t(line[position] - '0');
            if (announced > (UINT64_MAX - digit) / 10)
                overflow = true;
            announced = announced * 10 + digit;
            digits = true;
        }
        // A length that is no number gives no report; the transfer goes on.
        if (!digits || overflow)
            return length;
        if (self->outputPathText.empty()) {
            if (announced > MaxResponseBytes) {
                self->tooLarge = true;
                return 0;
            }
            return length;
        }
        // A redirect's own length is not the file's.
        if (self->answerStatus < 200 || self->answerStatus > 299)
            return length;
        self->expectedBytes = announced;
    }
    if (self->report(HTTPContentLength, announced, 0, 0, 0) == HTTPStop) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->cancelled = true;
        return 0;
    }
    return length;
}

int HTTPRequest::progressCallback(void* object, std::int64_t total, std::int64_t now, std::int64_t upTotal,
                                  std::int64_t upNow)
{
    auto* self = static_cast<HTTPRequest*>(object);
    std::uint64_t reported[4];
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->cancelled)
            return 1;
        // Checked before anything else: a stalled transfer's figures do not change.
        if (self->paceFloor > 0 &&
            std::chrono::steady_clock::now() - self->runStarted > self->paceLimitLocked()) {
            self->tooSlow = true;
            return 1;
        }
        const auto figures = [](std::int64_t value) { return value < 0 ? 0u : std::uint64_t(value); };
        const std::uint64_t dlTotal = figures(total), dlNow = figures(now), ulTotal = figures(upTotal),
                            ulNow = figures(upNow);
        if (self->simulateBadNetwork && dlTotal >= 1 && dlTotal / 2 < dlNow)
            return 0;
        if (dlTotal == self->downloadTotal && dlNow == self->downloadNow && ulTotal == self->uploadTotal &&
            ulNow == self->uploadNow)
            return 0;
        const auto moment = std::chrono::steady_clock::now();
        if (moment - self->lastProgress < std::chrono::milliseconds(100))
            return 0;
        self->downloadTotal = dlTotal;
        self->downloadNow = dlNow;
        self->uploadTotal = ulTotal;
        self->uploadNow = ulNow;
        self->lastProgress = moment;
        reported[0] = dlTotal;
        reported[1] = dlNow;
        reported[2] = ulTotal;
        reported[3] = ulNow;
    }
    if (self->report(HTTPProgress, reported[0], reported[1], reported[2], reported[3]) != HTTPStop)
        return 0;
    // A stop here is a cancellation: the end is reported as aborted.
    std::lock_guard<std::mutex> lock(self->mutex);
    self->cancelled = true;
    return 1;
}

int HTTPRequest::openSocketCallback(void* object, int, void* address)
{
    auto* self = static_cast<HTTPRequest*>(object);
    auto* socketAddress = static_cast<curl_sockaddr*>(address);
    std::lock_guard<std::mutex> lock(self->mutex);
    const int descriptor = ::socket(socketAddress->family, socketAddress->socktype, socketAddress->protocol);
    if (descriptor < 0)
        return CURL_SOCKET_BAD;
    self->socket = descriptor;
    return descriptor;
}

std::shared_ptr<HTTPRequest> makeRequest(const RequestTemplate& requestTemplate)
{
    auto request = std::make_shared<HTTPRequest>();
    for (const auto& [option, value] : requestTemplate.options)
        request->setOption(option, value);
    if (!requestTemplate.headers.empty())
        request->setHeaders(requestTemplate.headers);
    if (!requestTemplate.queryParameters.empty())
        WebApi::applyHeaders(request, requestTemplate.queryParameters);
    return request;
}

std::string urlEscape(const std::string& text)
{
    CURLHandle handle;
    char* escaped = curl_easy_escape(static_cast<CURL*>(handle.get()), text.data(), int(text.size()));
    if (!escaped)
        return std::string();
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

std::string base64Decode(const std::string& text)
{
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    std::uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            break;
        group = (group << 6) | std::uint32_t(v);
        if (++count == 4) {
            out += char((group >> 16) & 0xff);
            out += char((group >> 8) & 0xff);
            out += char(group & 0xff);
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out += char((group >> 4) & 0xff);
    } else if (count == 3) {
        out += char((group >> 10) & 0xff);
        out += char((group >> 2) & 0xff);
    }
    return out;
}

WebApi::WebApi() : m_requestTemplate(std::make_unique<RequestTemplate>()) {}

WebApi::~WebApi() = default;

void WebApi::applyHeaders(const std::shared_ptr<HTTPRequest>& request,
                          const std::map<std::string, std::string>& parameters)
{
    request->setQueryParameters(parameters);
}

std::shared_ptr<HTTPRequest> WebApi::newRequest()
{
    auto request = makeRequest(*m_requestTemplate);
    std::lock_guard<std::mutex> lock(currentMutex);
    currentRequest = request;
    return request;
}

bool WebApi::httpGet(const std::shared_ptr<HTTPRequest>& request, const std::string& address)
{
    request->prepare(false, address, "GET");
    return request->perform();
}

bool WebApi::httpPost(const std::shared_ptr<HTTPRequest>& request, const std::string& address)
{
    request->prepare(true, address, "POST");
    return request->perform();
}

void WebApi::cancelRequest()
{
    std::shared_ptr<HTTPRequest> request;
    {
        std::lock_guard<std::mutex> lock(currentMutex);
        request = currentRequest;
    }
    if (request)
        request->cancel();
}

} // namespace Streaming
