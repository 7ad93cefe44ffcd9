#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace veyNetworkExchange {
class AbstractNetwork;
class Host;
class HostEnumerator;
} // namespace veyNetworkExchange

// Library change notices between players travel as broadcasts: one compact JSON object per
// packet of the exchange service "Broadcast", whose first key is the broadcast id and whose
// value there is the data. The node "Broadcast" under the client takes the text of one
// outgoing broadcast in "Send"; received ones go to the listeners of their id.
class BroadcastController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
public:
    using Callback =
        std::function<void(const vey::refptr<veyNetworkExchange::Host>& sender, const QJsonObject& data)>;

    // Peers' packets larger than this are dropped unread: our own broadcasts are a few
    // hundred bytes, and parsing is the work a peer could otherwise make us do.
    static constexpr int MaxReceivedSize = 32 * 1024;

    // Without an exchange there are no peers; "Send" and the listeners still work.
    BroadcastController(const vey::refptr<veyNetworkExchange::AbstractNetwork>& exchange,
                        StateNode* parentNode);
    ~BroadcastController() override;

    // Handles are consecutive and never given twice.
    int addListener(const QString& broadcastId, Callback callback);
    // Once it returns the listener is called no more: a call running on another thread is
    // waited for (one on this thread, the listener removing itself, is not).
    void removeListener(int handle);
    // Calls the listeners of the id with the data, in the order they were added. They run
    // outside the controller's lock, so a peer's slow message holds up no sender and no
    // other delivery, and a listener may send or add and remove listeners.
    void deliver(const vey::refptr<veyNetworkExchange::Host>& sender, const QString& broadcastId,
                 const QJsonObject& data);

    // The peers followed, in order of arrival.
    QList<vey::refptr<veyNetworkExchange::Host>> hosts() const;
    veyNetworkExchange::HostEnumerator* hostEnumerator() const { return m_enumerator; }

    void stateChanged(Property* property) override;

    // The announcement that a track's performance data changed on this player.
    static QString performanceDataChangedMessage(const QString& databaseUuid, long long trackId);

public slots:
    // Any thread; the packets are handed to the exchange thread without waiting.
    void sendBroadcast(QString broadcastId, QJsonObject data);
    void onReadyRead();
    void onHostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void onHostRemoved(vey::refptr<veyNetworkExchange::Host> host);

private:
    struct Listener
    {
        Callback callback;
        // Calls running now, and whether it was removed; under the mutex.
        int running = 0;
        bool removed = false;
    };
    struct Registration
    {
        int handle;
        std::shared_ptr<Listener> listener;
    };

    // Under the lock: waits until no other thread runs the listener.
    void waitUntilIdle(std::unique_lock<std::mutex>& lock, const Listener& listener);

    void readPackets(const vey::refptr<veyNetworkExchange::Host>& sender, QObject* service);

    vey::refptr<Property> m_send;
    veyNetworkExchange::HostEnumerator* m_enumerator = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_listenerIdle;
    QList<vey::refptr<veyNetworkExchange::Host>> m_hosts;
    QMap<QString, QList<Registration>> m_listeners;
    int m_nextHandle = 0;
};

// The broadcast id (the first key in key order) and its data (an empty object when the value
// is no object). False, with nothing written, for an object without keys or an empty first key.
bool splitBroadcastMessage(const QJsonObject& message, QString& broadcastId, QJsonObject& data);

// What a packet from a peer is: a broadcast (id and data written), or why it is not.
enum class BroadcastPacket
{
    Broadcast,
    TooLarge, // over BroadcastController::MaxReceivedSize bytes; not parsed
    NotJson,  // the parser's text in error
    NoBroadcast,
};
BroadcastPacket parseBroadcast(const QByteArray& packet, QString& broadcastId, QJsonObject& data,
                               QString& error);
