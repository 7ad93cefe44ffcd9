/*
 * Agrees with the peers on the network which one is the beat master, and follows that master's
 * beat or sends out its own. Peers and packets arrive on the exchange thread and are queued for
 * the main thread, where receive and the timer's updateConnectionMetrics hold the election by
 * comparing how long each side has been in its state. The audio thread meets this only through
 * atomics: it reports the local beat, asks for the phase error and records phase jumps. A shared
 * guard with a mutex and an owner pointer keeps late callbacks from reaching a destroyed control.
 */
#include "engine/sync/NetworkSyncControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/services/NetworkTimeController.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/HostEnumerator.h"
#include "network/exchange/Service.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <cmath>
#include <limits>

using namespace deckprops;

namespace {

const QString ServiceName = QStringLiteral("Syncing");
// write and read must set the same version on both ends, since QDataStream's encoding depends on
// it.
constexpr int StreamVersion = QDataStream::Qt_5_15;

bool isFiniteNumber(double v)
{
    return std::isfinite(v);
}

bool timeInRange(int64_t t)
{
    return t >= 0 && t <= SyncMessage::MaxTime;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Wire format

QByteArray SyncMessage::write() const
{
    QByteArray packet;
    QDataStream stream(&packet, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << qint32(type);
    // After the 4-byte type, beat messages carry 24 more bytes and a state message 10. Releases
    // and requests are the type alone.
    switch (type) {
    case BeatInfo:
    case MasterDeclared:
        stream << qint64(time) << beat << tempo;
        break;
    case State:
        stream << qint64(time) << qint16(state);
        break;
    default:
        break;
    }
    // A failed write gives an empty packet, which sendToAllHosts drops.
    return stream.status() == QDataStream::Ok ? packet : QByteArray();
}

// Returns the default message for anything it refuses: the fields are copied over only after every
// check has passed, so a caller never sees half a packet.
SyncMessage SyncMessage::read(const QByteArray& packet)
{
    SyncMessage m;
    if (packet.isEmpty())
        return m;
    QDataStream stream(packet);
    stream.setVersion(StreamVersion);
    qint32 type = 0;
    stream >> type;
    qint64 time = 0;
    double beat = 0.0, tempo = 0.0;
    qint16 state = 0;
    // A short packet leaves the missing fields at 0.
    switch (type) {
    case BeatInfo:
    case MasterDeclared:
        stream >> time >> beat >> tempo;
        // A beat packet cut off before its tempo reads 0 there and is refused here. Writing the
        // test as !(tempo > 0.0) covers zero and negative tempos alike.
        if (!timeInRange(time) || !isFiniteNumber(beat) || !isFiniteNumber(tempo) || !(tempo > 0.0) ||
            tempo > MaxTempo)
            return m;
        break;
    case State:
        stream >> time >> state;
        if (!timeInRange(time) || state < 0 || state > 2)
            return m;
        break;
    case MasterReleased:
    case RequestMaster:
        break;
    default:
        return m;
    }
    m.type = type;
    m.time = time;
    m.beat = beat;
    m.tempo = tempo;
    m.state = state;
    return m;
}

// ---------------------------------------------------------------------------------------------
// SyncableHost

SyncableHost::SyncableHost(const std::shared_ptr<OwnerGuard>& guard, QObject* ownerContext,
                           const vey::refptr<veyNetworkExchange::Host>& host)
    : m_guard(guard), m_context(ownerContext), m_host(host), m_peer(host ? host->peerIdentifier() : QUuid())
{
    if (host)
        m_service = host->service(ServiceName).lock();
    // A host without the service still becomes a peer; it receives nothing, and sendMessageData
    // returns without writing.
    if (m_service)
        connect(m_service.get(), &veyNetworkExchange::Service::readyRead, this, &SyncableHost::readyRead);
    stateTime = networkService::NetworkTimeController::now();
}

SyncableHost::~SyncableHost()
{
    m_marker.store(0);
}

void SyncableHost::sendMessageData(const QByteArray& packet)
{
    if (!isValid())
        qFatal("SYNCABLEHOST::SENDMESSAGEDATA: LOCAL MAGIC NUMBER CHECK FAILED");
    if (!m_service)
        return;
    if (m_host && !m_host->canaryIntact())
        qFatal("SYNCABLEHOST::SENDMESSAGEDATA: HOST MAGIC NUMBER CHECK FAILED");
    // A host without addresses is skipped silently, whereas a failed marker check ends the
    // program.
    if (m_host && !m_host->addresses().isEmpty())
        m_service->write(packet, false);
}

// State 0 counts as no time at all, so an idle peer gains no seniority however long it has been
// idle.
int64_t SyncableHost::elapsed(int64_t now) const
{
    return state == 0 ? 0 : NetworkSyncControl::elapsedSince(stateTime, now);
}

void SyncableHost::readyRead()
{
    // Drains the queue, because several packets may be waiting behind one signal.
    while (m_service && m_service->packetsAvailable()) {
        const SyncMessage message = SyncMessage::read(m_service->readPacket());
        if (message.type == SyncMessage::Ignored || !m_guard)
            continue;
        // The owner's state belongs to the main thread. Its end clears the guard before it
        // deletes the context, so the context is posted to only under the guard's lock while the
        // owner is there: a post made after the context's end would reach freed memory, and
        // one made before it goes with the context.
        const vey::refptr<SyncableHost> self(this);
        const std::shared_ptr<OwnerGuard> guard = m_guard;
        std::lock_guard<std::mutex> posting(guard->mutex);
        if (!guard->owner || !m_context)
            continue;
        // The queued call holds references to the peer and the guard, so both outlive the exchange
        // thread's interest in them.
        QMetaObject::invokeMethod(
            m_context.data(),
            [self, guard, message] {
                // The owner may have gone between the post and this call, so it is looked up
                // again. The mutex is not recursive: nothing reached from receive may lock the
                // guard.
                std::lock_guard<std::mutex> lock(guard->mutex);
                if (guard->owner)
                    guard->owner->receive(self, message);
            },
            Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------------
// NetworkSyncControl

int64_t NetworkSyncControl::elapsedSince(int64_t stamp, int64_t now)
{
    // A stamp that is not before now is taken as made before the clock wrapped: the rest up to the
    // maximum plus now. Ten before the maximum and a now of 5 give 15. The unsigned arithmetic
    // avoids signed overflow on the way.
    if (stamp < now)
        return now - stamp;
    return int64_t(uint64_t(std::numeric_limits<int64_t>::max()) - uint64_t(stamp) + uint64_t(now));
}

NetworkSyncControl::NetworkSyncControl(
    vey::INode* parent, NetworkSyncInjection* sync, const vey::refptr<StateMap>& stateMap,
    const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
    const vey::refptr<networkService::NetworkTimeController>& timeController)
    : RefcountedStateNode(parent, "Network", stateMap), m_sync(sync), m_network(network),
      m_timeController(timeController), m_context(std::make_unique<QObject>())
{
    if (!QElapsedTimer::isMonotonic())
        qFatal("The timer is not monotonic and could overflow; Check if this is feasible");
    m_guard->owner = this;
    m_requestMaster = createProperty("RequestMaster", StateValue::makeEmptyActionTrigger(), Observe | Keep);
    m_masterStatus =
        createProperty("MasterStatus", StateValue::makeTwoStateValue("Slave", "Master", false), Keep);
    // Locked until updateNetworkSyncAvailable finds a peer and a local state of 2.
    if (m_requestMaster)
        setEditable(m_requestMaster.get(), false);
    if (StateMap* map = stateMap.get()) {
        m_syncToExternal = map->findProperty("/Client/Preferences/SyncToExternal");
        m_sampleRates = map->findProperty("/Host/AudioDeviceSampleRates");
        m_syncToExternal->addObserver(this);
        m_sampleRates->addObserver(this);
        m_enabled.store(isOn(m_syncToExternal.get()));
        // Runs the handler once by hand, so the rate already selected is parsed the same way as
        // later changes.
        stateChanged(m_sampleRates.get());
    }
    stampState();
    m_timer = new QTimer(m_context.get());
    m_timer->setInterval(TickInterval);
    // The callbacks capture the guard instead of this object, so one that runs late finds a null
    // owner.
    const std::shared_ptr<SyncableHost::OwnerGuard> guard = m_guard;
    QObject::connect(m_timer, &QTimer::timeout, m_context.get(), [guard] {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->owner)
            guard->owner->updateConnectionMetrics();
    });
    m_timer->start();
    if (m_network) {
        m_enumerator =
            std::make_unique<veyNetworkExchange::HostEnumerator>(m_network, QStringList{ServiceName});
        // Reported on the exchange thread.
        QObject::connect(
            m_enumerator.get(), &veyNetworkExchange::HostEnumerator::hostAdded, m_context.get(),
            [guard](vey::refptr<veyNetworkExchange::Host> host) {
                std::lock_guard<std::mutex> lock(guard->mutex);
                if (guard->owner)
                    guard->owner->hostAdded(host);
            },
            Qt::DirectConnection);
        QObject::connect(
            m_enumerator.get(), &veyNetworkExchange::HostEnumerator::hostRemoved, m_context.get(),
            [guard](vey::refptr<veyNetworkExchange::Host> host) {
                std::lock_guard<std::mutex> lock(guard->mutex);
                if (guard->owner)
                    guard->owner->hostRemoved(host);
            },
            Qt::DirectConnection);
        // Started only after both signals are connected, so that the first hosts are not missed.
        m_enumerator->start();
    }
}

NetworkSyncControl::~NetworkSyncControl()
{
    {
        // Must come first. Taking the lock waits for a callback that is still running, and
        // callbacks after it find no owner.
        std::lock_guard<std::mutex> lock(m_guard->mutex);
        m_guard->owner = nullptr;
    }
    if (m_enumerator)
        m_enumerator->disconnect(m_context.get());
    if (m_timer)
        m_timer->disconnect(m_context.get());
    QObject* context = m_context.release();
    // A QObject with a timer may be deleted directly only on its own thread; from another one the
    // deletion is left to that thread's event loop. The timer is its child and goes with it.
    if (context->thread() == QThread::currentThread())
        delete context;
    else
        context->deleteLater();
    for (Property* p : {m_syncToExternal.get(), m_sampleRates.get()})
        if (p)
            p->removeObserver(this);
    m_enumerator.reset();
    m_masterHost = nullptr;
    m_hosts.clear();
    QMutexLocker lock(&m_pendingMutex);
    m_pendingAdded.clear();
    m_pendingRemoved.clear();
}

int64_t NetworkSyncControl::now() const
{
    return networkService::NetworkTimeController::now();
}

void NetworkSyncControl::stampState()
{
    m_stateChangeTime = now();
}

// Following needs the preference on, the role elsewhere and an adopted peer. The audio thread asks
// this for each block it leads, hence the atomics.
bool NetworkSyncControl::isFollowingMaster() const
{
    return m_enabled.load() && !m_isMaster.load() && m_following.load();
}

void NetworkSyncControl::setNetworkTempo(double tempo)
{
    if (isFiniteNumber(tempo))
        m_networkTempo.store(tempo, std::memory_order_relaxed);
}

void NetworkSyncControl::setLocalBeatInfo(double beat)
{
    // The beat belongs to the block, so the block's time is preferred; without a controller or a
    // positive time the current time stands in.
    int64_t time = m_timeController ? m_timeController->blockTime() : 0;
    if (time <= 0)
        time = now();
    m_localTime.store(time, std::memory_order_relaxed);
    m_localBeat.store(beat, std::memory_order_relaxed);
    m_localTempo.store(networkTempo(), std::memory_order_relaxed);
}

// Gives the beats to add to the local clock to meet the master, or 0 when there is nothing to
// correct. Without a measured clock offset the master's times mean nothing here, so that gives 0
// too.
double NetworkSyncControl::networkPhaseError()
{
    if (m_isMaster.load() || !m_following.load() || !m_masterClockKnown.load())
        return 0.0;
    const int64_t t = m_masterTime.load(std::memory_order_relaxed);
    const double b = m_masterBeat.load(std::memory_order_relaxed);
    const double tempo = m_masterTempo.load(std::memory_order_relaxed);
    const int64_t lastTime = m_lastMasterTime.load(std::memory_order_relaxed);
    // A report that has already led to a correction must not be applied again in the following
    // blocks.
    if (t == lastTime && tempo == m_lastMasterTempo.load(std::memory_order_relaxed))
        return 0.0;
    // Time going backwards, as after a change of master, only sets a new reference; corrections
    // resume with the next report.
    if (t < lastTime) {
        m_lastMasterTime.store(t, std::memory_order_relaxed);
        m_lastMasterTempo.store(tempo, std::memory_order_relaxed);
        return 0.0;
    }
    const int64_t current = now();
    // A report that lies ahead of the local clock is left unconsumed and looked at again in a
    // later block.
    if (t > current)
        return 0.0;
    m_networkTempo.store(tempo, std::memory_order_relaxed);
    // Projects the master's beat to now. At 120 BPM a report 250 ms old at beat 3.75 gives 4.25,
    // so 0.25 in the bar; against a local 3.5 the difference is -3.25, folded to +0.75.
    double e = std::fmod(tempo / 60.0 * double(current - t) / 1e9 + b, 4.0) -
               m_localBeat.load(std::memory_order_relaxed);
    if (e > 2.0)
        e -= 4.0;
    else if (e < -2.0)
        e += 4.0;
    const double rate = m_sampleRate.load(std::memory_order_relaxed);
    // The tolerance is three samples: about 0.000136 beats at 120 BPM and 44100 Hz. The clocks
    // then agree, so a waiting take-over is called off. The report is not marked as used, so drift
    // is still measured against it.
    if (std::fabs(e) < tempo / (rate * 60.0) * 3.0) {
        m_takeOverCountdown.store(-1);
        return 0.0;
    }
    m_lastMasterTime.store(t, std::memory_order_relaxed);
    m_lastMasterTempo.store(tempo, std::memory_order_relaxed);
    return e;
}

// Audio thread. The delta is stored before the flag is released, so the tick that takes the flag
// reads a matching or newer delta.
void NetworkSyncControl::phaseJumped(double, double delta)
{
    m_phaseJumpDelta.store(delta, std::memory_order_relaxed);
    m_phaseJumped.store(true, std::memory_order_release);
}

void NetworkSyncControl::refresh()
{
    updateLocalState();
    if (m_sync)
        m_sync->updateSpeedEditable();
}

bool NetworkSyncControl::anyHostClaimsMaster() const
{
    for (const auto& h : m_hosts)
        if (h->claimsMaster)
            return true;
    return false;
}

bool NetworkSyncControl::anyHostInState2() const
{
    for (const auto& h : m_hosts)
        if (h->state == 2)
            return true;
    return false;
}

// With the preference off the answer is false whatever the peers report.
bool NetworkSyncControl::anyHostSyncing() const
{
    if (!m_enabled.load())
        return false;
    for (const auto& h : m_hosts)
        if (h->state == 1 || h->state == 2)
            return true;
    return false;
}

NetworkBeatInfo NetworkSyncControl::masterBeatInfo() const
{
    if (!m_masterHost)
        return {};
    return m_masterHost->beatInfo;
}

vey::refptr<SyncableHost> NetworkSyncControl::selectMasterHost() const
{
    const int64_t t = now();
    // Peers in state 2 come first, and only without one do those in state 1 count. A peer five
    // seconds in state 2 beats one a minute in state 1.
    for (int wanted : {2, 1}) {
        vey::refptr<SyncableHost> best;
        int64_t bestElapsed = -1;
        for (const auto& h : m_hosts) {
            const bool candidate = wanted == 2 ? h->state == 2 : (h->state == 1 || h->state == 2);
            // The longest time in the state wins and the first peer on ties. Starting from -1 lets
            // a peer with 0 elapsed be chosen.
            if (candidate && h->elapsed(t) > bestElapsed) {
                best = h;
                bestElapsed = h->elapsed(t);
            }
        }
        if (best)
            return best;
    }
    return nullptr;
}

void NetworkSyncControl::sendToAllHosts(const SyncMessage& message)
{
    const QByteArray packet = message.write();
    if (packet.isEmpty())
        return;
    for (const auto& h : m_hosts) {
        if (!h->isValid())
            qFatal("NETWORKSYNCCONTROL::sendToAllHosts - SYNCABLEHOST MAGIC NUMBER CHECK FAILED");
        const vey::refptr<veyNetworkExchange::Host>& host = h->host();
        if (host && !host->canaryIntact())
            qFatal("SYNCABLEHOST::SENDMESSAGEDATA: HOST MAGIC NUMBER CHECK FAILED");
        if (h->service() && host && host->isConnected())
            h->service()->write(packet, false);
    }
}

// Asks a single peer, the best candidate. That peer decides for itself in receive, so the role may
// stay free.
void NetworkSyncControl::requestMaster()
{
    const vey::refptr<SyncableHost> peer = selectMasterHost();
    if (!peer)
        return;
    SyncMessage request;
    request.type = SyncMessage::RequestMaster;
    peer->sendMessageData(request.write());
}

void NetworkSyncControl::setMasterFlag(bool on)
{
    m_isMaster.store(on);
}

void NetworkSyncControl::setMaster(bool on)
{
    if (on) {
        // Only a beat-synced device may lead; the request is dropped in the other states.
        if (m_localState != 2)
            return;
        setMasterFlag(true);
        if (m_masterHost) {
            // Beat packets of the former master may still be under way. The block keeps receive
            // from adopting it again for that many ticks.
            m_masterHost->adoptBlock = CountdownTicks;
            m_masterHost = nullptr;
            m_following.store(false);
        }
        m_takeOverCountdown.store(-1);
        m_delegationCountdown = -1;
        SyncMessage declared;
        declared.type = SyncMessage::MasterDeclared;
        declared.time = m_localTime.load(std::memory_order_relaxed);
        declared.beat = m_localBeat.load(std::memory_order_relaxed);
        declared.tempo = m_localTempo.load(std::memory_order_relaxed);
        // A peer would refuse a tempo of 0 in SyncMessage::read, so such a declaration is not
        // sent. The role is held all the same, and the beat follows with the tick once it changes.
        if (declared.tempo > 0.0 && isFiniteNumber(declared.beat))
            sendToAllHosts(declared);
        m_lastSentBeatInfo = {declared.time, declared.beat, declared.tempo};
        return;
    }
    if (!m_isMaster.load())
        return;
    setMasterFlag(false);
    SyncMessage released;
    released.type = SyncMessage::MasterReleased;
    sendToAllHosts(released);
    // With no successor known, the next check waits for the countdown, which leaves the peers time
    // to declare themselves.
    if (!m_masterHost)
        m_delegationCountdown = CountdownTicks;
}

// Passes the master's report to networkPhaseError on the audio thread, with the time already in
// the local clock.
void NetworkSyncControl::storeMasterInfo(const NetworkBeatInfo& info, bool clockKnown)
{
    m_masterTime.store(info.time, std::memory_order_relaxed);
    m_masterBeat.store(info.beat, std::memory_order_relaxed);
    m_masterTempo.store(info.tempo, std::memory_order_relaxed);
    m_masterClockKnown.store(clockKnown);
}

// Adopts a peer as master, or with null ends the following. Adopting a peer gives up the local
// role, so the two are not held together.
void NetworkSyncControl::setMasterHost(const vey::refptr<SyncableHost>& peer, const NetworkBeatInfo& info)
{
    if (peer != m_masterHost) {
        m_masterHost = peer;
        m_following.store(bool(peer));
    }
    if (peer) {
        storeMasterInfo(info, peer->clockKnown);
        m_takeOverCountdown.store(-1);
        m_delegationCountdown = -1;
        if (isMaster()) {
            // Marks this report as used, so the clock that was leading until now is corrected from
            // the next report on. The peer is already stored at this point, so setMaster(false)
            // starts no delegation countdown.
            m_lastMasterTime.store(info.time, std::memory_order_relaxed);
            m_lastMasterTempo.store(info.tempo, std::memory_order_relaxed);
            setMaster(false);
        }
    } else {
        // Clearing the known clock makes networkPhaseError return 0 from here on.
        storeMasterInfo({}, false);
        refresh();
        if (!m_isMaster.load())
            m_delegationCountdown = CountdownTicks;
    }
    if (m_sync)
        m_sync->updateSpeedEditable();
}

void NetworkSyncControl::updateLocalState()
{
    const bool enabled = m_enabled.load();
    if (enabled && beatSynced()) {
        // The stamp is kept while the state lasts. Restamping would throw away the seniority that
        // decides the election.
        if (m_localState == 2)
            return;
        m_localState = 2;
        stampState();
        if (enabled && !m_masterHost && !m_isMaster.load()) {
            const vey::refptr<SyncableHost> p = selectMasterHost();
            const int64_t t = now();
            // Without a senior peer the role is claimed, but only as pending:
            // updateConnectionMetrics completes it when the clock's next phase jump arrives.
            if ((!p || p->elapsed(t) < elapsedSince(m_stateChangeTime, t)) && beatSynced())
                m_takeOverPending = true;
        }
        return;
    }
    const int state = enabled && m_sync && m_sync->hasActiveSyncedDeck() ? 1 : 0;
    if (state == m_localState)
        return;
    m_localState = state;
    stampState();
    // A master that is no longer beat-synced releases the role first and then asks a peer to take
    // it.
    if (m_isMaster.load()) {
        setMaster(false);
        requestMaster();
    }
}

// Reached when a peer vanishes or falls silent. The senior remaining device takes over at once,
// and the others wait out a countdown.
void NetworkSyncControl::masterLost(const vey::refptr<SyncableHost>& peer)
{
    if (peer == m_masterHost)
        setMasterHost(nullptr, {});
    if (m_localState != 2 || m_masterHost)
        return;
    const int64_t t = now();
    int64_t oldest = 0;
    for (const auto& h : m_hosts)
        if (h != peer && (h->state == 1 || h->state == 2))
            oldest = std::max(oldest, h->elapsed(t));
    // With 20 s in the state against a rival's 8 s the role is taken now; against 30 s the rival
    // gets the countdown to declare itself.
    if (oldest < elapsedSince(m_stateChangeTime, t))
        setMaster(true);
    else
        m_takeOverCountdown.store(CountdownTicks);
}

// Fills a vacant role. In state 2 the device leads unless a candidate peer is at least as senior;
// in state 1 it must first promote a deck of its own.
void NetworkSyncControl::checkAndDelegateMaster()
{
    if (!m_enabled.load() || m_masterHost || m_isMaster.load()) {
        m_delegationCount = 0;
        return;
    }
    const int64_t t = now();
    const int64_t own = elapsedSince(m_stateChangeTime, t);
    const vey::refptr<SyncableHost> p = selectMasterHost();
    if (m_localState == 2) {
        if (!(p && p->elapsed(t) >= own) && beatSynced())
            setMaster(true);
    } else if (m_localState == 1) {
        if (!p || p->elapsed(t) < own) {
            if (m_sync && m_sync->promoteLocalDeck())
                m_takeOverPending = true;
            else
                ++m_delegationCount;
        } else {
            ++m_delegationCount;
            // A senior peer gets three checks to act. From the fourth on this device promotes a
            // deck itself, and a failed promotion starts the count again.
            if (m_delegationCount > 3) {
                if (m_sync && m_sync->promoteLocalDeck())
                    m_takeOverPending = true;
                else
                    m_delegationCount = 0;
            }
        }
    }
}

void NetworkSyncControl::updateNetworkSyncAvailable()
{
    if (m_requestMaster)
        setEditableIfChanged(m_requestMaster.get(),
                             m_enabled.load() && !m_hosts.empty() && m_localState == 2);
}

// Runs on the exchange thread, so the peer is only queued; m_hosts is touched on the main thread,
// at the next tick.
void NetworkSyncControl::hostAdded(const vey::refptr<veyNetworkExchange::Host>& host)
{
    if (!host)
        return;
    auto peer = vey::makeRefcounted<SyncableHost>(m_guard, m_context.get(), host);
    QMutexLocker lock(&m_pendingMutex);
    m_pendingAdded.push_back(peer);
}

void NetworkSyncControl::hostRemoved(const vey::refptr<veyNetworkExchange::Host>& host)
{
    if (!host)
        return;
    QMutexLocker lock(&m_pendingMutex);
    m_pendingRemoved.push_back(host);
}

void NetworkSyncControl::updateConnectionMetrics()
{
    // 1. Peers that came and went on the exchange thread.
    std::vector<vey::refptr<SyncableHost>> added;
    std::vector<vey::refptr<veyNetworkExchange::Host>> removed;
    {
        // The lists are swapped out, so the exchange thread is not held up while packets are
        // written below.
        QMutexLocker lock(&m_pendingMutex);
        added.swap(m_pendingAdded);
        removed.swap(m_pendingRemoved);
    }
    for (const auto& peer : added) {
        m_hosts.push_back(peer);
        SyncMessage announce;
        announce.type = SyncMessage::State;
        // The time of the last change is sent, not the current one, so the newcomer can rank this
        // device by its real seniority.
        announce.time = m_stateChangeTime;
        announce.state = int16_t(m_localState);
        peer->sendMessageData(announce.write());
        updateNetworkSyncAvailable();
    }
    for (const auto& host : removed) {
        for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
            if ((*it)->host() != host && (*it)->peerIdentifier() != host->peerIdentifier())
                continue;
            // This reference keeps the peer alive after the erase, for the masterLost call. The
            // erase also ends the iterator, hence the break further down.
            const vey::refptr<SyncableHost> peer = *it;
            m_hosts.erase(it);
            if (peer == m_masterHost)
                masterLost(peer);
            updateNetworkSyncAvailable();
            break;
        }
    }

    // The global clock's phase jumps, recorded on the audio thread.
    if (m_phaseJumped.exchange(false, std::memory_order_acquire)) {
        const double delta = m_phaseJumpDelta.load(std::memory_order_relaxed);
        // A pending take-over waited for this jump: the clock has now taken the promoted deck's
        // phase, so the beat declared is the one to follow.
        if (m_takeOverPending) {
            m_takeOverPending = false;
            if (!m_isMaster.load() && m_localState == 2)
                setMaster(true);
        } else if (isMaster() && std::fabs(delta) > 1e-12) {
            // A jump without a pending take-over moves the beat the peers follow, so the role is
            // released and offered to a peer.
            setMaster(false);
            requestMaster();
        }
    }

    // 2. The status shown.
    if (m_masterStatus && isOn(m_masterStatus.get()) != m_isMaster.load()) {
        // GlobalSyncControl observes this property and re-evaluates the tempo controls.
        setOn(m_masterStatus.get(), m_isMaster.load());
        if (m_sync)
            m_sync->updateSpeedEditable();
    }

    // 3. A new local state is announced.
    if (m_localState != m_lastSentState || m_stateChangeTime != m_lastSentStateTime) {
        // The release goes out before the new state is announced. If nobody claims the role, the
        // countdown starts instead, and it leads to a take-over only while beat-synced.
        if (m_isMaster.load() && m_localState != 2) {
            setMaster(false);
            requestMaster();
        } else if (!anyHostClaimsMaster()) {
            m_takeOverCountdown.store(CountdownTicks);
        }
        updateNetworkSyncAvailable();
        SyncMessage announce;
        announce.type = SyncMessage::State;
        announce.time = m_stateChangeTime;
        announce.state = int16_t(m_localState);
        sendToAllHosts(announce);
        m_lastSentState = m_localState;
        m_lastSentStateTime = m_stateChangeTime;
    }

    // 4. The master's beat.
    if (m_isMaster.load() && !m_hosts.empty()) {
        const NetworkBeatInfo local{m_localTime.load(std::memory_order_relaxed),
                                    m_localBeat.load(std::memory_order_relaxed),
                                    m_localTempo.load(std::memory_order_relaxed)};
        // Only the beat and tempo count as news; a newer time alone sends nothing.
        if (local.beat != m_lastSentBeatInfo.beat || local.tempo != m_lastSentBeatInfo.tempo) {
            SyncMessage beat;
            beat.type = SyncMessage::BeatInfo;
            beat.time = local.time;
            beat.beat = local.beat;
            beat.tempo = local.tempo;
            // A tempo of 0 means no beat to follow yet: nothing is sent a peer would refuse.
            if (local.tempo > 0.0 && isFiniteNumber(local.beat) && timeInRange(local.time))
                sendToAllHosts(beat);
            m_lastSentBeatInfo = local;
        }
    }

    // 5. Take-over countdown.
    int countdown = m_takeOverCountdown.load();
    if (countdown != -1) {
        // -1 means no countdown. The tick that brings it to 0 claims the role and puts it back to
        // -1.
        if (--countdown <= 0) {
            if (m_enabled.load() && beatSynced())
                setMaster(true);
            countdown = -1;
        }
        // The audio thread may have cancelled it meanwhile.
        int expected = m_takeOverCountdown.load();
        // The exchange succeeds only if the value is still the one just read, so a cancellation by
        // networkPhaseError in between is not overwritten.
        if (expected != -1)
            m_takeOverCountdown.compare_exchange_strong(expected, countdown);
    }

    // 6. Delegation.
    if (--m_delegationCountdown <= 0) {
        // A countdown of -1 also lands here on the next tick; the check then returns at once if
        // there is a master.
        checkAndDelegateMaster();
        m_delegationCountdown = CountdownTicks;
    }

    // 7. Per peer: adoption block, silence of a master, clock offset.
    const std::vector<vey::refptr<SyncableHost>> peers = m_hosts;
    for (const auto& peer : peers) {
        peer->adoptBlock = std::max(0, peer->adoptBlock - 1);
        // Silence is counted only for peers that declared themselves master, and each beat or
        // declaration resets the count.
        if (peer->claimsMaster && ++peer->silentTicks > SilentTicksAllowed) {
            peer->claimsMaster = false;
            if (peer->host() && peer->host()->canaryIntact())
                masterLost(peer);
        }
        int64_t offset = 0;
        bool known = false;
        if (m_timeController) {
            const auto controllers = m_timeController->hosts();
            const auto it = controllers.find(peer->peerIdentifier());
            if (it != controllers.end() && it.value()) {
                offset = it.value()->offset();
                // An offset without a measured round trip is not trusted for following; for the
                // current master this is passed to the audio thread below.
                known = it.value()->bestHalfRoundTrip() != networkService::HostTimeController::Unmeasured;
            }
        }
        peer->clockOffset = offset;
        peer->clockKnown = known;
        if (peer == m_masterHost)
            m_masterClockKnown.store(known);
    }
}

void NetworkSyncControl::receive(const vey::refptr<SyncableHost>& peer, const SyncMessage& message)
{
    // A queued message may outlive its peer's removal or arrive before a tick has listed it; both
    // are dropped.
    if (!peer || std::find(m_hosts.begin(), m_hosts.end(), peer) == m_hosts.end())
        return;
    // Into the local clock.
    const NetworkBeatInfo info{message.time + peer->clockOffset, message.beat, message.tempo};
    switch (message.type) {
    case SyncMessage::BeatInfo:
        peer->beatInfo = info;
        peer->silentTicks = 0;
        // The current master's report only refreshes the stored beat. Another peer's beat is
        // adopted when the role is vacant, the preference is on and no adoption block runs.
        if (peer == m_masterHost)
            storeMasterInfo(info, peer->clockKnown);
        else if (peer->adoptBlock == 0 && m_enabled.load() && !m_masterHost)
            setMasterHost(peer, info);
        break;
    case SyncMessage::MasterReleased:
        peer->claimsMaster = false;
        if (peer == m_masterHost)
            setMasterHost(nullptr, {});
        break;
    case SyncMessage::MasterDeclared:
        peer->beatInfo = info;
        peer->silentTicks = 0;
        peer->claimsMaster = true;
        // A declaration wins over any present master, this device included: setMasterHost then
        // releases the local role.
        setMasterHost(peer, info);
        break;
    case SyncMessage::State:
        peer->state = message.state;
        // Converted to the local clock, because elapsed compares it with local times.
        peer->stateTime = message.time + peer->clockOffset;
        if (peer == m_masterHost && m_localState == 2 && m_takeOverCountdown.load() == -1)
            m_takeOverCountdown.store(CountdownTicks);
        if (m_sync)
            m_sync->postAnyOtherDeviceSynced(anyHostSyncing());
        break;
    case SyncMessage::RequestMaster:
        // A beat-synced device takes the role at once. One in state 1 has to promote a deck and
        // then wait for the phase jump that completes the take-over.
        if (m_localState == 2)
            setMaster(true);
        else if (m_localState == 1 && m_sync && m_sync->promoteLocalDeck())
            m_takeOverPending = true;
        break;
    default:
        break;
    }
}

void NetworkSyncControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_requestMaster.get()) {
        if (!isOn(property) || m_localState != 2)
            return;
        setMaster(true);
        // Resets the trigger; the notification this causes finds it off and returns above.
        setOn(property, false);
    } else if (property == m_syncToExternal.get()) {
        const bool enabled = isOn(property);
        if (enabled == m_enabled.load())
            return;
        // Stored before updateLocalState, which reads it. Switching off drops the state to 0, and
        // a master then releases its role.
        m_enabled.store(enabled);
        updateLocalState();
        updateNetworkSyncAvailable();
        if (m_sync)
            m_sync->updateSpeedEditable();
    } else if (property == m_sampleRates.get()) {
        const QStringList rates = entries(property);
        const int index = selectedIndex(property);
        // No selection, or an entry that is not a positive number, leaves the former rate in
        // place.
        if (index >= 0 && index < rates.size()) {
            bool ok = false;
            const double rate = rates[index].toDouble(&ok);
            if (ok && rate > 0.0 && isFiniteNumber(rate))
                m_sampleRate.store(rate);
        }
    }
}
