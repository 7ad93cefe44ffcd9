#pragma once

#include "streaming/api/CatalogueRecords.h"
#include "streaming/soundcloud/SoundCloudRecords.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace SoundCloud {
class SoundCloudWebApi;
}

enum SoundCloudCommand : std::int32_t
{
    SoundCloudPair = 1,
    SoundCloudTrackUrl = 2,
    SoundCloudBeacon = 3,
    SoundCloudUserInfo = 4,
    SoundCloudBeaconPing = 5,
    SoundCloudTrackInfo = 6,
    SoundCloudRecentlyPlayed = 7,
    SoundCloudSetToken = 8,
};

// Runs every blocking call of the second service but its catalogue: the pairing, the user
// check, track look-ups, stream addresses, fresh beacons, beacon pings and the played
// report. Commands run one at a time in order; a failed one goes back to the end of the
// queue, at most four tries in all.
class SoundCloudThread : public QThread
{
    Q_OBJECT
public:
    struct UrlTrack
    {
        Streaming::Track track;
        int tag = 0;
        int deck = -1;
        bool play = false;
        std::string url;
        std::string suffix;
    };
    struct BeaconRequest
    {
        std::string trackId;
        int deck = 0;
    };
    struct TrackInfoRequest
    {
        std::string trackId;
        int deck = 0;
        bool play = false;
    };
    // What the pairing asks of the machine: the time, a pause, and the hardware addresses of
    // the valid network interfaces in the order the system lists them.
    struct Platform
    {
        std::function<std::chrono::steady_clock::time_point()> now;
        std::function<void(std::chrono::milliseconds)> sleep;
        std::function<std::vector<std::string>()> hardwareAddresses;
        static Platform system();
    };

    explicit SoundCloudThread(std::string deviceModel, Platform platform = Platform::system());
    ~SoundCloudThread() override;

    void requestTrackUrl(const Streaming::Track& track, int tag, int deck, bool play, int attempt);
    void requestTrackInfo(const std::string& trackId, int deck, bool play, int attempt);
    void requestBeacon(const std::string& trackId, int deck, int attempt);
    void queueBeaconPing(const std::string& url);
    void requestRecentlyPlayed(const std::string& trackId);
    void requestUserInfo();
    // A pairing still running is cancelled first, so the new one starts after it ends.
    void requestPairing();
    void cancelPairing();
    bool pairingActive() const { return m_pairingActive; }
    void setAnonymousId(const std::string& id);
    // Builds the client of this token (it loads the user's tier) and puts it in place. From any
    // thread but the worker's the worker does it, before the commands queued after this call.
    void setAccessToken(const std::string& token);
    void setHighQuality(bool on) { m_highQuality = on; }
    bool highQuality() const { return m_highQuality; }
    // Ends the loop after the command in progress; queued ones are dropped.
    void shutdown();

    // The id of the device: the first address that is neither empty nor all zeros, else the
    // last one as it is.
    static std::string deviceId(const std::vector<std::string>& addresses);

signals:
    void pairingCode(QString code);
    void pairingToken(QString providerName, QString token);
    void pairingError(QString errorMessage);
    void pairingCountdown(int timeLeft);
    void userIsGo(bool isGo);
    void trackUrl(SoundCloudThread::UrlTrack urlTrack);
    void trackUrlFailed(SoundCloudThread::UrlTrack urlTrack);
    void trackBeacon(SoundCloud::Beacon beacon, QString trackID, int deck);
    void streamingTrack(Streaming::Track track, int deck, bool play);

protected:
    void run() override;

private:
    void push(std::int32_t command, std::int32_t attempt, const std::function<void()>& data);
    std::shared_ptr<SoundCloud::SoundCloudWebApi> api();
    void pairDevice();
    void processTrackUrl();
    void processBeacon();
    void processTrackInfo();
    void processUserInfo();
    void processBeaconPing();
    void processRecentlyPlayed();
    void processSetToken();
    void installClient(const std::string& token, const std::string& anonymous);

    bool running = true;
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::pair<std::int32_t, std::int32_t>> commandQueue;
    std::deque<UrlTrack> urlTracks;
    std::deque<BeaconRequest> beaconRequests;
    std::deque<std::string> beaconPings;
    std::deque<TrackInfoRequest> trackInfoRequests;
    std::deque<std::string> recentlyPlayed;
    // Token and anonymous id of each login, for its command.
    std::deque<std::pair<std::string, std::string>> tokens;
    std::shared_ptr<SoundCloud::SoundCloudWebApi> webApi;
    std::string anonymousId;
    const std::string deviceModel;
    const Platform platform;
    std::atomic<std::int32_t> currentAttempt{0};
    std::atomic<bool> cancelPairingRequested{false};
    std::atomic<bool> m_pairingActive{false};
    std::atomic<bool> m_highQuality{true};
};

Q_DECLARE_METATYPE(SoundCloudThread::UrlTrack)
