#pragma once

#include "engine/sync/NetworkSyncControlBase.h"

#include "core/statetree/StateNode.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;
namespace veyNetworkExchange {
class AbstractNetwork;
class Host;
class HostEnumerator;
class Service;
} // namespace veyNetworkExchange
namespace networkService {
class NetworkTimeController;
}

// One "Syncing" message. Big-endian: the type, then for beat information (4) and a master's
// declaration (6) the time, beat and tempo, for a state announcement (7) the time at which the
// state began and the state; release (5) and request (8) carry nothing.
struct SyncMessage
{
    enum Type : int32_t
    {
        Ignored = 0,
        BeatInfo = 4,
        MasterReleased = 5,
        MasterDeclared = 6,
        State = 7,
        RequestMaster = 8,
    };
    // Peer clock readings beyond this (146 years of uptime) are refused, so that adding a clock
    // offset cannot overflow.
    static constexpr int64_t MaxTime = int64_t(1) << 62;
    static constexpr double MaxTempo = 1000.0;

    int32_t type = Ignored;
    int64_t time = 0;
    double beat = 0.0;
    double tempo = 0.0;
    int16_t state = 0;

    QByteArray write() const;
    // Fields missing from a short packet read as 0. A message whose numbers no player can mean
    // (a beat or tempo that is not finite, a tempo not above 0, a time out of range, a state
    // other than 0, 1 or 2) reads as Ignored, like an unknown type or an empty packet.
    static SyncMessage read(const QByteArray& packet);
};

// What network sync asks of the engine's sync control.
class NetworkSyncInjection
{
public:
    virtual ~NetworkSyncInjection() = default;
    // An active deck is synced in beat or bar sync: only such a player can lead the network.
    virtual bool hasActiveBeatSyncedDeck() = 0;
    virtual bool hasActiveSyncedDeck() = 0;
    // Switches a local deck to beat sync so that this player can lead; false when none can.
    virtual bool promoteLocalDeck() = 0;
    virtual void updateSpeedEditable() = 0;
    // Tells every deck whether a synced player plays elsewhere on the network.
    virtual void postAnyOtherDeviceSynced(bool syncing) = 0;
};

class NetworkSyncControl;

// One peer that offers "Syncing". Its packets are read and decoded on the exchange thread and
// handed to the network sync control on the main thread; everything else is main-thread state.
class SyncableHost : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    static constexpr uint64_t ValidMarker = 0x53796e6348737421ull;

    // What reaches the owner on the main thread; null while the owner goes.
    struct OwnerGuard
    {
        std::mutex mutex;
        NetworkSyncControl* owner = nullptr;
    };

    SyncableHost(const std::shared_ptr<OwnerGuard>& guard, QObject* ownerContext,
                 const vey::refptr<veyNetworkExchange::Host>& host);
    ~SyncableHost() override;

    bool isValid() const { return m_marker.load() == ValidMarker; }
    const vey::refptr<veyNetworkExchange::Host>& host() const { return m_host; }
    const vey::refptr<veyNetworkExchange::Service>& service() const { return m_service; }
    QUuid peerIdentifier() const { return m_peer; }
    // Writes the packet when the peer is still there; stops the program on a stale object.
    void sendMessageData(const QByteArray& packet);
    // Since the peer's state began, 0 while it announces state 0.
    int64_t elapsed(int64_t now) const;

    NetworkBeatInfo beatInfo;
    bool claimsMaster = false;
    int state = 0;
    int64_t stateTime = 0;
    int adoptBlock = 0;
    int silentTicks = 0;
    int64_t clockOffset = 0;
    // The time controller has measured the peer's clock.
    bool clockKnown = false;

public slots:
    void readyRead();

private:
    std::atomic<uint64_t> m_marker{ValidMarker};
    std::shared_ptr<OwnerGuard> m_guard;
    QPointer<QObject> m_context;
    vey::refptr<veyNetworkExchange::Host> m_host;
    vey::refptr<veyNetworkExchange::Service> m_service;
    QUuid m_peer;
};

// "/Engine/Sync/Network": several players on the network follow one tempo and beat. One player
// is network master and sends its beat and tempo; the others follow it through the global sync
// clock. The players elect the master over "Syncing": each announces its local sync state and
// when it began, and the one that has held the highest state longest is preferred. A 125 ms
// timer drives announcements, hand-over and time-outs. Main thread, except the operations the
// global sync clock calls per block on the audio thread.
class NetworkSyncControl : public RefcountedStateNode, public NetworkSyncControlBase
{
public:
    static constexpr int TickInterval = 125; // ms
    static constexpr int CountdownTicks = 8;
    // More ticks than this without beat information from the master: it is dropped.
    static constexpr int SilentTicksAllowed = 24;

    NetworkSyncControl(vey::INode* parent, NetworkSyncInjection* sync, const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
                       const vey::refptr<networkService::NetworkTimeController>& timeController);
    ~NetworkSyncControl() override;

