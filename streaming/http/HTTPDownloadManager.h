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
    // The size the asker expects, for the transfer's time limit until the answer announces its own.
    std::uint64_t expectedBytes = 0;
    // Why the last transfer failed, as the request said it.
    std::string error;
};

// Fetches track files to disk, one transfer per destination, and tells every deck that asked.
// Each transfer writes a partial file of its own ("<path>.<n>.part"), which becomes <path> only
// when it completed: a file at <path> is always whole, and a transfer that was cancelled or
// refused leaves the file of a later one alone.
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
                                                   bool play = false, bool simulateBadNetwork = false,
                                                   std::uint64_t expectedBytes = 0);
    void retryDownload(const std::shared_ptr<HTTPDownloadJob>& job, bool simulateBadNetwork);
    void cancelDownloads(std::int32_t deck);
    void cancelAll();
    bool isDeckBusy(std::int32_t deck, const std::string& path) const;
    bool isTransferring(const std::string& path) const;
    // Whether a job of the deck waits for the transfer to the path.
    bool hasJobFor(const std::string& path, std::int32_t deck) const;
    // The simulation's wait before it fails, for every transfer made from now on.
    void setBadNetworkDelay(std::chrono::milliseconds delay) { badNetworkDelay = delay; }
    // A transfer fails once it has run `grace` and then as long as its size takes at the floor,
    // for every transfer made from now on.
    void setTimeLimit(std::chrono::milliseconds grace, std::uint64_t floorBytesPerSecond)
    {
        limitGrace = grace;
        limitFloor = floorBytesPerSecond;
    }
    // What a download may take: 10 s, and then its size at 16 kB/s, well below the pace at which
    // a track comes as fast as it plays (40 kB/s at 320 kb/s).
    static constexpr std::chrono::milliseconds DownloadGrace{10000};
    static constexpr std::uint64_t DownloadFloorBytesPerSecond = 16 * 1024;

private:
    HTTPCallbackResponse onRequestEvent(const std::shared_ptr<Streaming::HTTPRequest>& request,
                                        const std::string& path, HTTPStatus stage,
                                        std::uint64_t downloadTotal, std::uint64_t downloaded);
    void createTransferLocked(const std::string& path, const std::string& url, bool simulateBadNetwork,
                              std::uint64_t expectedBytes);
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
    std::chrono::milliseconds limitGrace = DownloadGrace;
    std::uint64_t limitFloor = DownloadFloorBytesPerSecond;
};
