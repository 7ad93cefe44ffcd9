/*
 * Measures how far each peer's clock is from ours by exchanging pings and pongs. A timer on the
 * exchange thread calls updateConnectionMetrics(), which sends each peer a ping with our time; the
 * peer echoes that time and adds its own, and HostTimeController::receive() turns the pong into an
 * offset. The same method answers the peers' pings, so both sides can measure independently. The
 * peer map is guarded by m_mutex, while offsets are atomics that other threads read without it.
 * The timer outlives the controller for a while and reaches it only through a shared guard.
 */
#include "engine/services/NetworkTimeController.h"

#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"
#include "network/exchange/HostEnumerator.h"

#include <QBuffer>
#include <QDataStream>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <time.h>

namespace networkService {

namespace {

const QString ServiceName = QStringLiteral("TimeSynchronization");

} // namespace

QByteArray TimeSyncMessage::write() const
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // Both ends must use one fixed stream version, or the wire format could change with the Qt
    // release. A ping takes 4 + 8 = 12 bytes, a pong 4 + 8 + 8 = 20.
    stream.setVersion(QDataStream::Qt_5_15);
    stream << qint32(type);
    if (type == Ping)
        stream << qint64(t0);
    else if (type == Pong)
        stream << qint64(t0) << qint64(t1);
    return stream.status() == QDataStream::Ok ? data : QByteArray();
}

TimeSyncMessage TimeSyncMessage::read(const QByteArray& packet)
{
    QByteArray copy(packet);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(QDataStream::Qt_5_15);
    qint32 type = 0;
    qint64 t0 = 0, t1 = 0;
    stream >> type;
    if (type == Ping)
        stream >> t0;
    else if (type == Pong)
        stream >> t0 >> t1;
    TimeSyncMessage message;
    // A truncated packet ends here: four bytes that say Ping but carry no time put the stream past
    // its end, and the default message of type 0 goes back.
    if (stream.status() != QDataStream::Ok)
        return message;
    message.type = type;
    message.t0 = t0;
    message.t1 = t1;
    return message;
}

HostTimeController::HostTimeController(NetworkTimeController* controller,
                                       const vey::refptr<veyNetworkExchange::Service>& service)
    : m_controller(controller), m_service(service)
{
    if (m_service)
        connect(m_service.get(), &veyNetworkExchange::Service::readyRead, this,
                &HostTimeController::readyRead);
}

HostTimeController::~HostTimeController() = default;

void HostTimeController::readyRead()
{
    while (m_service && m_service->packetsAvailable()) {
        bool stop = false;
        // The clock is read anew for each packet, so time spent on earlier packets in the queue
        // does not count for the whole batch.
        const QByteArray answer = receive(m_service->readPacket(), NetworkTimeController::now(), &stop);
        if (!answer.isEmpty())
            m_service->writePacketNonBlocking(answer);
        if (stop)
            break;
    }
}

// The order of the tests matters: now and t0 are known to be in range before they are subtracted.
// A round trip of exactly MaxRoundTrip still passes.
bool HostTimeController::isPlausiblePong(int64_t t0, int64_t t1, int64_t now)
{
    // Our clock never runs backwards, so a ping of ours was sent at or before now.
    return now >= 0 && now <= MaxClockTime && t0 >= 0 && t0 <= now && now - t0 <= MaxRoundTrip && t1 >= 0 &&
           t1 <= MaxClockTime;
}

QByteArray HostTimeController::receive(const QByteArray& packet, int64_t now, bool* stop)
{
    if (stop)
        *stop = false;
    const TimeSyncMessage message = TimeSyncMessage::read(packet);
    // Answering a ping touches no measurement state. Its t0 goes back unchanged, because only the
    // sender can interpret it.
    if (message.type == TimeSyncMessage::Ping) {
        TimeSyncMessage pong;
        pong.type = TimeSyncMessage::Pong;
        pong.t0 = message.t0;
        pong.t1 = now;
        return pong.write();
    }
    if (message.type != TimeSyncMessage::Pong)
        return {};
    const int64_t t0 = message.t0, t1 = message.t1;
    // Both times come from the peer: t0 should echo one of our pings and t1 is its clock.
    // Out of range, the arithmetic below would overflow and the offset be garbage.
    if (!isPlausiblePong(t0, t1, now)) {
        qCDebug(lcNetworkServiceTimeController)
            << "Dropped a pong out of range: t0" << t0 << "t1" << t1 << "now" << now;
        return {};
    }
    // The peer is taken to have read its clock halfway through the round trip. With t0 = 1000, now
    // = 1400 and t1 = 5000, half is 200, the peer's clock stands at 5200 now, and the offset is
    // 1400 - 5200 = -3800.
    const int64_t rtt = now - t0;
    const int64_t half = rtt >> 1;
    if (t1 < m_lastPeerTime) {
        // The peer's clock went backwards (ours cannot: a pong from before its ping was
        // dropped above): keep the best round trip, re-anchor on the new peer time.
        if (m_bestHalfRoundTrip != Unmeasured) {
            m_lastPeerTime = t1;
            // Uses the best half round trip known, not this pong's, which may have been slow.
            m_offset.store(now - t1 - m_bestHalfRoundTrip, std::memory_order_relaxed);
            if (stop)
                *stop = true;
        } else {
            // Below 2 ns the half would be 0 or the clocks too coarse to tell, so such a pong
            // records the peer's time but measures nothing.
            if (rtt >= 2) {
                m_bestHalfRoundTrip = half;
                m_offset.store(now - (t1 + half), std::memory_order_relaxed);
            }
            m_lastPeerTime = t1;
        }
        return {};
    }
    // Only a strictly shorter trip replaces the offset; an equal one counts as no improvement and
    // ages the best value.
    if (rtt >= 2 && half < m_bestHalfRoundTrip) {
        m_bestHalfRoundTrip = half;
        m_offset.store(now - (t1 + half), std::memory_order_relaxed);
    } else if (m_bestHalfRoundTrip <= Unmeasured - 3153) {
        // The bound keeps the sum at Unmeasured - 1 or less, so it neither overflows nor reads as
        // unmeasured. Ageing lets later trips win: a best half of 100000 becomes 103152, and a
        // half of 103000 then replaces it.
        m_bestHalfRoundTrip += Ageing;
    }
    m_lastPeerTime = t1;
    return {};
}

