#pragma once

#include "core/refcount/Refcounted.h"
#include "engine/services/BeatInfoInterface.h"
#include "core/statetree/StateNode.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class ITrackData;
class SpeedSliderControl;
class TesselEngine;
class TrackDeck;
class TrackDeckControl;
namespace BeatGridEvents {
struct BeatGridUpdated;
}
namespace TimeStretchingEvents {
struct KeySync;
}
namespace networkService {
class BeatInfoHost;
}
namespace veyNetworkExchange {
class AbstractNetwork;
class HostEnumerator;
} // namespace veyNetworkExchange

// Instant double: this deck takes over the track, tempo, key lock, loop, play position and
// play state of another deck, of this player or of a peer. The copy runs on the main thread
// in three stages (choose the source, load its track, match the position once the track is
// analysed); the block step makes the final jump on the audio thread, reading the source's
// live position, so that both decks play in step.
class InstantDoubleControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    // A mounted volume as the hot-plug monitor names it.
    struct MountedVolume
    {
        QString mountPoint;
        QString driveName;
    };
    using VolumeProvider = std::function<std::vector<MountedVolume>()>;
    // (host id, 1-based deck number).
    using Candidate = std::pair<QString, int>;

    static constexpr int MaxRemoteDecks = 16;
    static constexpr int PositionRetryMs = 500;
    static constexpr int PrebufferPurpose = 47;

    // A bare request without a node: the block step's tests drive only the atomics.
    InstantDoubleControl();
    InstantDoubleControl(vey::INode* deckNode, const vey::refptr<StateMap>& stateMap, int deckIndex,
                         TesselEngine* engine, const vey::refptr<TrackDeckControl>& trackDeck,
                         const vey::refptr<SpeedSliderControl>& speedSlider);
    ~InstantDoubleControl() override;

    // The copy's working values. sourceDeck and copyStep are read by the block step.
    int deckIndex = 0;
    QString sourceHost;
    // 1-based deck number of the source on sourceHost; -1 none chosen.
    std::atomic<int> sourceDeck{-1};
    // 0 none or running; 1 done from a peer (the block step jumps to its reported position);
    // 2 done from a deck of this player (the block step jumps to that deck's position).
    std::atomic<int> copyStep{0};
    bool followSourceSync = false;
    std::atomic<bool> sourcePlaying{false};
    double sourceBpm = 0.0;
    int sourceTrackLength = -1;
    int sourceTrackBytes = 0;
    bool sourceKeyLock = false;
    bool beatInfoWasEnabled = false;
    vey::refptr<networkService::BeatInfoHost> beatInfoHost;
    QString pendingLoadPath;
    QString pendingStreamUri;
    // Sample positions of the copied loop, 0 without one; the jump wraps into it.
    std::atomic<double> copiedLoopIn{0.0};
    std::atomic<double> copiedLoopOut{0.0};
    // Nanoseconds between the peer's clock and ours.
    std::atomic<int64_t> sourceClockOffset{0};
    // Block step: Play posted after the jump.
    std::atomic<bool> play{false};
    std::atomic<double> pendingValue{0.0};
    // Samples around a loop boundary in which the jump waits for a later block.
    std::atomic<double> margin{0.0};

    // Main thread, before the request: the sources and the stored records.
    void setLiveSources(std::vector<BeatRecordSource*> sources);
    void setStoredRecords(std::vector<BeatRecord> records, int64_t timeStamp);
    // Main thread, at quit: drops the sources and any pending request.
    void releaseLiveSources();
    size_t liveSourceCount();
    // Audio thread: the live source's record under a try-lock; false when busy or absent.
    bool liveRecord(size_t index, BeatRecord& record);
    // Audio thread: the stored list is copied under a try-lock (rare); false when busy.
    bool storedRecord(size_t index, BeatRecord& record, int64_t& timeStamp);
    size_t storedCount();

    // The decks that can be copied now, in the order found.
    std::vector<Candidate> findSourceDecks();
    // The local file a network path names on a drive of this player, canonical and inside
    // the drive's mount point; empty when it cannot. mountPoint gets the drive's.
    static QString resolveRemoteTrackPath(const QString& networkPath, const QString& ownNetworkId,
                                          const std::vector<MountedVolume>& volumes,
                                          QString* mountPoint = nullptr);
    QString resolveRemoteTrackPath(const QString& networkPath, const QString& ownNetworkId,
                                   QString* mountPoint = nullptr) const;

    // The own track deck control, after a load finished.
    void onTrackLoaded(ITrackData* track);
    void trackLoaded(int deck, ITrackData* track)
    {
        m_lastDeck = deck;
        m_track = track;
        onTrackLoaded(track);
    }
    ITrackData* lastTrack() const { return m_track; }
    int lastDeck() const { return m_lastDeck; }

    void stateChanged(Property* property) override;

    // Seams: the mounted volumes, the monotonic raw clock (ns), the shared list of peers
    // whose deck properties are mirrored here.
    void setVolumeProvider(VolumeProvider provider) { m_volumes = std::move(provider); }
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    static std::vector<QString>& registeredHosts();
    // Follows the peers that offer their state and their files; without a network none.
    void attachNetwork(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network);
    // The paths mirrored from every peer.
    static QStringList remotePaths();

    // The signed semitone step from key kc to key kt (0..23, two families), and the tune
    // it gives from the current one, wrapped into -6..+6.
    static int keyStep(int currentKey, int targetKey);
    static float wrapTune(float tune);

    Property* syncProperty() const { return m_sync.get(); }

