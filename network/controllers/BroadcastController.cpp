/*
 * Exchanges small JSON notices with peers over one exchange service. Hosts reported by the
 * enumerator are kept in a list; a service's readyRead leads to onReadyRead, which reads its
 * packets, parses them and delivers each broadcast to the listeners of its id. Outgoing text
 * written to "Send" is checked and written to each followed host that has the service, but is not
 * delivered to local listeners. One non-recursive mutex guards the hosts, the listeners and their
 * running counts, so callbacks and packet reading happen outside it.
 */
#include "network/controllers/BroadcastController.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"
#include "core/util/OutsideJson.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/HostEnumerator.h"
#include "network/exchange/Service.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// Both the enumerator's filter and the service look-up use this name, so the two have to agree.
const QString ServiceName = QStringLiteral("Broadcast");

// The listeners this thread is calling now, innermost last.
thread_local std::vector<const void*> t_running;

// The host's service is locked into a strong reference for the caller. The result is null for a
// null host or a service that is gone, so each use has to test it.
vey::refptr<veyNetworkExchange::Service> broadcastServiceOf(const vey::refptr<veyNetworkExchange::Host>& host)
{
    return host ? host->service(ServiceName).lock() : vey::refptr<veyNetworkExchange::Service>();
}

} // namespace

BroadcastController::BroadcastController(const vey::refptr<veyNetworkExchange::AbstractNetwork>& exchange,
                                         StateNode* parentNode)
    : QObject(nullptr), RefcountedStateNode(parentNode, "Broadcast",
                                            parentNode ? parentNode->stateMap() : vey::refptr<StateMap>())
{
    if (exchange)
        m_enumerator = new veyNetworkExchange::HostEnumerator(exchange, {ServiceName}, false);
    m_send = createProperty("Send", StateValue::makeEmptyString(), Observe);
    if (m_enumerator) {
        // The enumerator reports on the exchange thread; the controller takes them here.
        connect(m_enumerator, &veyNetworkExchange::HostEnumerator::hostAdded, this,
                &BroadcastController::onHostAdded);
        connect(m_enumerator, &veyNetworkExchange::HostEnumerator::hostRemoved, this,
                &BroadcastController::onHostRemoved);
        // Started only after both connections are made, so no host is reported before there is a
        // slot to take it.
        m_enumerator->start();
    }
}

BroadcastController::~BroadcastController()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (const QList<Registration>& list : qAsConst(m_listeners))
            for (const Registration& registration : list) {
                // The mark keeps a delivery that has already copied its list from starting this
                // listener; the wait then lets calls in progress on other threads finish.
                registration.listener->removed = true;
                waitUntilIdle(lock, *registration.listener);
            }
        m_listeners.clear();
        for (const vey::refptr<veyNetworkExchange::Host>& host : qAsConst(m_hosts))
            if (const vey::refptr<veyNetworkExchange::Service> service = broadcastServiceOf(host))
                disconnect(service.get(), nullptr, this, nullptr);
        m_hosts.clear();
    }
    if (m_enumerator) {
        // The signals are cut before the release, so the enumerator's shut-down can no longer
        // queue host changes for this object.
        disconnect(m_enumerator, nullptr, this, nullptr);
        veyNetworkExchange::HostEnumerator::release(m_enumerator);
    }
    if (m_send)
        m_send->removeObserver(this);
}

int BroadcastController::addListener(const QString& broadcastId, Callback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int handle = m_nextHandle++;
    // Shared ownership lets a delivery in progress keep the listener alive after it has left the
    // map.
    auto listener = std::make_shared<Listener>();
    listener->callback = std::move(callback);
    m_listeners[broadcastId].append(Registration{handle, std::move(listener)});
    return handle;
}

void BroadcastController::waitUntilIdle(std::unique_lock<std::mutex>& lock, const Listener& listener)
{
    // Calls on this thread's own stack cannot end while it waits here, so they are subtracted. If
    // a listener removes itself while another thread also runs it, running is 2 and own is 1: the
    // wait ends when the other call brings running down to 1. With no other call, 1 <= 1 holds at
    // once.
    const auto own = int(std::count(t_running.begin(), t_running.end(), &listener));
    m_listenerIdle.wait(lock, [&] { return listener.running <= own; });
}

