#pragma once

#include "streaming/api/CatalogueRecords.h"
#include "streaming/http/HTTPDownloadManager.h"

#include <QColor>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class StateMap;

Q_DECLARE_LOGGING_CATEGORY(streamingLog)

// The categories of a browse answer travel through queued signals too.
Q_DECLARE_METATYPE(std::vector<Streaming::Category>)

// What every streaming service client shares: its identity, the persistent integration switch,
// its cache folders and the download of tracks into them. Decks are counted from 1; -1 is a
// download made ahead of time, for no deck.
class StreamingProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QColor buttonBackgroundColor READ buttonBackgroundColor CONSTANT)
    Q_PROPERTY(QString accountLabel READ accountLabel)
    Q_PROPERTY(QString configurationOptions READ getConfigurationOptions NOTIFY configurationOptionsUpdated)
    Q_PROPERTY(bool integrated READ integrated WRITE setIntegrated NOTIFY isIntegratedChanged)

public:
    enum class Collections
    {
        Playlists = 1,
        Search = 2,
    };
    Q_ENUM(Collections)

    StreamingProvider(const QString& name, QObject* parent, StateMap* stateMap);
    ~StreamingProvider() override;

    QString name() const { return m_name; }
    QColor buttonBackgroundColor() const { return m_buttonBackgroundColor; }
    QString accountLabel() const;
    QString linkAddress() const { return m_linkAddress; }
    bool integrated() const { return m_integrated; }
    void setIntegrated(bool on);

    // The salted base name of a track's file in the downloads folder: the same id always gives
    // the same name, so a file downloaded earlier is found again.
    Q_INVOKABLE QString getSha1TrackId(const std::string& id) const;
    Q_INVOKABLE void logout();
    Q_INVOKABLE virtual void loginToService(const QString& accountLabel, const QString& authString) = 0;
    // The typed login of the login dialog, as an authorisation text of this provider.
    Q_INVOKABLE void login(const QString& username, const QString& password);
    Q_INVOKABLE virtual void cancelPairing() {}
    Q_INVOKABLE virtual void cancelDownload(int deck);
    Q_INVOKABLE virtual QString getConfigurationOptions() = 0;
    Q_INVOKABLE virtual void setConfigurationOption(const QString& configOptionName,
                                                    const QString& configOptionValue) = 0;
    virtual std::vector<Collections> getActiveCollections() = 0;
    // The top level of the service's browse tree; empty where the service has none.
    virtual std::vector<Streaming::Category> getRootCategories() { return {}; }

    // Creates the service's worker.
    virtual void startService() = 0;
    // What the decks do with this service's tracks; decks counted from 0 here.
    virtual void onDeckTrackLoaded(int, const QString&, const QString&) {}
    virtual void onDeckTrackUnloaded(int) {}
    virtual void onDeckPosition(int, quint32, float) {}
    virtual void deckPlayStarted(int) {}
    virtual void deckPlayPaused(int) {}
    virtual void deckTrackEndReached(int) {}
    virtual void requestTrackDownload(const Streaming::Track& track, int tag, int deck, bool play) = 0;
    // By the last part of the track's uri.
    virtual void getTrackById(const QString& trackId, int deck, bool play) = 0;
    virtual void preloadTrack(const Streaming::Track& track, int tag) = 0;
    virtual bool usesPairing() = 0;
    virtual void initiatePairing();
    virtual std::string pingUrl() = 0;
    // Deletes every downloaded file but those still loaded.
    virtual void removeUnloadedDownloads(const QStringList& keepPaths);
    virtual bool onDownloadStatus(const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus status,
                                  std::uint64_t totalBytes, std::uint64_t currentBytes);
    virtual int estimatedTrackSize(const Streaming::Track& track);
    virtual bool isTrackTooLong(const Streaming::Track&) { return false; }
    virtual void logoutFromService() = 0;

    // Starts or reuses the download of a track for a deck once its stream address is known.
    void downloadTrackFile(const std::string& url, int deck, int tag, const Streaming::Track& track,
                           bool play, const std::string& extension);
    // The size a caller expects the track's file to have; an entry already there stays.
    void expectTrackSize(const std::string& uri, int bytes);
    bool expectsTrackSize(const std::string& uri) const;
    std::string cacheFolder() const { return m_cacheFolder; }
    std::string downloadsFolder() const { return m_cacheFolder + "/downloads"; }
    // The tracks downloaded with no deck, by their file.
    std::map<std::string, Streaming::Track> aheadOfTimeDownloads() const;
    HTTPDownloadManager& downloadManager() { return *m_downloadManager; }

