#pragma once

#include "streaming/api/CatalogueRecords.h"
#include "streaming/providers/IStreamingProvider.h"
#include "streaming/providers/StreamingEvent.h"
#include "streaming/providers/StreamingProvider.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class StreamingPairingController;

// The base of the providers that talk to their service through a service client: a worker
// hands queued events to the client, a watchdog times out the silent ones and re-posts due
// retries, and the completion handler turns finished events into the provider's signals.
class StreamingProviderNext : public StreamingProvider
{
    Q_OBJECT

public:
    // Time as the worker, the watchdog and the pairing poller see it; tests drive their own.
    struct Clock
    {
        std::function<std::chrono::steady_clock::time_point()> now = [] {
            return std::chrono::steady_clock::now();
        };
        // The watchdog's pass interval.
        std::chrono::milliseconds watchdogPeriod{1000};
        // Seconds since the epoch.
        std::function<std::int64_t()> wallSeconds;
        // One second of the pairing poller; returns early when `stop` is set.
        std::function<void(const std::atomic<bool>& stop)> sleepSecond;
    };

    StreamingProviderNext(const QString& providerName, QObject* parent, StateMap* stateMap);
    ~StreamingProviderNext() override;

    // Before `start`.
    void setClock(Clock clock);
    // The network fault simulation switch (the preference by default), and the die it rolls
    // (1 to 6).
    void setSimBadNetworkReader(std::function<bool()> reader);
    void setBadNetworkRoll(std::function<int()> roll);

    virtual void start();
    void startService() override { start(); }
    void postEvent(const StreamingEventPtr& event);
    void handleEvent(const StreamingEventPtr& event);
    virtual bool handleFailedEvent(const StreamingEventPtr& event);
    // Emits the category, track-list and search indicators from the events in flight and queued;
    // the last two on every call, also when idle.
    void updateLoadingStatus();

    bool usesPairing() override { return true; }
    // Starts a fresh pairing poller; one already polling is stopped after the swap.
    void initiatePairing() override;
    // Destroys the running pairing poller, if any.
    void stopPairing();
    bool isPairing();

    void setSilentLogin(bool silent) { silentLogin = silent; }
    bool isSilentLogin() const { return silentLogin; }
    QString authorisation() const;

    // Asked of the service client on the caller's thread; empty while there is none.
    QString getConfigurationOptions() override;
    std::vector<Streaming::Category> getRootCategories() override;

    // Downloads the track of a finished GetTrack request for its deck.
    virtual void startEventDownload(const std::string& location, std::int32_t deck, std::int32_t extra,
                                    const Streaming::Track& track, bool play,
                                    const std::string& streamFormat);

protected:
    virtual void createServiceClient(std::function<void(const StreamingEventPtr&)> callback) = 0;
    // The client as it stands: a caller keeps it alive while it uses it, even if another
    // thread replaces it meanwhile.
    std::shared_ptr<IStreamingProvider> serviceClient() const;
    // The previous client dies after the swap, outside the lock, once its last user is done.
    void replaceServiceClient(std::shared_ptr<IStreamingProvider> client);
    // Stops the poller and both threads; a concrete provider calls it first in its destructor,
    // so that no handler runs into a half-destroyed object.
    void stopWorkers();
    // Cancels every other track-list request whose container differs from `current`'s.
    void cancelOtherTrackLists(const StreamingEventPtr& current);
    // A new search makes every earlier one pointless, whatever its text: each one in flight or
    // queued is cancelled and completed with its chain, and the queued ones leave the queue.
    void cancelSupersededSearches();

    std::map<std::string, std::string> optionValues;
    std::atomic<bool> stopping{false};
    std::atomic<bool> loggingOut{false};
    std::atomic<bool> silentLogin{false};
    bool searchPending = false;
    void setAuthorisation(const QString& text);

private:
    friend class StreamingPairingController;

    void workerLoop();
    void watchdogLoop();
    void trackResult(const std::shared_ptr<StreamingGetTrackEvent>& event);
    void searchResult(const std::shared_ptr<StreamingSearchEvent>& event);
    void pairingCodeAnswered(const StreamingGetPairingCodeEvent& event);
    void pairingChecked(const StreamingCheckPairingCodeEvent& event);
    void pairingFailed(const StreamingEventPtr& event);
    // Destroys a controller outside the pairing lock's callers' threads.
    static void destroyController(StreamingPairingController* controller);

    mutable std::mutex serviceMutex;
    std::shared_ptr<IStreamingProvider> m_serviceClient;
    Clock clock;
    std::function<bool()> simBadNetwork;
    std::function<int()> badNetworkRoll;
    std::thread workerThread;
    std::thread watchdogThread;
    std::mutex queueMutex;
    std::mutex pairingMutex;
    std::deque<StreamingEventPtr> queue;
    std::condition_variable queueCondition;
    std::mutex inFlightMutex;
    std::mutex retryMutex;
    std::vector<StreamingEventPtr> inFlight;
    std::vector<std::pair<std::chrono::steady_clock::time_point, StreamingEventPtr>> retrySchedule;
    std::condition_variable watchdogCondition;
    // The account's authorisation data (JSON text).
    mutable std::mutex authMutex;
    QString authString;
    StreamingPairingController* pairingController = nullptr;
    bool workersStopped = false;
    std::atomic<int> activeHandlers{0};
};
