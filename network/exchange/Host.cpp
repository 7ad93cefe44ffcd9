/*
 * Keeps two maps for one peer, its services by name and its directory connections by socket
 * identifier, under one mutex. The connections drive the rest: adding one marks the host
 * connected, removing the last marks it disconnected, and that change empties the service map. The
 * mutex is not recursive, so methods copy what they need under it, let go and only then emit
 * signals or call other methods that lock. Discovery's record is held weakly and locked afresh for
 * a call, with an empty answer when it is gone.
 */
#include "network/exchange/Host.h"

#include "network/exchange/Addresses.h"
#include "network/exchange/Service.h"
#include "network/exchange/SocketRegistry.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>

namespace veyNetworkExchange {

void registerHostMetaType()
{
    static const bool registered = [] {
        qRegisterMetaType<vey::refptr<Host>>();
        qRegisterMetaType<vey::refptr<Host>>("vey::refptr<Host>");
        return true;
    }();
    Q_UNUSED(registered);
}

// m_hasDiscoveryHost notes that this host depends on discovery, even for a null discoveryHost;
// isReachable then stays false, as there is no live record to ask.
Host::Host(const vey::refptr<veyDiscoverer::Host>& discoveryHost, const QUuid& localIdentifier)
    : m_peerIdentifier(discoveryHost ? discoveryHost->uuid() : QUuid()), m_localIdentifier(localIdentifier),
      m_discoveryHost(discoveryHost), m_hasDiscoveryHost(true)
{
    registerHostMetaType();
    if (discoveryHost) {
        connect(discoveryHost.get(), &veyDiscoverer::Host::pingChanged, this, &Host::onPingChanged);
        connect(discoveryHost.get(), &veyDiscoverer::Host::beacon, this, &Host::beacon);
        connect(discoveryHost.get(), &veyDiscoverer::Host::addressesChanged, this, &Host::onAddressesChanged);
    }
}

Host::Host(const QUuid& peerIdentifier, const QUuid& localIdentifier)
    : m_peerIdentifier(peerIdentifier), m_localIdentifier(localIdentifier), m_hasDiscoveryHost(false)
{
    registerHostMetaType();
}

Host::~Host()
{
    // Cleared first, so canaryIntact already fails while the rest is torn down.
    m_canary.store(0);
    disconnect();
}

bool Host::isReachable() const
{
    if (!isConnected())
        return false;
    if (!m_hasDiscoveryHost)
        return true;
    const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock();
    return discovered && discovered->isAlive();
}

QString Host::nameOf() const
{
    const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock();
    return discovered ? discovered->name() : QString();
}

QList<QHostAddress> Host::addresses() const
{
    const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock();
    return discovered ? discovered->addresses() : QList<QHostAddress>();
}

quint16 Host::directoryPort() const
{
    const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock();
    return discovered ? discovered->port() : 0;
}

QStringList Host::services() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_services.keys();
}

vey::WeakRef<Service> Host::service(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return vey::WeakRef<Service>(m_services.value(name));
}

vey::refptr<Service> Host::serviceForName(const QString& name, quint16 port, bool* created)
{
    return getOrCreateService(name, port, created);
}

// Lookup and insertion share one lock, so two threads asking for a new name get the same Service.
// For a known name the port argument is ignored and the stored service returned as it is.
vey::refptr<Service> Host::getOrCreateService(const QString& name, quint16 port, bool* created)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (vey::refptr<Service> existing = m_services.value(name)) {
        if (created)
            *created = false;
        return existing;
    }
    // Service's constructor runs with m_lock held and must not call back into methods here that
    // take it.
    vey::refptr<Service> service =
        vey::makeRefcounted<Service>(vey::refptr<Host>(this), name, port, m_localIdentifier);
    connect(service.get(), &Service::isReadyChanged, this, &Host::onServiceIsReadyChanged);
    m_services.insert(name, service);
    if (created)
        *created = true;
    return service;
}