    // The sync control goes: nothing more is asked of it.
    void detachSyncControl() { m_sync = nullptr; }

    // NetworkSyncControlBase
    bool isFollowingMaster() const override;
    bool isMaster() const override { return m_enabled.load() && m_isMaster.load(); }
    double networkTempo() const override { return m_networkTempo.load(std::memory_order_relaxed); }
    double networkPhaseError() override;
    void setNetworkTempo(double tempo) override;
    void setLocalBeatInfo(double beat) override;
    void phaseJumped(double phase, double delta) override;
    void refresh() override;
    bool anyHostClaimsMaster() const override;
    bool anyHostInState2() const override;
    bool anyHostSyncing() const override;
    void requestMaster() override;
    void setMaster(bool on) override;
    NetworkBeatInfo masterBeatInfo() const override;
    networkService::NetworkTimeController* timeController() const override { return m_timeController.get(); }

    void stateChanged(Property* property) override;

    // The 125 ms step; public so that a test can run it.
    void updateConnectionMetrics();
    void checkAndDelegateMaster();

    int localState() const { return m_localState; }
    bool isEnabled() const { return m_enabled.load(); }
    double sampleRate() const { return m_sampleRate.load(); }
    const std::vector<vey::refptr<SyncableHost>>& hosts() const { return m_hosts; }
    int64_t stateChangeTime() const { return m_stateChangeTime; }
    int takeOverCountdown() const { return m_takeOverCountdown.load(); }

    // Main thread: one decoded message of a peer.
    void receive(const vey::refptr<SyncableHost>& peer, const SyncMessage& message);
    // Exchange thread.
    void hostAdded(const vey::refptr<veyNetworkExchange::Host>& host);
    void hostRemoved(const vey::refptr<veyNetworkExchange::Host>& host);

    // Since `stamp`, across a wrap of the clock.
    static int64_t elapsedSince(int64_t stamp, int64_t now);

private:
    vey::refptr<SyncableHost> selectMasterHost() const;
    void sendToAllHosts(const SyncMessage& message);
    void setMasterHost(const vey::refptr<SyncableHost>& peer, const NetworkBeatInfo& info);
    void updateLocalState();
    void masterLost(const vey::refptr<SyncableHost>& peer);
    void updateNetworkSyncAvailable();
    void setMasterFlag(bool on);
    void storeMasterInfo(const NetworkBeatInfo& info, bool clockKnown);
    void stampState();
    int64_t now() const;
    bool beatSynced() { return m_sync && m_sync->hasActiveBeatSyncedDeck(); }

    NetworkSyncInjection* m_sync;
    vey::refptr<veyNetworkExchange::AbstractNetwork> m_network;
    vey::refptr<networkService::NetworkTimeController> m_timeController;
    std::unique_ptr<veyNetworkExchange::HostEnumerator> m_enumerator;
    std::shared_ptr<SyncableHost::OwnerGuard> m_guard = std::make_shared<SyncableHost::OwnerGuard>();
    // Owns the timer and receives the peers' messages; dies on the main thread.
    std::unique_ptr<QObject> m_context;
    QTimer* m_timer = nullptr;

    std::vector<vey::refptr<SyncableHost>> m_hosts;
    vey::refptr<SyncableHost> m_masterHost;

    vey::refptr<Property> m_requestMaster;
    vey::refptr<Property> m_masterStatus;
    vey::refptr<Property> m_syncToExternal;
    vey::refptr<Property> m_sampleRates;

    // Shared with the audio thread, one value at a time.
    std::atomic<int64_t> m_localTime{0};
    std::atomic<double> m_localBeat{0.0};
    std::atomic<double> m_localTempo{0.0};
    std::atomic<int64_t> m_masterTime{0};
    std::atomic<double> m_masterBeat{0.0};
    std::atomic<double> m_masterTempo{0.0};
    std::atomic<bool> m_masterClockKnown{false};
    std::atomic<int64_t> m_lastMasterTime{0};
    std::atomic<double> m_lastMasterTempo{0.0};
    std::atomic<bool> m_following{false};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_isMaster{false};
    std::atomic<double> m_networkTempo{0.0};
    std::atomic<double> m_sampleRate{44100.0};
    std::atomic<int> m_takeOverCountdown{-1};
    // Recorded by the audio thread, carried out by the next tick.
    std::atomic<bool> m_phaseJumped{false};
    std::atomic<double> m_phaseJumpDelta{0.0};

    NetworkBeatInfo m_lastSentBeatInfo;
    int64_t m_stateChangeTime = 0;
    int m_localState = 0;
    int m_lastSentState = -1;
    int64_t m_lastSentStateTime = -1;
    int m_delegationCountdown = -1;
    bool m_takeOverPending = false;
    int m_delegationCount = 0;

    QMutex m_pendingMutex;
    std::vector<vey::refptr<SyncableHost>> m_pendingAdded;
    std::vector<vey::refptr<veyNetworkExchange::Host>> m_pendingRemoved;
};