signals:
    void actionCancelled(Streaming::APIAction action);
    void actionHandled(Streaming::APIAction action);
    void showNoExternalDrive();
    void showNotEnoughSpace();
    void showTrackTooLong();
    void showLostConnection();
    void showNoInternet();
    void hideLoginDialog();
    void loginSucceeded(QString providerName, QString accountLabel, QString authString);
    void loginFailed(QString providerName, QString message, bool clearCredentials);
    void loggedOut(QString accountLabel);
    void startPairing(QString providerName);
    void pairingCode(QString pairingCode);
    void pairingURI(QString pairingURI);
    void pairingError(QString errorMessage);
    void pairingCountdown(int timeLeft);
    void reAuthenticate(QString providerName);
    void sessionInvalidated(QString accountLabel);
    void configurationOptionsUpdated();
    void genericError(QString errorMessage, QString providerName);
    void gotTracks(Streaming::Paging<Streaming::Track> results);
    void gotTrack(Streaming::Track trackResult, int deck);
    void downloadTrack(Streaming::Track track);
    void downloadCompleted(QString source, QString path, int deck, Streaming::Track track, bool play);
    void downloadAborted(QString source, int deck, QString path);
    void downloadSkipped(QString source, int deck, QString path);
    void showInterrupted();
    void showTrackNotAvailable(Streaming::Track track, int deck, QString reason, bool tryNext);
    void showAccountInUse(QString reason, bool tryNext);
    void showDownloadFailed(QString trackname, QString reason);
    void downloadStarted(int deck, QString path, Streaming::Track track);
    void downloadProgress(int deck, quint64 totalBytes, quint64 currentBytes);
    void isIntegratedChanged(bool isIntegrated);
    void trackQualityMismatch(int deck);
    void categoryLoadingStatus(const QString& providerName, const QString& categoryId, int state);
    void trackListLoadingStatus(const QString& providerName, int state);
    void searchLoadingStatus(const QString& providerName, int state);
    void gotCategories(const Streaming::APIAction& action,
                       const std::vector<Streaming::Category>& categories);
    void gotPlaylistContainerContent(const QString& containerId,
                                     const Streaming::Paging<Streaming::Playlist>& page);
    void gotAlbumContainerContent(const QString& containerId,
                                  const Streaming::Paging<Streaming::Album>& page);
    void gotArtistContainerContent(const QString& containerId,
                                   const Streaming::Paging<Streaming::Artist>& page);
    void trackSearchResult(const Streaming::Paging<Streaming::Track>& results);
    void albumSearchResult(const Streaming::Paging<Streaming::Album>& results, int filterType);
    void artistSearchResult(const Streaming::Paging<Streaming::Artist>& results, int filterType);
    void playlistSearchResult(const Streaming::Paging<Streaming::Playlist>& playlists, int filterType);
    void clearAllSearchResults();

protected:
    // The bytes free where the downloads go; tests stand in for a full drive here.
    virtual std::uint64_t bytesAvailable() const;
    void setAccountLabel(const QString& label);
    void reportDownloadEnd(const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus status);
    bool simulateBadNetwork() const;
    // The preference that simulates a bad network, off without a state tree.
    bool simBadNetworkSwitch() const;

    QString m_linkAddress;
    QColor m_buttonBackgroundColor;
    StateMap* m_stateMap = nullptr;
    // The current search and its guard.
    std::mutex searchMutex;
    Streaming::APIAction currentAction;

private:
    bool hasPreparingFlag(int deck) const { return deck >= 1 && std::size_t(deck) <= m_preparing.size(); }

    const QString m_name;
    mutable std::mutex m_labelMutex;
    QString m_accountLabel;
    bool m_integrated = true;
    const QString m_settingsKey;
    std::mutex m_activeJobsMutex;
    std::map<std::string, std::weak_ptr<HTTPDownloadJob>> m_activeJobs;
    std::unique_ptr<HTTPDownloadManager> m_downloadManager;
    std::mutex m_setUpMutex;
    mutable std::mutex m_aheadOfTimeMutex;
    std::map<std::string, Streaming::Track> m_aheadOfTime;
    mutable std::mutex m_expectedSizesMutex;
    std::map<std::string, int> m_expectedSizes;
    std::string m_cacheFolder;
    std::deque<std::atomic<bool>> m_preparing;
};