QList<vey::refptr<Service>> Host::takeServices()
{
    QMap<QString, vey::refptr<Service>> taken;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Swapping empties the map in one step; the references are dropped only after the lock is
        // released, so a Service destroyed that way can still call the accessors.
        taken.swap(m_services);
    }
    return taken.values();
}

void Host::setConnected(bool connected)
{
    if (lcNetworkHost().isInfoEnabled()) {
        if (const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock())
            qCInfo(lcNetworkHost) << (connected ? "Connected:" : "Disconnected:") << discovered->uuid()
                                  << discovered->name();
    }
    // exchange returns the former value, so of several calls with the same state only the one that
    // changes it goes on to the signal.
    if (m_connected.exchange(connected) == connected)
        return;
    // Before the signal, so that receivers reading services() find none.
    if (!connected)
        takeServices();
    emit isConnectedChanged(vey::refptr<Host>(this));
}

bool Host::hasDirectorySocket(const QString& identifier) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_directorySockets.contains(identifier);
}

int Host::numberOfDirectorySockets() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_directorySockets.size();
}

QList<Host::DirectoryConnection> Host::directorySockets() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_directorySockets.values();
}

void Host::addDirectorySocket(const QSharedPointer<DirectorySocket>& socket)
{
    if (!socket || hasDirectorySocket(socket->socketId()))
        return;
    // Only the keys are gathered under the lock, because removeDirectorySocket takes it again.
    QStringList replaced;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_directorySockets.cbegin(); it != m_directorySockets.cend(); ++it) {
            const QSharedPointer<DirectorySocket>& other = it->socket;
            if (other && addressesEqual(other->peerAddress(), socket->peerAddress()) &&
                addressesEqual(other->localAddress(), socket->localAddress()))
                replaced << it.key();
        }
        // Inserted before the replaced ones are removed, so the count does not pass through zero.
        // With one old connection it goes 1, 2, 1; the other order would reach 0, and
        // setConnected(false) would drop every service.
        m_directorySockets.insert(socket->socketId(), DirectoryConnection{socket, -1});
        if (lcNetworkHost().isInfoEnabled()) {
            if (const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock())
                qCInfo(lcNetworkHost) << "Socket added:" << discovered->uuid() << socket->peerAddress();
        }
    }
    for (const QString& identifier : qAsConst(replaced))
        removeDirectorySocket(identifier);
    emit numberOfDirectorySocketsChanged(vey::refptr<Host>(this));
    setConnected(true);
}

void Host::removeDirectorySocket(const QString& identifier)
{
    int left = 0;
    QSharedPointer<DirectorySocket> socket;
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_directorySockets.find(identifier);
        if (it != m_directorySockets.end()) {
            // This copy keeps the socket alive past the erase, for the log and the disconnect.
            socket = it->socket;
            m_directorySockets.erase(it);
            removed = true;
        }
        left = m_directorySockets.size();
    }
    // Announced without the lock: receivers read the count back.
    if (removed) {
        emit numberOfDirectorySocketsChanged(vey::refptr<Host>(this));
        if (socket) {
            if (lcNetworkHost().isInfoEnabled()) {
                if (const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock())
                    qCInfo(lcNetworkHost).nospace() << "Socket removed: " << discovered->uuid() << " "
                                                    << socket->peerAddress() << ". Sockets left: " << left;
            }
            socket->disconnectFromHost();
        }
    }
    setConnected(left > 0);
    // An address whose last measured connection went falls back to -1 in discovery's records.
    updatePings();
}

// Leaves m_connected and the services alone and emits nothing, unlike removeDirectorySocket.
QList<Host::DirectoryConnection> Host::takeDirectorySockets()
{
    QMap<QString, DirectoryConnection> taken;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        taken.swap(m_directorySockets);
    }
    return taken.values();
}

