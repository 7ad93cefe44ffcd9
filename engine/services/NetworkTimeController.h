#pragma once

#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/Service.h"

#include "core/refcount/Refcounted.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

class QTimer;
namespace veyNetworkExchange {
class HostEnumerator;
}

namespace networkService {

class NetworkTimeController;

// One "TimeSynchronization" message: a ping (1) carries the sender's time, a pong (2) the
// ping's time and the answering side's time. Big-endian; other types carry nothing.
struct TimeSyncMessage
{
    enum Type : int32_t
    {
        Ping = 1,
        Pong = 2,
    };
    int32_t type = 0;
    int64_t t0 = 0;
    int64_t t1 = 0;

    // Empty on a stream error.
    QByteArray write() const;
    // A packet the stream cannot read is type 0, which is ignored.
    static TimeSyncMessage read(const QByteArray& packet);
};

// The clock offset to one peer, from the ping with the shortest round trip; the best round
// trip ages by 3152 ns per reply, so the offset follows a slow drift.
class HostTimeController : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    static constexpr int64_t Unmeasured = std::numeric_limits<int64_t>::max();
    static constexpr int64_t Ageing = 3152;
    // A pong whose round trip took longer says nothing useful about the offset.
    static constexpr int64_t MaxRoundTrip = 10'000'000'000; // 10 s
    // Clock readings of either side lie in [0, MaxClockTime] (146 years of uptime), which
    // keeps every difference and sum of the offset arithmetic inside 64 bits.
    static constexpr int64_t MaxClockTime = int64_t(1) << 62;

    HostTimeController(NetworkTimeController* controller,
                       const vey::refptr<veyNetworkExchange::Service>& service);
    ~HostTimeController() override;

    // Local clock minus the peer's, in nanoseconds; 0 until measured.
    int64_t offset() const { return m_offset.load(std::memory_order_relaxed); }
    int64_t bestHalfRoundTrip() const { return m_bestHalfRoundTrip.load(std::memory_order_relaxed); }
    const vey::refptr<veyNetworkExchange::Service>& service() const { return m_service; }

    // Takes one packet read at `now`: the answer to send (a pong for a ping), and whether the
    // remaining packets wait for the next call (a clock went backwards).
    QByteArray receive(const QByteArray& packet, int64_t now, bool* stop = nullptr);
    void sendPing(int64_t now);
    // Whether a pong's times are ones a peer answering our ping at `now` can give.
    static bool isPlausiblePong(int64_t t0, int64_t t1, int64_t now);

public slots:
    void readyRead();

private:
    NetworkTimeController* const m_controller;
    const vey::refptr<veyNetworkExchange::Service> m_service;
    std::atomic<int64_t> m_offset{0};
    // Written on the exchange thread, read by the sync control on the main thread.
    std::atomic<int64_t> m_bestHalfRoundTrip{Unmeasured};
    int64_t m_lastPeerTime = std::numeric_limits<int64_t>::min();
};

// The offsets between this player's clock and every peer's that offers "TimeSynchronization",
// from pings every 125 ms on the exchange thread; and the time stamp of the current audio
// block, which the engine's block step writes.
class NetworkTimeController : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    static constexpr int PingInterval = 125; // ms

    // Null network: no peers, no pings; the block time still counts.
    explicit NetworkTimeController(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network = {});
    ~NetworkTimeController() override;

    // The monotonic raw clock in nanoseconds.
    static int64_t now();

    void setBlockTime(int64_t time) { m_blockTime.store(time, std::memory_order_relaxed); }
    int64_t blockTime() const { return m_blockTime.load(std::memory_order_relaxed); }
    // False for a peer without a host controller.
    bool offsetOf(const QUuid& peer, int64_t& offset) const;
    QMap<QUuid, vey::refptr<HostTimeController>> hosts() const;

public slots:
    void hostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void hostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    // Pings every peer with the current time.
    void updateConnectionMetrics();

private:
    vey::refptr<veyNetworkExchange::AbstractNetwork> m_network;
    std::unique_ptr<veyNetworkExchange::HostEnumerator> m_enumerator;
    mutable QMutex m_mutex;
    QPointer<QTimer> m_timer;
    // The ping timer lives on the exchange thread and may fire while this controller goes: it
    // reaches the controller only through this guard, which the destructor clears.
    struct TimerGuard
    {
        std::mutex mutex;
        NetworkTimeController* controller = nullptr;
    };
    std::shared_ptr<TimerGuard> m_timerGuard = std::make_shared<TimerGuard>();
    QMap<QUuid, vey::refptr<HostTimeController>> m_hosts;
    std::atomic<int64_t> m_blockTime{0};
};

} // namespace networkService
