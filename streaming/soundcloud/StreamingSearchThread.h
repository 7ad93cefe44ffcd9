#pragma once

#include "streaming/api/CatalogueRecords.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Streaming {
struct RequestError;
} // namespace Streaming
namespace SoundCloud {
class SoundCloudWebApi;
struct HistoryItem;
} // namespace SoundCloud

// The worker through which a provider runs its catalogue requests. One slot per kind of
// request: a newer request replaces the waiting one, which is reported cancelled, so only the
// user's latest wish of each kind is carried out.
class StreamingSearchThread : public QThread
{
    Q_OBJECT
public:
    StreamingSearchThread(std::string configName, std::string accessToken, QObject* parent);
    ~StreamingSearchThread() override;

    void requestTextSearch(const Streaming::APIAction& action);
    void requestTrackSearch(const Streaming::APIAction& action);
    void requestCategoryContent(int subKind, const Streaming::APIAction& action);
    void requestCollection(int subKind, const Streaming::APIAction& action);
    void requestCategoryPlaylists(const Streaming::APIAction& action);
    void cancelCurrentRequest();
    void stop();

    // Set by the provider at the start of every action it routes.
    std::atomic<bool> actionStarted{false};

signals:
    void actionCancelled(Streaming::APIAction action);
    void trackResult(Streaming::Paging<Streaming::Track> results);
    void albumResult(Streaming::Paging<Streaming::Album> results, int type);
    void artistResult(Streaming::Paging<Streaming::Artist> results, int type);
    void playlistResult(Streaming::Paging<Streaming::Playlist> playlists, int type);
    void trackSearchResult(Streaming::Paging<Streaming::Track> results);
    void albumSearchResult(Streaming::Paging<Streaming::Album> results, int type);
    void artistSearchResult(Streaming::Paging<Streaming::Artist> results, int type);
    void playlistSearchResult(Streaming::Paging<Streaming::Playlist> playlists, int type);
    void userPlaylists(Streaming::Paging<Streaming::Playlist> playlists);
    void userAlbums(Streaming::Paging<Streaming::Album> albums);
    void likedPlaylists(Streaming::Paging<Streaming::Playlist> playlists);
    void likedAlbums(Streaming::Paging<Streaming::Album> albums);
    void followingUsers(Streaming::Paging<Streaming::Artist> artists);
    void streamPlaylists(Streaming::Paging<Streaming::Playlist> playlists);
    void categoryIdPlaylists(QString categoryId, Streaming::Paging<Streaming::Playlist> playlists);
    void done();
    void searchFailed();

protected:
    struct RequestSlot
    {
        std::mutex mutex;
        std::atomic<bool> pending{false};
        Streaming::APIAction action;
        int subKind = 0;
    };

    void run() override;
    // Opens the service session; false ends the thread before it serves anything.
    virtual bool openSession() = 0;

    const std::string configName;
    const std::string accessToken;
    std::mutex webApiMutex;
    std::shared_ptr<SoundCloud::SoundCloudWebApi> webApi;
    std::shared_ptr<SoundCloud::SoundCloudWebApi> api();

private:
    void place(RequestSlot& slot, int subKind, const Streaming::APIAction& action);
    static bool take(RequestSlot& slot, Streaming::APIAction& action, int& subKind);
    bool superseded() const { return stopRequested || cancelRequested; }
    // Reports a failed call and clears its record for the next.
    bool failed(Streaming::RequestError& error);

    void runTextSearch(const Streaming::APIAction& action);
    void searchTracks(const Streaming::APIAction& action);
    void searchArtists(const Streaming::APIAction& action);
    void searchAlbums(const Streaming::APIAction& action);
    void searchPlaylists(const Streaming::APIAction& action);
    void runCategoryContent(int subKind, const Streaming::APIAction& action);
    void runCollection(int subKind, Streaming::APIAction action);
    void runHistory(Streaming::APIAction action);
    void runCategoryPlaylists(const Streaming::APIAction& action);

    RequestSlot textSearchSlot;
    RequestSlot trackSearchSlot;
    RequestSlot categoryContentSlot;
    RequestSlot collectionSlot;
    RequestSlot categoryPlaylistsSlot;
    std::mutex mainMutex;
    std::condition_variable wakeUp;
    std::atomic<bool> workPending{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> busy{false};
    // The history listed with its first page; later pages fetch their tracks from it.
    std::vector<std::string> historyUrns;
    std::atomic<bool> historyStop{false};
};

// The second service's search worker: it opens its session for the signed-in user and says
// whether that user may stream.
class SoundCloudSearchThread : public StreamingSearchThread
{
    Q_OBJECT
public:
    SoundCloudSearchThread(std::string accessToken, std::string anonymousId, QObject* parent);
    ~SoundCloudSearchThread() override;

signals:
    void userIsGoSubscribed(bool isGoUser);

protected:
    bool openSession() override;

private:
    const std::string anonymousId;
};
