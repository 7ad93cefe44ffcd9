#pragma once

#include "streaming/api/CatalogueRecords.h"
#include "streaming/http/HTTPRequest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One asker's download: jobs with the same path share one transfer.
struct HTTPDownloadJob
{
    std::string id;
    Streaming::Track track;
    std::string path;
    // Negative for a download that belongs to no deck.
    std::int32_t deck = -1;
    std::string url;
    std::int32_t attempts = 0;
    // The provider's own, carried unchanged.
    std::int32_t tag = 0;
    bool play = false;
};

// Fetches track files to disk, one transfer per destination, and tells every deck that asked.
// A transfer writes "<path>.part", which becomes <path> only when it completed: a file at
// <path> is always whole.
class HTTPDownloadManager
{
public:
    using Callback = std::function<bool(const std::shared_ptr<HTTPDownloadJob>&, HTTPStatus,
                                        std::uint64_t expected, std::uint64_t downloaded)>;

    HTTPDownloadManager();
    ~HTTPDownloadManager();

    void setCallback(Callback handler);
    std::shared_ptr<HTTPDownloadJob> startDownload(const std::string& id, const Streaming::Track& track,
                                                   const std::string& path, std::int32_t deck,
                                                   const std::string& url, std::int32_t tag = 0,
                                                   bool play = false, bool simulateBadNetwork = false);
    void retryDownload(const std::shared_ptr<HTTPDownloadJob>& job, bool simulateBadNetwork);
    void cancelDownloads(std::int32_t deck);
    void cancelAll();
    bool isDeckBusy(std::int32_t deck, const std::string& path) const;
    bool isTransferring(const std::string& path) const;
    // Whether a job of the deck waits for the transfer to the path.
    bool hasJobFor(const std::string& path, std::int32_t deck) const;
    // The simulation's wait before it fails, for every transfer made from now on.
    void setBadNetworkDelay(std::chrono::milliseconds delay) { badNetworkDelay = delay; }

    static std::string partialPath(const std::string& path) { return path + ".part"; }

private:
    HTTPCallbackResponse onRequestEvent(const std::shared_ptr<Streaming::HTTPRequest>& request,
                                        HTTPStatus stage, std::uint64_t downloadTotal,
                                        std::uint64_t downloaded);
    void createTransferLocked(const std::string& path, const std::string& url, bool simulateBadNetwork);
    void tell(const std::vector<std::shared_ptr<HTTPDownloadJob>>& jobs, HTTPStatus stage,
              std::uint64_t total, std::uint64_t downloaded, bool* wanted);

    std::mutex callbackMutex;
    Callback callback;
    mutable std::mutex jobsMutex;
    mutable std::mutex requestsMutex;
    std::map<std::string, std::shared_ptr<HTTPDownloadJob>> jobs;
    std::map<std::string, std::shared_ptr<Streaming::HTTPRequest>> requests;
    std::map<std::string, std::vector<std::string>> jobsByPath;
    std::vector<std::shared_ptr<Streaming::HTTPRequest>> finishedRequests;
    std::chrono::milliseconds badNetworkDelay{10000};
};
