#pragma once

#include "streaming/beatport/BeatportSdk.h"
#include "streaming/providers/IStreamingProvider.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class StreamingEvent;
struct StreamingLoginEvent;
struct StreamingLogoutEvent;
struct StreamingSearchEvent;
struct StreamingGetTrackEvent;
struct StreamingGetTracksEvent;
struct StreamingGetPlaylistsEvent;
struct StreamingGetCategoriesEvent;
struct StreamingDeckLoadedStatusEvent;
struct StreamingTrackPositionEvent;

namespace beatport {

class BeatportAPI;

// A track's stream answer: the track (when the event has none yet), its address and format, or
// the event's error.
void readTrackInfoAnswer(const std::string& body, StreamingGetTrackEvent& event);

// The search over all categories: four child searches on a thread of its own.
class BeatportBulkSearch
{
public:
    BeatportBulkSearch(BeatportAPI& client, std::shared_ptr<StreamingSearchEvent> event);
    // Cancels and waits for the search that runs.
    ~BeatportBulkSearch();

private:
    void run();
    bool isCancelled();

    BeatportAPI& client;
    std::shared_ptr<StreamingSearchEvent> event;
    std::mutex mutex;
    bool cancelled = false;
    std::thread thread;
};

struct QualityChoice
{
    std::string value;
    std::string label;
};

// The service's address and credentials; empty unless set.
struct BeatportSettings
{
    std::string apiBase;
    std::string clientId;
    std::string clientSecret;
    std::string trackInfoPath;
    static BeatportSettings fromSettings();
};

class BeatportAPI : public IStreamingProvider
{
public:
    using Callback = std::function<void(const std::shared_ptr<StreamingEvent>&)>;

    BeatportAPI(Callback completionCallback, std::string dataFolder, std::string clientVersion,
                BeatportSettings settings = BeatportSettings::fromSettings(),
                SessionFactory sessionFactory = createSession);
    ~BeatportAPI() override;

    bool hideLoginDialogOnFailure() override { return false; }
    void processEvent(const std::shared_ptr<StreamingEvent>& event) override;
    std::int32_t estimatedStreamSize(const Streaming::Track& track) override;
    std::string getConfigurationOptions() override;
    std::string healthCheckUrl() override;
    std::vector<Streaming::Category> rootCategories() override;
    std::vector<std::pair<std::int32_t, std::string>> searchCategories() override;

    // Hands a dispatch notice for `event` back, so the provider counts it as in flight.
    void announceEvent(const std::shared_ptr<StreamingEvent>& event);
    void search(const std::shared_ptr<StreamingSearchEvent>& event);

    // How long a track look-up may wait for the session before it counts as unreachable.
    std::chrono::milliseconds getTrackBackstop = SdkBackstop;

private:
    void statusCallback(std::int32_t status);
    void setUpSession();
    void login(const std::shared_ptr<StreamingLoginEvent>& event);
    void logout(const std::shared_ptr<StreamingLogoutEvent>& event);
    void getTrack(const std::shared_ptr<StreamingGetTrackEvent>& event);
    void getTracks(const std::shared_ptr<StreamingGetTracksEvent>& event);
    void getPlaylists(const std::shared_ptr<StreamingGetPlaylistsEvent>& event);
    void getCategories(const std::shared_ptr<StreamingGetCategoriesEvent>& event);
    void deckStatus(const std::shared_ptr<StreamingDeckLoadedStatusEvent>& event);
    void trackPosition(const std::shared_ptr<StreamingTrackPositionEvent>& event);
    void assetOpened(AssetHandle asset, const std::shared_ptr<DeckAssetOwner>& owner);
    void complete(const std::shared_ptr<StreamingEvent>& event);

    struct DeckAsset
    {
        AssetHandle asset = 0;
        std::shared_ptr<DeckAssetOwner> owner;
    };

    std::mutex qualityMutex;
    std::string selectedQuality;
    std::mutex deckMutex;
    Callback completionCallback;
    BeatportSettings settings;
    SessionFactory sessionFactory;
    std::unique_ptr<SdkSession> session;
    std::string dataFolder;
    std::string clientVersion;
    std::shared_ptr<BeatportBulkSearch> bulkSearch;
    // The status callback runs on the session's threads and takes these.
    std::mutex pendingMutex;
    std::shared_ptr<StreamingLoginEvent> pendingLogin;
    std::shared_ptr<StreamingLogoutEvent> pendingLogout;
    std::vector<DeckAsset> deckAssets;
    std::vector<std::uint32_t> deckPositions;
    std::vector<QualityChoice> qualityChoices;
};

} // namespace beatport