// Only stores the value; updatePings carries it to discovery. An identifier no longer in the map
// is ignored, so a ping that comes in after its socket was removed has no effect.
void Host::setDirectorySocketPing(const QString& identifier, qint64 ping)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_directorySockets.find(identifier);
    if (it != m_directorySockets.end())
        it->ping = ping;
}

void Host::updatePings()
{
    const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock();
    if (!discovered)
        return;
    const QList<vey::refptr<veyDiscoverer::HostAddressHelper>> records = discovered->addressHelpers();
    for (const QHostAddress& address : discovered->addresses()) {
        // Stays -1 when no connection to this address has been measured. Pings of 5000000, -1 and
        // 3000000 give 3000000: the negative one is skipped rather than winning as the smallest.
        qint64 best = -1;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const DirectoryConnection& connection : qAsConst(m_directorySockets)) {
                if (connection.ping < 0 || !connection.socket ||
                    !addressesEqual(connection.socket->peerAddress(), address))
                    continue;
                if (best < 0 || connection.ping < best)
                    best = connection.ping;
            }
        }
        for (const vey::refptr<veyDiscoverer::HostAddressHelper>& record : records) {
            if (record->address() == address && record->ping() != best) {
                record->setPing(best);
                break;
            }
        }
    }
}

QPair<QHostAddress, QHostAddress> Host::lowestPingConnection() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Points into the map, so it may be used only while m_lock is held.
    const DirectoryConnection* best = nullptr;
    for (const DirectoryConnection& connection : m_directorySockets) {
        // An unmeasured -1 is below any real ping and so wins here, in contrast to updatePings.
        // Equal pings keep the connection that is first in key order.
        if (!best || connection.ping < best->ping)
            best = &connection;
    }
    if (!best || !best->socket)
        return {};
    return {best->socket->localAddress(), best->socket->peerAddress()};
}

double Host::ping() const
{
    qint64 best = -1;
    if (const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock()) {
        for (const vey::refptr<veyDiscoverer::HostAddressHelper>& record : discovered->addressHelpers()) {
            const qint64 ping = record->ping();
            if (ping >= 0 && (best < 0 || ping < best))
                best = ping;
        }
    }
    // Records count nanoseconds: 2500000 becomes 2.5, and an unknown -1 becomes -0.000001.
    return double(best) / 1e6;
}

void Host::onPingChanged()
{
    emit pingChanged(vey::refptr<Host>(this));
}

void Host::onServiceIsReadyChanged(vey::refptr<Service> service)
{
    // The unready signal comes first and only on loss; the general one follows in both cases, even
    // for a null service.
    if (service && !service->isReady())
        emit serviceBecameUnready(vey::refptr<Host>(this));
    emit serviceIsReadyChanged(vey::refptr<Host>(this));
}

void Host::onAddressesChanged()
{
    const vey::refptr<veyDiscoverer::Host> discovered = m_discoveryHost.lock();
    if (!discovered)
        return;
    const QList<QHostAddress> addresses = discovered->addresses();
    QList<QSharedPointer<DirectorySocket>> gone;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const DirectoryConnection& connection : qAsConst(m_directorySockets)) {
            if (!connection.socket)
                continue;
            const QHostAddress peer = connection.socket->peerAddress();
            // With an empty address list none_of is true for each connection, so all of them go.
            if (std::none_of(addresses.begin(), addresses.end(),
                             [&](const QHostAddress& a) { return addressesEqual(a, peer); }))
                gone << connection.socket;
        }
    }
    for (const QSharedPointer<DirectorySocket>& socket : qAsConst(gone)) {
        QList<vey::refptr<Service>> services;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The copy lets ipRemoved run without the lock.
            services = m_services.values();
        }
        // Told before the socket goes: removing the last connection would empty m_services,
        // leaving no service to tell.
        for (const vey::refptr<Service>& service : qAsConst(services))
            service->ipRemoved(socket->peerAddress());
        removeDirectorySocket(socket->socketId());
    }
}

} // namespace veyNetworkExchange