public slots:
    void hostAdded(const QString& hostId);
    void hostRemoved(const QString& hostId);
    void doRegistration();
    void doLoad();
    void doKeySync(const QString& hostId, int sourceDeckNumber, int targetDeckNumber);
    void setTuneTarget(int targetDeck, float value);
    void doPositionSync();
    void doStreamingUnload(const QString& trackUri);

private:
    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onKeySync(const TimeStretchingEvents::KeySync& event);
    void onSyncPressed();
    void onKeySyncPressed();
    void onPickerAnswer();
    void dropRequest();
    void copyKeyLock();
    void followBeatInfo();
    void queuePositionSync(int ms);

    Property* at(const QString& path) const;
    // Present and with a value.
    bool has(const QString& path) const;
    // The own deck's property "/Engine/Deck%1/<name>".
    QString ownPath(const char* name) const;
    static QString deckPath(int deck, const char* name);
    static QString remotePath(const QString& host, const QString& path);
    // A mirrored value of a peer; false when missing. A text that is no JSON object reads as
    // an empty object.
    bool remote(const QString& host, const QString& path, QJsonObject& value) const;
    QString ownNetworkId() const;
    QString activeProvider() const;
    static QString providerOf(const QString& uri);
    static bool isRemoteFileSystemPath(const QString& path);
    // The network path cut before the second "/" from index 10: "net://<id>/<drive>".
    static QString networkPrefix(const QString& path);
    vey::refptr<TrackDeckControl> trackDeck() const;

    TesselEngine* m_engine = nullptr;
    vey::WeakRef<TrackDeckControl> m_trackDeck;
    vey::WeakRef<SpeedSliderControl> m_speedSlider;
    vey::refptr<Property> m_sync, m_keySync, m_qualityMismatch;
    vey::refptr<Property> m_streamingCheck, m_streamingUnload, m_pickerInformation;
    vey::refptr<Property> m_trackName, m_trackUri, m_songAnalyzed, m_songLoading;
    VolumeProvider m_volumes;
    std::function<int64_t()> m_clock;
    vey::refptr<TrackDeck> m_bus;
    bool m_answering = false;

    std::unique_ptr<veyNetworkExchange::HostEnumerator> m_hostEnumerator;
    // The enumerator's reports run on the exchange thread and may be under way while this
    // control goes: they reach it only through this, which it empties first.
    struct ReportGuard
    {
        std::mutex mutex;
        InstantDoubleControl* control = nullptr;
    };
    std::shared_ptr<ReportGuard> m_reportGuard = std::make_shared<ReportGuard>();
    std::mutex m_pendingLock;
    std::set<QString> m_pendingAdded, m_pendingRemoved;

    std::vector<BeatRecordSource*> m_liveSources;
    std::mutex m_storedMutex;
    std::vector<BeatRecord> m_stored;
    int64_t m_storedTime = 0;
    ITrackData* m_track = nullptr;
    int m_lastDeck = -1;
};