void BroadcastController::removeListener(int handle)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto list = m_listeners.begin(); list != m_listeners.end(); ++list) {
        for (int i = 0; i < list->size(); ++i) {
            if (list->at(i).handle == handle) {
                // This copy is taken before removeAt drops the map's reference, because the wait
                // below still reads the listener.
                const std::shared_ptr<Listener> listener = list->at(i).listener;
                list->removeAt(i);
                listener->removed = true;
                waitUntilIdle(lock, *listener);
                return;
            }
        }
    }
}

void BroadcastController::deliver(const vey::refptr<veyNetworkExchange::Host>& sender,
                                  const QString& broadcastId, const QJsonObject& data)
{
    // The listeners are copied under the lock and called after it is released. A callback can
    // therefore add or remove listeners without deadlocking on the mutex or changing the list
    // being walked; one added meanwhile first hears the next broadcast.
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_listeners.constFind(broadcastId);
        if (found == m_listeners.constEnd())
            return;
        for (const Registration& registration : *found)
            listeners.push_back(registration.listener);
    }
    for (const std::shared_ptr<Listener>& listener : listeners) {
        {
            // Checked again for each listener, since an earlier callback or another thread may
            // have removed it after the copy. Raising the count under the same lock leaves no gap:
            // a removal either comes first and is seen here, or comes later and waits.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (listener->removed || !listener->callback)
                continue;
            ++listener->running;
        }
        // Even a call that throws is over for whoever waits to remove the listener.
        struct Running
        {
            BroadcastController& controller;
            Listener& listener;
            ~Running()
            {
                t_running.pop_back();
                {
                    // The count changes under the mutex because waitUntilIdle tests it there;
                    // otherwise a waiter could miss the wake-up between its test and its sleep.
                    std::lock_guard<std::mutex> lock(controller.m_mutex);
                    --listener.running;
                }
                controller.m_listenerIdle.notify_all();
            }
        };
        // Pushed before the callback so that a removal from inside it recognises its own call.
        // Nested deliveries end in reverse order, so the guard's pop_back takes off the matching
        // entry.
        t_running.push_back(listener.get());
        const Running running{*this, *listener};
        listener->callback(sender, data);
    }
}

QList<vey::refptr<veyNetworkExchange::Host>> BroadcastController::hosts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hosts;
}

void BroadcastController::sendBroadcast(QString broadcastId, QJsonObject data)
{
    // The id becomes the only key: id "a" with data {"x":1} goes out as {"a":{"x":1}}.
    const QByteArray text = QJsonDocument(QJsonObject{{broadcastId, data}}).toJson(QJsonDocument::Compact);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const vey::refptr<veyNetworkExchange::Host>& host : qAsConst(m_hosts))
        if (const vey::refptr<veyNetworkExchange::Service> service = broadcastServiceOf(host))
            service->write(text, false);
}

void BroadcastController::stateChanged(Property* property)
{
    if (!property || property != m_send.get())
        return;
    const QString text = StateValue::stringText(m_send->currentValue());
    // Empty text is the property's initial value, so clearing it sends nothing and logs nothing.
    if (text.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcBroadcast) << "App tried to send malformed json:" << text
                               << ", error:" << error.errorString();
        return;
    }
    QString broadcastId;
    QJsonObject data;
    // Valid JSON that is not an object, such as an array, yields an empty object here and is
    // refused as well.
    if (!splitBroadcastMessage(document.object(), broadcastId, data)) {
        qCWarning(lcBroadcast) << "App tried to send malformed Broadcast:" << text;
        return;
    }
    sendBroadcast(broadcastId, data);
}

void BroadcastController::onHostAdded(vey::refptr<veyNetworkExchange::Host> host)
{
    if (!host)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A host reported twice keeps its single entry, so a broadcast is not written to it twice.
    if (m_hosts.contains(host))
        return;
    m_hosts.append(host);
    if (const vey::refptr<veyNetworkExchange::Service> service = broadcastServiceOf(host)) {
        connect(service.get(), &veyNetworkExchange::Service::readyRead, this,
                &BroadcastController::onReadyRead, Qt::UniqueConnection);
        // Packets that came before the host was reported are read now.
        if (service->packetsAvailable())
            QMetaObject::invokeMethod(this, "onReadyRead", Qt::QueuedConnection);
    }
}

void BroadcastController::onHostRemoved(vey::refptr<veyNetworkExchange::Host> host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int index = m_hosts.indexOf(host);
    if (index < 0)
        return;
    // Only connections from this service to this controller are cut; other receivers of the
    // service keep theirs.
    if (const vey::refptr<veyNetworkExchange::Service> service = broadcastServiceOf(host))
        disconnect(service.get(), nullptr, this, nullptr);
    m_hosts.removeAt(index);
}

