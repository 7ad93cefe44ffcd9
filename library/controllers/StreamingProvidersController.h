#pragma once

#include "core/statetree/StateNode.h"
#include "library/controllers/StreamingCollectionController.h"
#include "library/controllers/StreamingFilterController.h"
#include "library/controllers/StreamingPlaylistsController.h"
#include "library/jobs/StreamingPingJob.h"
#include "streaming/api/CatalogueRecords.h"

#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QStringListModel>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CollectionModelTrackChangeObserver;
class LibrarianController;
class StateMap;
class StreamingProvider;
namespace librarian {
class Track;
}

// The streaming services of the player as the screens see them: which ones there are, the
// active one, their logins and the download of a track before it goes to a deck.
class StreamingProvidersController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
    Q_PROPERTY(QString activeProviderName READ activeProviderName NOTIFY activeProviderChanged)
    Q_PROPERTY(bool hasSourceDrive MEMBER m_hasSourceDrive)
    Q_PROPERTY(QObject* streamingCollectionController READ collectionControllerObject CONSTANT)
    Q_PROPERTY(QObject* collectionController READ collectionControllerObject CONSTANT)
    Q_PROPERTY(QObject* playlistsController READ playlistsControllerObject CONSTANT)
    Q_PROPERTY(QObject* filterController READ filterControllerObject CONSTANT)

public:
    using ProviderFactory = std::function<std::vector<StreamingProvider*>(StateMap*, QObject* parent)>;
    // The streaming list the decks advance through: its tracks, the row the user stands on,
    // and whether the list shown now is one that auto play continues.
    struct CollectionView
    {
        std::function<std::vector<Streaming::Track>()> tracks;
        std::function<int()> currentRow;
        std::function<bool()> continues;
    };

    // Without a factory the player's own services are made; tests hand in fakes.
    // The node "StreamingProviders" goes under the parent (the library controller's node).
    StreamingProvidersController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                 LibrarianController* librarian, ProviderFactory factory = {});
    ~StreamingProvidersController() override;

    QObject* modelObject() { return &m_model; }
    QString activeProviderName() const { return m_active; }
    QObject* nothing() const { return nullptr; }
    QObject* collectionControllerObject() const;
    QObject* playlistsControllerObject() const;
    QObject* filterControllerObject() const;
    StreamingCollectionController* streamingCollectionController() const { return m_collection.get(); }
    StreamingPlaylistsController* playlistsController() const { return m_playlists.get(); }
    StreamingFilterController* filterController() const { return m_filter.get(); }

    Q_INVOKABLE QObject* getProvider(const QString& name) const;
    Q_INVOKABLE void setActiveProvider(const QString& name);
    // The network is checked first: the dialog follows once the service has answered.
    Q_INVOKABLE void showAddAccountDialog(const QString& name, bool networkChecked = false,
                                          bool networkIsRunning = false);
    // Pings the service (the active one for an empty name); the answer goes to `caller`.
    void checkNetworkConnection(StreamingPingJob::StreamingPingCaller caller, const QString& providerName);
    // The decks' tracks, their play and position, for the services whose files they hold.
    void stateChanged(Property* property) override;
    // The pause between the ping's attempts; tests shorten it.
    void setPingPause(StreamingPingJob::Pause pause) { m_pingPause = std::move(pause); }
    Q_INVOKABLE void showUtilityDialog();
    Q_INVOKABLE void displayLogout(bool trackLoaded);
    Q_INVOKABLE void streamingModalCancelled(const QString& key);
    // Ends the pairing in progress, if any, and hides its panel.
    Q_INVOKABLE void cancelPairing();
    // A service lost the internet or its connection: the screens say so and a pairing ends.
    Q_INVOKABLE void onNoInternet();
    Q_INVOKABLE void onLostConnection();
    // "streaming://<provider>/Track/<id>": the track is downloaded, then loaded to the deck.
    Q_INVOKABLE void getAndLoadTrackByUri(const QString& uri, int deck, int expectedSize, bool play);
    Q_INVOKABLE void getAndLoadTrack(int row, int deck, bool play);
    // Deck -1 cancels the downloads made ahead of time.
    Q_INVOKABLE void cancelDownload(int deck);
    Q_INVOKABLE void downloadRejected() {}
    Q_INVOKABLE QStringList downloadedTrackFiles() const;
    Q_INVOKABLE bool isTrackFromStreaming(const QString& path) const;
    // Auto play's next track; deckIndex counts from 0.
    Q_INVOKABLE void advance(int deckIndex, bool forward, bool forcePlay);
    int nextPlayableIndex(bool forward);
    void prepareNextTrack();
    void setCollectionView(CollectionView view);
    // The steady clock of the position reports' pace; tests step their own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Stops a recording while a service's track is on a deck, and says why on the recorder.
    void updateRecordingBlock();
    // The recorder's properties, looked up again once the engine has made them (it is built
    // after this controller), and the block brought up to date.
    void attachRecorder();
    // Lets every service delete the downloads that nothing holds any more.
    void cleanup();
    // Empties the streaming database of the drive holding the player's own data folder: what a
    // service showed in an earlier run is not kept. Nothing happens when it has no database.
    void clearStreamingDatabase();
    Q_INVOKABLE void cancelLogoutSpinner();
    // After a failure or the end of a download no deck waits on it any more.
    Q_INVOKABLE void resetPlayAfterDownload();
    Q_INVOKABLE void resetPreparingDownload();
    Q_INVOKABLE void cancelClearSpinner();
    // The next page of the list the user scrolls: a tree row's children for a valid index, the
    // track list otherwise.
    Q_INVOKABLE void fetchMore(const Streaming::APIAction& action, int displayedCount,
                               const QModelIndex& index);
    Q_INVOKABLE void fetchMore(const Streaming::APIAction& action, int displayedCount)
    {
        fetchMore(action, displayedCount, QModelIndex());
    }
    void onCategoryLoadingStatus(const QString& providerName, const QString& categoryId, int state);
    // The loading states of the active service reach the screens; the others' do not.
    void onTrackListLoadingStatus(const QString& providerName, int state);
    void onSearchLoadingStatus(const QString& providerName, int state);
    // The streaming database was emptied: every row of the track list redraws its availability.
    Q_INVOKABLE void onClearStreamingDatabaseFinished();
    // A library track changed: the track list's row showing it redraws.
    void onTrackChanged(const librarian::Track& changed);

