/*
 * Exchanges beat records with the peers that offer the same service. On the way out, fill() copies
 * the sources' records into m_current, and sendToSubscribers() serialises them once and queues the
 * packet for the peers that subscribed. On the way in, a peer's readyRead() drains its packets
 * into receive(), which replaces the stored message and switches the subscription. The records and
 * the peer list have separate mutexes, so adding or removing a peer never makes fill() skip a
 * block. setSources() has to come before fill(), which records nothing without it.
 */
#include "engine/services/BeatInfoSender.h"

#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/HostEnumerator.h"
#include "network/exchange/Service.h"

#include <QMutexLocker>

namespace networkService {

namespace {

const QString ServiceName = QStringLiteral("BeatInfo");

} // namespace

BeatInfoHost::BeatInfoHost(const vey::refptr<veyNetworkExchange::Host>& host)
    : m_host(host), m_peerIdentifier(host ? host->peerIdentifier() : QUuid())
{
    // A null host or a missing service leaves m_service null: nothing is connected, and
    // sendToSubscribers() passes over this peer.
    if (host)
        m_service = host->service(ServiceName).lock();
    if (m_service)
        connect(m_service.get(), &veyNetworkExchange::Service::readyRead, this, &BeatInfoHost::readyRead);
}

BeatInfoHost::~BeatInfoHost() = default;

BeatInfoMessage BeatInfoHost::lastMessage() const
{
    QMutexLocker lock(&m_mutex);
    return m_message;
}

bool BeatInfoHost::lastWasSubscribe() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastWasSubscribe;
}

void BeatInfoHost::readyRead()
{
    while (m_service && m_service->packetsAvailable()) {
        const QByteArray packet = m_service->readPacket();
        if (!packet.isEmpty())
            receive(packet);
    }
}

void BeatInfoHost::receive(const QByteArray& packet)
{
    if (packet.isEmpty())
        return;
    BeatInfoMessage message = BeatInfoMessage::read(packet);
    // Kept aside because the message is moved from below, while the type is still needed after the
    // lock is gone.
    const int32_t type = message.type;
    {
        QMutexLocker lock(&m_mutex);
        m_lastWasSubscribe = type == BeatInfoMessage::Subscribe;
        m_message = std::move(message);
    }
    // Emitted after the lock is released, so a directly connected slot can call lastMessage(). At
    // that moment subscribed() still has its earlier value.
    emit beatInfoChanged();
    if (type == BeatInfoMessage::Subscribe)
        m_subscribed.store(true);
    else if (type == BeatInfoMessage::Unsubscribe)
        m_subscribed.store(false);
}

BeatInfoSender::BeatInfoSender(const vey::refptr<veyNetworkExchange::AbstractNetwork>& network)
    : m_network(network)
{
    // Queued connections copy signal arguments through the meta-type system, which has to know
    // this type by its name.
    qRegisterMetaType<vey::refptr<networkService::BeatInfoHost>>();
    if (!network)
        return;
    m_enumerator = std::make_unique<veyNetworkExchange::HostEnumerator>(network, QStringList{ServiceName});
    // Direct: the slots run on the exchange thread, where the enumerator reports.
    connect(m_enumerator.get(), &veyNetworkExchange::HostEnumerator::hostAdded, this,
            &BeatInfoSender::hostAdded, Qt::DirectConnection);
    connect(m_enumerator.get(), &veyNetworkExchange::HostEnumerator::hostRemoved, this,
            &BeatInfoSender::hostRemoved, Qt::DirectConnection);
}

BeatInfoSender::~BeatInfoSender()
{
    // The enumerator reports on the exchange thread until it is gone: once its signals are cut
    // no new report starts, one already under way finds the sender closed, and the peers leave
    // under their lock.
    if (m_enumerator) {
        disconnect(m_enumerator.get(), nullptr, this, nullptr);
        veyNetworkExchange::HostEnumerator::release(m_enumerator.release());
    }
    QMutexLocker lock(&m_hostMutex);
    m_closed = true;
    m_hosts.clear();
}

void BeatInfoSender::setSources(const std::vector<BeatInfoInterface*>& sources)
{
    QMutexLocker lock(&m_recordMutex);
    m_sources = sources;
    // fill() indexes the entries by source without a bounds check, so both lists change size
    // together under this lock. Sizing them here also spares fill() from growing the list.
    m_current.entries.assign(sources.size(), BeatRecord{});
}

void BeatInfoSender::startEnumerator()
{
    // It moves itself to the exchange thread.
    if (m_enumerator)
        m_enumerator->start();
}

bool BeatInfoSender::fill(int64_t blockTime)
{
    // A failed try leaves the previous block's records and time in place as a matching set.
    if (!m_recordMutex.tryLock())
        return false;
    m_current.time = blockTime;
    for (size_t i = 0; i < m_sources.size(); ++i)
        m_current.entries[i] = m_sources[i] ? m_sources[i]->beatRecord() : BeatRecord{};
    m_recordMutex.unlock();
    return true;
}

BeatInfoMessage BeatInfoSender::message() const
{
    QMutexLocker lock(&m_recordMutex);
    return m_current;
}

std::vector<vey::refptr<BeatInfoHost>> BeatInfoSender::hosts() const
{
    QMutexLocker lock(&m_hostMutex);
    return m_hosts;
}

int BeatInfoSender::sendToSubscribers()
{
    const std::vector<vey::refptr<BeatInfoHost>> peers = hosts();
    QByteArray packet;
    int sent = 0;
    for (const auto& peer : peers) {
        if (!peer->subscribed() || !peer->service())
            continue;
        // Serialised for the first subscriber found and reused for the rest, so the peers get the
        // same records and a round without subscribers costs no copy.
        if (packet.isEmpty())
            packet = message().write();
        // Queued on the service's thread: the idle step does not wait for the network.
        peer->service()->writePacketNonBlocking(packet);
        ++sent;
    }
    return sent;
}

void BeatInfoSender::hostAdded(vey::refptr<veyNetworkExchange::Host> host)
{
    if (!host)
        return;
    QMutexLocker lock(&m_hostMutex);
    if (m_closed)
        return;
    auto peer = vey::makeRefcounted<BeatInfoHost>(host);
    m_hosts.push_back(peer);
    // Emitted with m_hostMutex held: a directly connected slot must not call hosts(), which takes
    // the same non-recursive mutex.
    emit beatInfoHostAdded(peer);
}

void BeatInfoSender::hostRemoved(vey::refptr<veyNetworkExchange::Host> host)
{
    if (!host)
        return;
    QMutexLocker lock(&m_hostMutex);
    if (m_closed)
        return;
    for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
        if ((*it)->peerIdentifier() == host->peerIdentifier()) {
            // Emitted before the erase, while the iterator still refers to the peer. The erase
            // invalidates it, hence the return.
            emit beatInfoHostRemoved(*it);
            m_hosts.erase(it);
            return;
        }
    }
}

} // namespace networkService
