#pragma once

#include "streaming/http/HTTPRequest.h"
#include "streaming/tidal/TidalCommands.h"
#include "streaming/tidal/TidalRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tidal {

struct TidalError
{
    std::int32_t status = 0;
    std::int32_t subStatus = 0;
    std::string message;
    bool forcedLogout = false;
};

// The service's addresses and this client's credentials: settings, never built in.
struct TidalSettings
{
    std::string apiBase;
    std::string authBase;
    std::string clientId;
    std::string clientUniqueKey;
    std::string clientSecret;
    std::string imageBase;

    static TidalSettings fromSettings();
};

using ResponseCallback = std::function<void(TidalResponse*)>;

// The Tidal web API client: session, tokens and the request template every request starts
// from. The session worker runs its operations one at a time; a pairing runs on a thread of
// its own, so the texts they share sit under one mutex and the flags are atomic.
class TidalAPI : public Streaming::WebApi
{
public:
    explicit TidalAPI(ResponseCallback callback, TidalSettings settings = TidalSettings::fromSettings());
    ~TidalAPI() override;

    // Calls the callback with the response, then deletes it; ownership passes in.
    void postResponse(TidalResponse* response);
    TidalError checkError(const nlohmann::json& answer);

    void setSoundQuality(const std::string& quality);
    // The first user-name login of a run is refused (the service wants a pairing); a test
    // chooses where its run stands.
    static void setPasswordLoginRefused(bool refused);
    std::string soundQuality() const;

    // The request operations, one per command code; each reports through postResponse.
    virtual void login(const TidalLoginCommand& command);
    virtual void logout();
    virtual void containerContent(const TidalGetContainerContentCommand& command);
    virtual void playlistTracks(const TidalGetPlaylistTracksCommand& command);
    virtual void play(const TidalPlayCommand& command);
    virtual void search(const TidalSearchCommand& command);
    virtual void albumTracks(const TidalGetAlbumTracksCommand& command);
    virtual void artistTracks(const TidalGetArtistTracksCommand& command);
    virtual void startPairing();
    virtual void cancelPairing();
    virtual void loginWithTokens(const TidalLoginTokenCommand& command);
    virtual void trackById(const TidalGetTrackByIDCommand& command);

    // The catalogue behind the commands: one page or one category list per call.
    void getContainerContent(const Streaming::APIAction& action, std::uint32_t containerType,
                             const std::string& path);
    void getContainerPlaylists(const Streaming::APIAction& action, const std::string& group,
                               const std::string& path);
    void getCategories(const Streaming::APIAction& action, const std::string& group, std::int32_t childType);
    void getCategoriesAt(const Streaming::APIAction& action, const std::vector<std::string>& pathElements,
                         std::int32_t childType);
    void getContainerCategories(const Streaming::APIAction& action, const std::string& group,
                                const std::string& path, std::int32_t albumsType, std::int32_t artistsType,
                                std::int32_t playlistsType, std::int32_t tracksType);
    void getContainerAlbums(const Streaming::APIAction& action, const std::string& group,
                            const std::string& path);
    void getContainerArtists(const Streaming::APIAction& action, const std::string& group,
                             const std::string& path);
    void getContainerTracks(const Streaming::APIAction& action, const std::string& group,
                            const std::string& path);
    void getPlaylistItems(const Streaming::APIAction& action);
    void getAlbumTracks(const Streaming::APIAction& action);
    void getArtistTopTracks(const Streaming::APIAction& action);
    void getTrackById(const std::string& trackId, std::int32_t deck);

    // A search text is cut to this many bytes.
    static constexpr std::size_t MaxSearchBytes = 7700;

    // What a token poll of the pairing answered; the tokens come with Done.
    enum class TokenPoll
    {
        Failed,
        Pending,
        Done,
    };
    static TokenPoll readTokenPoll(const nlohmann::json& answer, std::string& access, std::string& refresh);

protected:
    // A request made from the template, which a session start rewrites on another thread.
    std::shared_ptr<Streaming::HTTPRequest> makeTemplateRequest();
    // GETs a catalogue address, with the client's token header when asked, and parses the body.
    nlohmann::json getCatalogue(const std::string& path, bool withToken,
                                const Streaming::APIAction* listParameters,
                                const std::map<std::string, std::string>& query = {});
    enum class Numbering
    {
        None,
        NumbersOnly,
        Numbered,
    };
    // Reads a page answer and posts it with the request's action and the answer's total.
    template <typename Item, typename Response>
    void postPage(const nlohmann::json& answer, const Streaming::APIAction& action,
                  Numbering numbering = Numbering::None);
    // Sends the request and gives the answer's body; empty when none came.
    virtual std::string fetch(const std::shared_ptr<Streaming::HTTPRequest>& request, bool post,
                              const std::string& address);
    // The pairing's clock, in seconds since the epoch; tests run it by hand.
    virtual std::int64_t nowSeconds() const;
    // Sends a form or a query and parses the answer; an empty answer throws.
    nlohmann::json send(bool post, const std::string& address,
                        const std::map<std::string, std::string>& form = {},
                        const std::map<std::string, std::string>& query = {},
                        const std::map<std::string, std::string>& headers = {});
    // Opens a session with the access token: true when one is open.
    bool openSession(const std::string& token);
    void requestDeviceAuthorization();
    void pairingLoop();
    // The pairing's pauses of a second; tests stand in for it.
    virtual void pairingSleep(std::chrono::milliseconds pause);
    void handleManifest(const std::string& type, const std::string& text, const TidalPlayCommand& command,
                        int depth = 0);
    void fetchStreamUrl(const TidalPlayCommand& command);
    void postPlaySuccess(const TidalPlayCommand& command, const std::string& url, const std::string& codec);
    void postPlayFailure(const TidalPlayCommand& command, const TidalError& error, bool byStatus);

    const TidalSettings settings;
    ResponseCallback responseCallback;

    mutable std::mutex apiMutex;
    std::string sessionId;
    std::string countryCode;
    std::string accessToken;
    std::string refreshToken;
    std::string m_soundQuality = "HIGH";
    std::uint64_t userId = 0;
    std::int32_t pollInterval = 0;
    std::string deviceCode;
    std::int64_t deviceCodeExpiry = 0;
    std::string userCode;

    std::thread pairingThread;
    std::atomic<bool> stopPairing{false};
};

} // namespace tidal