signals:
    void databaseCleared();
    void activeProviderChanged(QString name);
    void showLoginDialog(QString providerName);
    void hideLoginDialog();
    void showUtility(QString providerName);
    void showPairingDialog(QString providerName, QString activationLink);
    void showStreamingModal(QString key, QString caption, QString subText);
    void dismissStreamingModal(QString key);
    void loginSuccessful(QString providerName);
    void loginFailed(QString providerName, QString message);
    void loggedOut(QString accountLabel);
    void pairingCode(QString code);
    void pairingURI(QString pairingURI);
    void pairingCountdown(int timeLeft);
    void pairingError(QString errorMessage);
    void showNoNetwork();
    void categoryLoadingStatus(QString providerName, QString categoryId, int state);
    void trackListLoadingStatus(QString providerName, int state);
    void searchLoadingStatus(QString providerName, int state);
    void setSelectedIndex(int index);
    void pairingCancellation();
    void showLostConnection();
    void downloadCompleted(QString source, QString path, int deck, Streaming::Track track, bool play);
    void trackUriAlreadyLoaded(QString path, int deck, bool play);

private:
    StreamingProvider* provider(const QString& name) const;
    bool isDeck(int deck) const;
    void attach(StreamingProvider* provider);
    // The browse and search lists, made once.
    void createBrowsing();
    // The lists leave the old service and show the new one's root and search categories.
    void switchBrowsing(StreamingProvider* to);
    struct DeckDownloadRecord
    {
        Streaming::Track track;
        std::shared_ptr<librarian::Track> libraryTrack;
        QPointer<StreamingProvider> provider;
        QString uri;
        QString path;
        std::chrono::steady_clock::time_point lastReport;
    };
    using Record = std::shared_ptr<DeckDownloadRecord>;
    Record makeDownloadRecord(StreamingProvider* provider, const Streaming::Track& track,
                              const QString& path) const;
    void resolveRecord(DeckDownloadRecord& record) const;
    void onDownloadStarted(StreamingProvider* provider, int deck, const QString& path,
                           const Streaming::Track& track);
    void onDownloadCompleted(StreamingProvider* provider, const QString& path, int deck,
                             const Streaming::Track& track, bool play);
    void onDownloadAborted(StreamingProvider* provider, int deck, const QString& path);
    // The finished file gets its streaming library row, then goes to the deck.
    void addTrackAndLoad(StreamingProvider* owner, const QString& source, const QString& path, int deck,
                         const Streaming::Track& track, bool play);
    void onTrackNotAvailable(const Streaming::Track& track, int deck, bool tryNext);
    void rememberUnavailable(const QString& title);
    void deckUnloaded(int deckIndex);
    void deckTrackNameChanged(int deckIndex, const QString& path);
    void layerBSwitchedOff();
    // The load-to-deck menu opens on one selected row the service lets be played.
    void preLoadCheck();
    // With "/Configuration/HideBrowserOnTrackLoad" the browser makes way for the decks.
    void hideBrowserForTrackLoad();
    // The track list's row of a streaming uri redraws.
    void refreshTrackRow(const QString& uri);
    std::shared_ptr<librarian::Track> streamingTrackByPath(const QString& path) const;
    std::shared_ptr<librarian::Track> streamingTrackByUri(const QString& uri) const;
    // The files among `paths` the streaming database holds, with the account each came from.
    QHash<QString, QString> streamingSources(const QStringList& paths) const;
    QString deckText(const vey::refptr<Property>& property) const;
    StreamingProvider* activeProvider() const { return provider(m_active); }
    void onPingSuccessful(const QString& providerName, bool success,
                          StreamingPingJob::StreamingPingCaller caller);
    void deckStateChanged(const vey::refptr<Property>& property);
    // Under the ping mutex: the pending check's answer is no longer wanted.
    void abandonPing();
    // The deck's own property of the download ("Downloading", "PreparingDownload", ...).
    vey::refptr<Property> deckProperty(int deck, const char* name) const;

    StateMap* m_stateMap;
    QPointer<LibrarianController> m_librarian;
    std::vector<StreamingProvider*> m_providers;
    QStringListModel m_model;
    QString m_active;
    bool m_hasSourceDrive = false;
    vey::refptr<Property> m_activeProvider;
    vey::refptr<Property> m_preLoadCheck;
    vey::refptr<Property> m_pairingPanel;
    vey::refptr<Property> m_logoutSpinner;
    vey::refptr<Property> m_clearSpinner;
    struct DeckWatch
    {
        vey::refptr<Property> trackName, playPosition, playing, endReached, trackUri, downloadTrackUri,
            downloadTrackSize, loadToDeck, downloading, unloadTrack, checkTrack;
    };
    std::vector<DeckWatch> m_decks;
    vey::refptr<Property> m_recorderActive, m_recorderAbort, m_blockedByStreaming, m_decksBlockedByStreaming,
        m_layerB, m_autoPlayPreference;
    // The download mutex guards the five tables (per deck, from 0), the path lists and the
    // unavailable titles; it is never held across a call into a service.
    mutable std::mutex m_downloadMutex;
    QVector<Record> m_requested, m_downloading, m_downloaded, m_loaded, m_previous;
    QStringList m_downloadedPaths;
    QStringList m_aheadPaths;
    QVector<QString> m_unavailableTracks;
    bool m_recordingActive = false;
    bool m_stopAdvance = false;
    bool m_autoPlay = false;
    QTimer m_cleanupTimer;
    CollectionView m_collectionView;
    // The service whose device pairing is in progress; empty when none.
    QString m_pairingProvider;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    std::mutex m_pingMutex;
    // The pending network check: its job's abandon flag, and the number its answer must carry.
    std::shared_ptr<std::atomic<bool>> m_pendingPing;
    std::uint64_t m_pingSerial = 0;
    StreamingPingJob::Pause m_pingPause;
    vey::refptr<StreamingPlaylistsController> m_playlists;
    vey::refptr<StreamingFilterController> m_filter;
    vey::refptr<StreamingCollectionController> m_collection;
    std::vector<QMetaObject::Connection> m_browsing;
    std::shared_ptr<CollectionModelTrackChangeObserver> m_trackChangeObserver;
};