void HostTimeController::sendPing(int64_t now)
{
    if (!m_service)
        return;
    TimeSyncMessage ping;
    ping.type = TimeSyncMessage::Ping;
    ping.t0 = now;
    m_service->writePacketNonBlocking(ping.write());
}

NetworkTimeController::NetworkTimeController(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network)
    : m_network(network)
{
    if (!network)
        return;
    m_enumerator = std::make_unique<veyNetworkExchange::HostEnumerator>(network, QStringList{ServiceName});
    // Direct: the slots run on the exchange thread, where the enumerator reports.
    connect(m_enumerator.get(), &veyNetworkExchange::HostEnumerator::hostAdded, this,
            &NetworkTimeController::hostAdded, Qt::DirectConnection);
    connect(m_enumerator.get(), &veyNetworkExchange::HostEnumerator::hostRemoved, this,
            &NetworkTimeController::hostRemoved, Qt::DirectConnection);
    if (QThread* thread = network->thread()) {
        // Created without a parent, since an object with a parent cannot be moved to another
        // thread.
        auto* timer = new QTimer;
        m_timer = timer;
        timer->setInterval(PingInterval);
        timer->moveToThread(thread);
        m_timerGuard->controller = this;
        // The ticks run on the exchange thread after the queued start below: what this thread
        // set up before is handed over with the functor.
        connect(timer, &QTimer::timeout, vey::handedOver([guard = m_timerGuard] {
                    std::lock_guard<std::mutex> lock(guard->mutex);
                    if (guard->controller)
                        guard->controller->updateConnectionMetrics();
                }));
        connect(thread, &QThread::finished, timer, &QObject::deleteLater);
        // A timer can only be started from its own thread, so the start is queued there. The guard
        // already points to this controller by then.
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
    m_enumerator->start();
}

NetworkTimeController::~NetworkTimeController()
{
    if (m_enumerator) {
        disconnect(m_enumerator.get(), nullptr, this, nullptr);
        veyNetworkExchange::HostEnumerator::release(m_enumerator.release());
    }
    {
        // A tick holds this mutex while it uses the controller, so taking it waits for a running
        // tick, and later ticks find null.
        std::lock_guard<std::mutex> lock(m_timerGuard->mutex);
        m_timerGuard->controller = nullptr;
    }
    // The pointer is null if the thread has finished and the timer was deleted with it. Otherwise
    // the deletion is queued to the timer's own thread.
    if (m_timer)
        QMetaObject::invokeMethod(m_timer.data(), &QObject::deleteLater, Qt::QueuedConnection);
    QMutexLocker lock(&m_mutex);
    m_hosts.clear();
}

int64_t NetworkTimeController::now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &time);
    return int64_t(time.tv_sec) * 1000000000 + int64_t(time.tv_nsec);
}

bool NetworkTimeController::offsetOf(const QUuid& peer, int64_t& offset) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_hosts.constFind(peer);
    // The offset argument stays untouched for an unknown peer. A known peer without a measurement
    // returns true with an offset of 0.
    if (it == m_hosts.constEnd())
        return false;
    offset = it.value()->offset();
    return true;
}

QMap<QUuid, vey::refptr<HostTimeController>> NetworkTimeController::hosts() const
{
    QMutexLocker lock(&m_mutex);
    return m_hosts;
}

void NetworkTimeController::hostAdded(vey::refptr<veyNetworkExchange::Host> host)
{
    if (!host)
        return;
    auto controller = vey::makeRefcounted<HostTimeController>(this, host->service(ServiceName).lock());
    QMutexLocker lock(&m_mutex);
    // A peer that is reported again replaces its earlier controller, so its measurement starts
    // from scratch.
    m_hosts.insert(host->peerIdentifier(), controller);
}

void NetworkTimeController::hostRemoved(vey::refptr<veyNetworkExchange::Host> host)
{
    if (!host)
        return;
    QMutexLocker lock(&m_mutex);
    m_hosts.remove(host->peerIdentifier());
}

void NetworkTimeController::updateConnectionMetrics()
{
    // Iterates over a copy of the map, so the lock is not held while pings are written. The clock
    // is read per peer to keep each ping's time close to its sending.
    for (const auto& controller : hosts())
        controller->sendPing(now());
}

} // namespace networkService
