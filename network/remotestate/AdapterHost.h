#pragma once

#include "core/refcount/Refcounted.h"
#include "network/remotestate/AdapterClock.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateNode.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>

namespace AdapterMessage {
struct Message;
}
namespace veyNetworkExchange {
class Host;
class Service;
} // namespace veyNetworkExchange

class AdapterHost;

// One peer's subscription to a local property: sends its changes, at most one per interval.
class AdapterObserver : public Property::Observer, public vey::refcounted
{
public:
    AdapterObserver(AdapterHost* host, const vey::refptr<Property>& property, qint32 interval,
                    const vey::refptr<AdapterClock>& clock);
    ~AdapterObserver() override;

    void stateChanged(Property* property) override;
    // Ends the subscription: no longer observes the property, the timer stops.
    void stop();

    const vey::refptr<Property>& property() const { return m_property; }
    qint32 interval() const { return m_interval; }

private:
    const vey::WeakRef<AdapterHost> m_host;
    const vey::refptr<AdapterClock> m_clock;
    qint64 m_lastSend = 0;
    const qint32 m_interval;
    std::unique_ptr<AdapterClock::Timer> m_timer;
    const vey::refptr<Property> m_property;
    std::mutex m_mutex;
};

// One peer under "/RemoteState": its "Register" and "Unregister" properties, the mirrors of
// the peer's properties that this player subscribed to, and the peer's subscriptions to ours.
//
// Lives on the adapter's thread. Service changes and the first read after them arrive on the
// network exchange thread; property changes arrive on the thread that made them.
class AdapterHost : public QObject, public StateNode
{
    Q_OBJECT

public:
    AdapterHost(StateNode* parent, const vey::refptr<veyNetworkExchange::Host>& host,
                const vey::refptr<AdapterClock>& clock);
    ~AdapterHost() override;

    QUuid hostId() const { return m_hostId; }
    // "/RemoteState/<host id>/RemoteProperties" + the remote path.
    QString mirrorPath(const QString& remotePath) const { return m_mirrorPrefix + remotePath; }

    // The mirror of the peer's property at the remote path, created as an empty text and
    // observed on first use; null once the peer is gone.
    vey::refptr<Property> getOrCreateRemoteProperty(const QString& remotePath);
    // Sends the property's current value to the peer as eStateChanged.
    void sendStateChanged(Property* property);

    // The peer went away: subscriptions end, mirrors are no longer fed and keep their values.
    void shutDown();
    bool isSubscribed(const QString& localPath) const;
    int subscriptionCount() const;

    void stateChanged(Property* property) override;

    // Longest value text taken from a peer, in UTF-16 units: what one packet can carry
    // (PacketStream::MaxPayloadSize bytes).
    static constexpr int MaxValueTextLength = 65534 / 2;
    // Most mirrors one peer's node holds.
    static constexpr int MaxMirrors = 4096;
    // Most local properties one peer subscribes to at a time (a player registers 64).
    static constexpr int MaxSubscriptions = 512;
    // Decks whose state a peer may set.
    static constexpr int MaxDecks = 4;
    // The type tag a local property must have for a peer to set it at that path; -1 for
    // every path peers may not write.
    static int32_t peerWritableType(const QString& path);
    // The object of a peer's value text and the type tag it carries; -1 when the text is too
    // long, not a JSON object, or its "type" is not an integer.
    static int32_t parseValueText(const QString& text, QJsonObject& object);

public slots:
    void onServiceChanged(vey::refptr<veyNetworkExchange::Host> host);
    void onServiceBroadcast(vey::refptr<veyNetworkExchange::Host> host);
    void onReadyRead();
    void createInitialState(QString mirrorPath);

private:
    void bindService(const vey::refptr<veyNetworkExchange::Host>& host);
    vey::refptr<veyNetworkExchange::Service> service() const;
    bool send(const AdapterMessage::Message& message);
    void handleMessage(const AdapterMessage::Message& message);
    void receiveState(const AdapterMessage::Message& message);
    void applySetState(const AdapterMessage::Message& message);
    void subscribe(const QString& path, qint32 interval);
    void unsubscribe(const QString& path);
    void registerLocally(const QString& remotePath);
    void unregisterLocally(const QString& remotePath);
    void sendSetState(Property* mirror);

    vey::refptr<veyNetworkExchange::Host> m_host;
    vey::refptr<veyNetworkExchange::Service> m_service;
    std::atomic<bool> m_sendingEnabled{true};
    vey::refptr<Property> m_register;
    vey::refptr<Property> m_unregister;
    // Recursive: observing a mirror reports its value at once, back into this host.
    mutable std::recursive_mutex m_mirrorMutex;
    QMap<QString, vey::refptr<Property>> m_mirrors;
    mutable std::mutex m_subscriptionMutex;
    QMap<QString, vey::refptr<AdapterObserver>> m_subscriptions;
    bool m_subscriptionsRefused = false;

    // Guards the service and host pointers, which the exchange thread rebinds.
    mutable std::mutex m_bindingMutex;
    const QUuid m_hostId;
    const QString m_mirrorPrefix;
    const vey::refptr<AdapterClock> m_clock;
};