void BroadcastController::onReadyRead()
{
    // For a signal this is the emitting service; for the queued call made by onHostAdded it is
    // null, and then each followed host is read.
    QObject* signalling = sender();
    // Only a service of a host still followed is read; a queued catch-up reads them all.
    QList<vey::refptr<veyNetworkExchange::Host>> senders;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const vey::refptr<veyNetworkExchange::Host>& host : qAsConst(m_hosts)) {
            const vey::refptr<veyNetworkExchange::Service> service = broadcastServiceOf(host);
            if (service && (!signalling || service.get() == signalling))
                senders << host;
        }
    }
    // Reading waits until the lock is released, because it ends in deliver, which takes the same
    // mutex. The copied references keep the hosts alive even if they are removed meanwhile.
    for (const vey::refptr<veyNetworkExchange::Host>& host : qAsConst(senders))
        readPackets(host, broadcastServiceOf(host).get());
}

void BroadcastController::readPackets(const vey::refptr<veyNetworkExchange::Host>& sender, QObject* object)
{
    auto* service = qobject_cast<veyNetworkExchange::Service*>(object);
    // The service is looked up a second time after the lock was released, so it may be gone by
    // now; the cast of a null pointer gives null and nothing is read.
    if (!service)
        return;
    while (service->packetsAvailable()) {
        const QByteArray packet = service->readPacket();
        // An empty packet ends the loop, so a service that still reports packets but yields none
        // cannot keep it spinning.
        if (packet.isEmpty())
            break;
        QString broadcastId, error;
        QJsonObject data;
        const BroadcastPacket kind = parseBroadcast(packet, broadcastId, data, error);
        // Handled before the general log line below, so an oversized packet is logged by its size
        // and not by its content. The packets after it are still read.
        if (kind == BroadcastPacket::TooLarge) {
            qCWarning(lcBroadcast) << "Malformed broadcast received: oversized packet of" << packet.size()
                                   << "bytes, dropped";
            continue;
        }
        qCInfo(lcBroadcast) << "Received:" << QString::fromUtf8(packet);
        if (kind == BroadcastPacket::NotJson) {
            qCWarning(lcBroadcast) << "Malformed broadcast received:" << QString::fromUtf8(packet)
                                   << ", error:" << error;
            continue;
        }
        if (kind == BroadcastPacket::NoBroadcast) {
            qCWarning(lcBroadcast) << "Couldn't parse" << QString::fromUtf8(packet);
            continue;
        }
        deliver(sender, broadcastId, data);
    }
}

QString BroadcastController::performanceDataChangedMessage(const QString& databaseUuid, long long trackId)
{
    // The track id is sent as a JSON string, not a number: uuid "ab" and track 7 give
    // "databaseUuid" : "ab" and "trackId" : "7". Readers have to convert it back.
    return QStringLiteral(
               "{ \"engine.performanceData.changed\": { \"databaseUuid\" : \"%1\", \"trackId\" : \"%2\" } }")
        .arg(databaseUuid)
        .arg(trackId);
}

// For {"b":1,"a":{"x":2}} the id is "a" and the data {"x":2}; "b" is ignored, although it was
// written first. For {"a":5} the data is an empty object.
bool splitBroadcastMessage(const QJsonObject& message, QString& broadcastId, QJsonObject& data)
{
    if (message.isEmpty())
        return false;
    // QJsonObject keeps its keys sorted: the first is the smallest.
    const QString first = message.constBegin().key();
    if (first.isEmpty())
        return false;
    broadcastId = first;
    data = message.constBegin().value().toObject();
    return true;
}

BroadcastPacket parseBroadcast(const QByteArray& packet, QString& broadcastId, QJsonObject& data, QString& error)
{
    // The limit itself is still accepted: 32768 bytes are parsed, 32769 are not. The size is
    // tested first so that the parser never sees a larger packet.
    if (packet.size() > BroadcastController::MaxReceivedSize)
        return BroadcastPacket::TooLarge;
    QJsonParseError parsed;
    // A peer's text: repeated keys would make Qt's parser leak.
    const QJsonDocument document = parseOutsideJson(packet, &parsed);
    if (parsed.error != QJsonParseError::NoError) {
        error = parsed.errorString();
        return BroadcastPacket::NotJson;
    }
    return splitBroadcastMessage(document.object(), broadcastId, data) ? BroadcastPacket::Broadcast
                                                                       : BroadcastPacket::NoBroadcast;
}
