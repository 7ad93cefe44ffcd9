#include "streaming/http/HTTPDownloadManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Numbered across the process: no two transfers ever share a partial file.
std::string newPartialPath(const std::string& path)
{
    static std::atomic<std::uint64_t> transfers{0};
    return path + "." + std::to_string(++transfers) + ".part";
}

} // namespace

HTTPDownloadManager::HTTPDownloadManager() = default;

HTTPDownloadManager::~HTTPDownloadManager()
{
    setCallback(nullptr);
    cancelAll();
    std::vector<std::shared_ptr<Streaming::HTTPRequest>> pending;
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        pending.swap(finishedRequests);
        for (auto& [path, request] : requests)
            pending.push_back(request);
        requests.clear();
    }
    // The requests' destructors wait for their runs, which may still call back into us.
    for (auto& request : pending)
        request->cancel();
    // A run may be inside our handler right now; it must be out before we go.
    for (auto& request : pending)
        while (!request->isDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pending.clear();
}

void HTTPDownloadManager::setCallback(Callback handler)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    callback = std::move(handler);
}

void HTTPDownloadManager::tell(const std::vector<std::shared_ptr<HTTPDownloadJob>>& told, HTTPStatus stage,
                               std::uint64_t total, std::uint64_t downloaded, bool* wanted)
{
    Callback handler;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        handler = callback;
    }
    for (const auto& job : told) {
        const bool keep = handler ? handler(job, stage, total, downloaded) : false;
        if (wanted && keep)
            *wanted = true;
    }
}

void HTTPDownloadManager::createTransferLocked(const std::string& path, const std::string& url,
                                               bool simulateBadNetwork, std::uint64_t expectedBytes)
{
    auto request = std::make_shared<Streaming::HTTPRequest>();
    requests[path] = request;
    request->setSimulateBadNetwork(simulateBadNetwork);
    request->setBadNetworkDelay(badNetworkDelay);
    request->setPaceFloor(limitGrace, limitFloor, expectedBytes);
    request->setOutputPath(newPartialPath(path));
    request->startGet(url,
                      [this, path](const std::shared_ptr<Streaming::HTTPRequest>& r, HTTPStatus stage,
                                   std::uint64_t total, std::uint64_t now, std::uint64_t,
                                   std::uint64_t) { return onRequestEvent(r, path, stage, total, now); });
}

std::shared_ptr<HTTPDownloadJob> HTTPDownloadManager::startDownload(
    const std::string& id, const Streaming::Track& track, const std::string& path, std::int32_t deck,
    const std::string& url, std::int32_t tag, bool play, bool simulateBadNetwork, std::uint64_t expectedBytes)
{
    std::vector<std::shared_ptr<Streaming::HTTPRequest>> released;
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        auto finished = std::stable_partition(finishedRequests.begin(), finishedRequests.end(),
                                              [](const auto& request) { return !request->isDone(); });
        released.assign(finished, finishedRequests.end());
        finishedRequests.erase(finished, finishedRequests.end());
    }
    released.clear();

    auto job = std::make_shared<HTTPDownloadJob>();
    job->id = id;
    job->track = track;
    job->path = path;
    job->deck = deck;
    job->url = url;
    job->attempts = 1;
    job->tag = tag;
    job->play = play;
    job->expectedBytes = expectedBytes;

    std::lock_guard<std::mutex> jobsLock(jobsMutex);
    jobsByPath[path].push_back(id);
    jobs[id] = job;
    std::lock_guard<std::mutex> requestsLock(requestsMutex);
    if (requests.find(path) == requests.end())
        createTransferLocked(path, url, simulateBadNetwork, expectedBytes);
    return job;
}

void HTTPDownloadManager::retryDownload(const std::shared_ptr<HTTPDownloadJob>& job, bool simulateBadNetwork)
{
    std::lock_guard<std::mutex> jobsLock(jobsMutex);
    if (jobs.find(job->id) != jobs.end())
        return;
    jobs[job->id] = job;
    jobsByPath[job->path].push_back(job->id);
    ++job->attempts;
    std::lock_guard<std::mutex> requestsLock(requestsMutex);
    if (requests.find(job->path) == requests.end())
        createTransferLocked(job->path, job->url, simulateBadNetwork, job->expectedBytes);
}

