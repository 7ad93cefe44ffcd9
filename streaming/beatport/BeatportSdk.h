#pragma once

#include "streaming/beatport/BeatportRequest.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace beatport {

class BeatportAPI;

// The shared waiting record of one track look-up; the SDK fills it and notifies one waiter.
struct BeatportGetTrackInfoRequest
{
    std::mutex mutex;
    std::condition_variable condition;
    std::string identifier;
    std::string body;
    bool done = false;
    std::int32_t resultKind = 0;
};

// Result kinds of a track look-up.
enum TrackInfoResult : std::int32_t
{
    TrackInfoSuccess = 1,
    TrackInfoNotLoggedIn = 2,
    TrackInfoLoggingIn = 3,
    TrackInfoConnectionFailed = 4,
    TrackInfoOutOfMemory = 5,
    TrackInfoTooManyOpen = 6,
    TrackInfoDiskError = 9,
    TrackInfoUnknownTrack = 10,
    TrackInfoOtherStatus = 11,
    TrackInfoPlayingElsewhere = 13,
};

// Status reports of a session.
enum SessionStatus : std::int32_t
{
    SessionLoggedIn = 0,
    SessionLoginRequired = 1,
    SessionLoginFailed = 2,
    SessionLoggedOut = 4,
};

using AssetHandle = std::uint64_t;

// Who asked for a deck's asset, so that the open completion lands in the right entry.
struct DeckAssetOwner
{
    std::int32_t deck = 0;
    BeatportAPI* client = nullptr;
    bool marked = false;
};

struct SessionConfig
{
    // The API base; it ends in "/v4".
    std::string apiBase;
    std::string clientId;
    std::string clientSecret;
    std::string redirect;
    std::string dataFolder;
    std::function<void(std::int32_t status, const std::string& message)> statusCallback;
    std::map<std::string, std::string> options;
    // "{id}" stands for the track's identifier.
    std::string trackInfoPath = "/catalog/tracks/{id}/stream/";
};

// The service's session as the client uses it: login state, requests, track assets, plays.
class SdkSession : public ISdkSession
{
public:
    using AssetOpened = std::function<void(AssetHandle asset, const std::shared_ptr<DeckAssetOwner>& owner)>;

    // Reports SessionLoggedIn or SessionLoginFailed later, from the session's own thread.
    virtual void login(const std::string& username, const std::string& password) = 0;
    // The same, with the refresh token of an earlier login in place of the password.
    virtual void loginWithRefreshToken(const std::string& refreshToken) { (void)refreshToken; }
    // What a later start logs in with instead of a stored password; empty when none.
    virtual std::string currentRefreshToken() const { return {}; }
    // Forgets the user and its tokens and reports SessionLoggedOut before it returns.
    virtual void logout() = 0;
    // Fills the record's kind and body, sets `done` and notifies.
    virtual void getTrackInfo(std::int64_t trackId,
                              const std::shared_ptr<BeatportGetTrackInfoRequest>& request) = 0;
    virtual void openDeckAsset(std::int32_t deck, std::int64_t trackId,
                               const std::shared_ptr<DeckAssetOwner>& owner, AssetOpened opened) = 0;
    virtual void closeAsset(AssetHandle asset) = 0;
    virtual void reportPlayPosition(AssetHandle asset, std::uint32_t positionMs) = 0;

    bool isStopping() const { return stopping.load(); }
    void setStopping() { stopping = true; }

private:
    std::atomic<bool> stopping{false};
};

using SessionFactory = std::function<std::unique_ptr<SdkSession>(const SessionConfig&)>;

// Our stand-in for the vendor's SDK, over the HTTP layer: a password grant, bearer-token
// requests and a track look-up, run on one thread of its own. Assets and play reports are
// kept in memory.
class BeatportSdk : public SdkSession
{
public:
    explicit BeatportSdk(SessionConfig config);
    ~BeatportSdk() override;

    std::int32_t sendRequest(const SdkRequest& request, Completion completion) override;
    void login(const std::string& username, const std::string& password) override;
    void loginWithRefreshToken(const std::string& refreshToken) override;
    std::string currentRefreshToken() const override;
    void logout() override;
    void getTrackInfo(std::int64_t trackId,
                      const std::shared_ptr<BeatportGetTrackInfoRequest>& request) override;
    void openDeckAsset(std::int32_t deck, std::int64_t trackId, const std::shared_ptr<DeckAssetOwner>& owner,
                       AssetOpened opened) override;
    void closeAsset(AssetHandle asset) override;
    void reportPlayPosition(AssetHandle asset, std::uint32_t positionMs) override;

    bool loggedIn() const;
    std::vector<AssetHandle> openAssets() const;
    std::vector<std::uint32_t> reportedPositions(AssetHandle asset) const;

    // A token answer larger than this is refused.
    static constexpr std::size_t MaxLoginAnswerBytes = 64 * 1024;

private:
    void post(std::function<void()> task);
    void run();
    // Runs one request with the user's token; returns 200 on success, else the HTTP status,
    // 0 when the server could not be reached.
    std::int32_t exchange(const SdkRequest& request, std::string& body, const char* contentType);
    // One token request of a login; reports its end through the status callback.
    void requestTokens(std::vector<std::pair<std::string, std::string>> fields);

    SessionConfig config;
    mutable std::mutex stateMutex;
    std::string accessToken;
    std::string refreshToken;
    AssetHandle nextAsset = 1;
    std::map<AssetHandle, std::vector<std::uint32_t>> assets;
    std::int32_t nextHandle = 1;

    std::mutex taskMutex;
    std::condition_variable taskCondition;
    std::deque<std::function<void()>> tasks;
    bool quit = false;
    std::thread thread;
};

std::unique_ptr<SdkSession> createSession(const SessionConfig& config);

// The tokens of a login's answer: true with a non-empty access token (the refresh token may
// be missing).
bool readTokenAnswer(const std::string& answer, std::string& accessToken, std::string& refreshToken);

} // namespace beatport
