/*
 * Declares the provider that ties browsing, login and deck playback to the SoundCloud worker and
 * search threads. Calls from the application arrive through the overrides, and answers from the
 * threads through the public slots. The private fields hold the session, meaning token, anonymous
 * id and quality, and one set of playback state per deck. The usual order is startService, then
 * loginToService, then performAction and the deck events.
 */
#pragma once

#include "streaming/providers/StreamingProvider.h"
#include "streaming/soundcloud/SoundCloudRecords.h"
#include "streaming/soundcloud/SoundCloudThread.h"

#include <QString>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QTextDocument;
class QTimer;
class SoundCloudSearchThread;

// The second streaming service. Its worker resolves streams, pairs the device and reports
// what is played; its search thread, made at login, runs the catalogue requests.
class SoundCloudProvider : public StreamingProvider
{
    Q_OBJECT
public:
    // The platform is replaceable by the caller and defaults to the system's; it is handed to each
    // worker that startService makes.
    SoundCloudProvider(QObject* parent, StateMap* stateMap,
                       SoundCloudThread::Platform platform = SoundCloudThread::Platform::system());
    // Defined in the source file, where QTextDocument is a complete type, as the unique_ptr member
    // needs for its deletion.
    ~SoundCloudProvider() override;

    void loginToService(const QString& accountLabel, const QString& authString) override;
    std::vector<Collections> getActiveCollections() override;
    void cancelPairing() override;
    QString getConfigurationOptions() override;
    void setConfigurationOption(const QString& configOptionName, const QString& configOptionValue) override;
    void startService() override;
    // These five deck events count decks from 0, while requestTrackDownload and the worker's
    // signals count from 1.
    void onDeckTrackLoaded(int deck, const QString& path, const QString& trackId) override;
    void onDeckTrackUnloaded(int deck) override;
    void deckPlayStarted(int deck) override;
    void deckPlayPaused(int deck) override;
    void deckTrackEndReached(int deck) override;
    void requestTrackDownload(const Streaming::Track& track, int tag, int deck, bool play) override;
    void getTrackById(const QString& trackId, int deck, bool play) override;
    void preloadTrack(const Streaming::Track& track, int tag) override;
    bool usesPairing() override { return true; }
    void initiatePairing() override;
    std::string pingUrl() override;
    int estimatedTrackSize(const Streaming::Track& track) override;
    bool isTrackTooLong(const Streaming::Track& track) override;
    void logoutFromService() override;

    // Browse, search and reset of the search.
    void performAction(const Streaming::APIAction& action) override;
    std::vector<Streaming::Category> rootCategories() const;
    std::vector<std::pair<std::int32_t, std::string>> searchCategories() const;
    std::vector<Streaming::Category> getRootCategories() override { return rootCategories(); }
    std::vector<std::pair<std::int32_t, std::string>> getSearchCategories() override
    {
        return searchCategories();
    }
    // Drops tracks already listed on an earlier page of this listing, numbers the rest
    // without gaps and turns their descriptions into plain text.
    void dedupeTrackPage(Streaming::Paging<Streaming::Track>& page);

    bool loggedIn() const { return m_loggedIn; }
    std::string quality() const { return m_qualitySetting; }
    // Null until startService has run. The pointer is not owned by the caller and may dangle once
    // startService replaces the worker.
    SoundCloudThread* worker() const { return m_workerThread.get(); }
    // Null before the first login and again once the thread has ended after a logout, so callers
    // must check it.
    SoundCloudSearchThread* searchThread() const { return m_searchThread.get(); }
    // The checkpoint beacon's period; the service wants 30 s.
    void setCheckpointInterval(int milliseconds) { m_checkpointMs = milliseconds; }

public slots:
    void onTrackResult(Streaming::Paging<Streaming::Track> tracks);
    void onTrackSearchResult(Streaming::Paging<Streaming::Track> results);
    void onAlbumSearchResult(Streaming::Paging<Streaming::Album> results, int type);
    void onArtistSearchResult(Streaming::Paging<Streaming::Artist> results, int type);
    void onPlaylistSearchResult(Streaming::Paging<Streaming::Playlist> results, int type);
    void onIsGoUser(bool isGo);
    void onStreamingThreadFinished();
    void onUserPlaylists(Streaming::Paging<Streaming::Playlist> playlists);
    void onUserAlbums(Streaming::Paging<Streaming::Album> albums);
    void onLikedPlaylists(Streaming::Paging<Streaming::Playlist> playlists);
    void onLikedAlbums(Streaming::Paging<Streaming::Album> albums);
    void onFollowing(Streaming::Paging<Streaming::Artist> artists);
    void onStreamPlaylists(Streaming::Paging<Streaming::Playlist> playlists);
    void onStreamingTrack(Streaming::Track track, int deck, bool play);
    void onTrackUrl(SoundCloudThread::UrlTrack urlTrack);
    void onTrackUrlFailed(SoundCloudThread::UrlTrack urlTrack);
    void onTrackBeacon(SoundCloud::Beacon beacon, QString trackID, int deck);
    void onCategoryIdPlaylists(QString categoryId, Streaming::Paging<Streaming::Playlist> playlists);
    void trackPlaying();

private:
    void startSearchThread();
    void newAnonymousId();
    // A beacon address goes out with the time of sending.
    void sendBeacon(const std::string& address);
    // Tests only the timers, which stands for all per-deck vectors because the constructor gives
    // them the same size and nothing resizes them later.
    bool isDeckIndex(int deck) const { return deck >= 0 && std::size_t(deck) < m_playTimers.size(); }

    const SoundCloudThread::Platform m_platform;
    const SoundCloud::Settings m_settings;
    // Null until startService; the methods that use it check first.
    std::shared_ptr<SoundCloudThread> m_workerThread;
    std::shared_ptr<SoundCloudSearchThread> m_searchThread;
    std::string m_accessToken;
    std::string m_anonymousId;
    // Key into the quality table; logout sets it back to the table's first key.
    std::string m_qualitySetting = "HIGH";
    bool m_loggedIn = false;
    std::string m_deviceModel;
    // Id of the track each deck asked for last; it is empty when the deck holds a file from
    // elsewhere.
    std::vector<std::string> m_pendingTrackIds;
    // Beacons and files exist in two generations, because the old track's stop is still to be sent
    // after a new one has been loaded.
    std::vector<SoundCloud::Beacon> m_currentBeacons;
    std::vector<SoundCloud::Beacon> m_previousBeacons;
    std::vector<std::string> m_currentFiles;
    std::vector<std::string> m_previousFiles;
    // Paths of this provider's downloads; an entry is removed when its track is unloaded.
    std::set<std::string> m_downloadedFiles;
    // False only between a play beacon and its stop.
    std::vector<bool> m_stopSent;
    // Set once the play of the loaded track has been reported, and cleared by the next load.
    std::vector<bool> m_playReported;
    std::vector<QTimer*> m_playTimers;
    int m_checkpointMs = 30000;
    // Ids listed since the last page with offset 0, shared by browsing and searching.
    std::set<std::string> m_seenTrackIds;
    // Converts HTML descriptions to plain text; created on first use and then reused for each
    // track.
    std::unique_ptr<QTextDocument> m_plainText;
};