HTTPCallbackResponse
HTTPDownloadManager::onRequestEvent(const std::shared_ptr<Streaming::HTTPRequest>& request,
                                    const std::string& path, HTTPStatus stage, std::uint64_t downloadTotal,
                                    std::uint64_t downloaded)
{
    const bool terminal = stage == HTTPFailed || stage == HTTPAborted || stage == HTTPCompleted;

    std::vector<std::shared_ptr<HTTPDownloadJob>> told;
    bool current = false;
    {
        std::lock_guard<std::mutex> jobsLock(jobsMutex);
        auto waiting = jobsByPath.find(path);
        {
            std::lock_guard<std::mutex> requestsLock(requestsMutex);
            auto found = requests.find(path);
            current = found != requests.end() && found->second == request;
        }
        if (current && waiting != jobsByPath.end()) {
            for (const std::string& id : waiting->second) {
                auto job = jobs.find(id);
                if (job != jobs.end())
                    told.push_back(job->second);
            }
        }
        if (terminal && current) {
            if (waiting != jobsByPath.end()) {
                for (const std::string& id : waiting->second)
                    jobs.erase(id);
                jobsByPath.erase(waiting);
            }
            std::lock_guard<std::mutex> requestsLock(requestsMutex);
            requests.erase(path);
            finishedRequests.push_back(request);
        }
        // A transfer's end decides about its own partial file only; the track's name goes to
        // the one transfer that still stood for it.
        if (terminal) {
            const std::string partial = request->outputPath();
            if (stage == HTTPCompleted && current)
                std::rename(partial.c_str(), path.c_str());
            else
                std::remove(partial.c_str());
        }
    }
    if (told.empty())
        return HTTPStop;
    if (stage == HTTPFailed) {
        const std::string error = request->errorText();
        for (const auto& job : told)
            job->error = error;
    }
    bool wanted = false;
    tell(told, stage, downloadTotal, downloaded, &wanted);
    return wanted ? HTTPContinue : HTTPStop;
}

void HTTPDownloadManager::cancelDownloads(std::int32_t deck)
{
    // The provider's handler asks isDeckBusy, which locks jobsMutex: it is told after unlocking.
    std::vector<std::shared_ptr<HTTPDownloadJob>> told;
    {
        std::lock_guard<std::mutex> jobsLock(jobsMutex);
        std::vector<std::string> ids;
        for (const auto& [id, job] : jobs)
            if (job->deck == deck)
                ids.push_back(id);
        for (const std::string& id : ids) {
            auto found = jobs.find(id);
            if (found == jobs.end())
                continue;
            std::shared_ptr<HTTPDownloadJob> job = found->second;
            told.push_back(job);
            auto waiting = jobsByPath.find(job->path);
            if (waiting != jobsByPath.end()) {
                auto& list = waiting->second;
                list.erase(std::remove(list.begin(), list.end(), id), list.end());
                if (list.empty()) {
                    jobsByPath.erase(waiting);
                    std::lock_guard<std::mutex> requestsLock(requestsMutex);
                    auto transfer = requests.find(job->path);
                    if (transfer != requests.end()) {
                        // Its end still reaches us, so that the partial file goes.
                        transfer->second->abort();
                        finishedRequests.push_back(transfer->second);
                        requests.erase(transfer);
                    }
                }
            }
            jobs.erase(found);
        }
    }
    tell(told, HTTPAborted, 0, 0, nullptr);
}

void HTTPDownloadManager::cancelAll()
{
    // Every waiting job hears stage 6: the provider's clean-up relies on it.
    std::vector<std::shared_ptr<HTTPDownloadJob>> told;
    {
        std::lock_guard<std::mutex> jobsLock(jobsMutex);
        for (const auto& [path, ids] : jobsByPath)
            for (const std::string& id : ids) {
                auto job = jobs.find(id);
                if (job != jobs.end())
                    told.push_back(job->second);
            }
        jobs.clear();
        jobsByPath.clear();
        std::lock_guard<std::mutex> requestsLock(requestsMutex);
        for (auto& [path, request] : requests) {
            request->abort();
            finishedRequests.push_back(request);
        }
        requests.clear();
    }
    tell(told, HTTPAborted, 0, 0, nullptr);
}

bool HTTPDownloadManager::isDeckBusy(std::int32_t deck, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(jobsMutex);
    for (const auto& [id, job] : jobs)
        if (job->deck == deck && job->path != path)
            return true;
    return false;
}

bool HTTPDownloadManager::isTransferring(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(requestsMutex);
    return requests.find(path) != requests.end();
}

bool HTTPDownloadManager::hasJobFor(const std::string& path, std::int32_t deck) const
{
    std::lock_guard<std::mutex> lock(jobsMutex);
    const auto waiting = jobsByPath.find(path);
    if (waiting == jobsByPath.end())
        return false;
    for (const std::string& id : waiting->second) {
        const auto job = jobs.find(id);
        if (job != jobs.end() && job->second->deck == deck)
            return true;
    }
    return false;
}
