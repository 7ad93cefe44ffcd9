/*
 * Accepts and dials connections between players, learns which player is at the other end and keeps
 * the links to each. An accepted connection starts in a handshake and is attached to its host once
 * discovery has heard that player at that address; until then it waits. The player with the lower
 * uuid dials, for directory links and service streams alike, and the other announces its service
 * ports. m_mutex guards the host list and the waiting connections; the other tables are used
 * without it. Timers ping open links and close connections that do not identify themselves in
 * time.
 */
#include "network/exchange/DirectoryServer.h"

#include "network/discovery/Interfaces.h"
#include "network/exchange/Addresses.h"
#include "network/exchange/DirectoryServerMessage.h"
#include "network/exchange/Network.h"
#include "network/exchange/Service.h"
#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>

namespace veyNetworkExchange {

namespace {

// Compares both addresses under the mask in their 16-byte form. With an IPv4 mask of 24 bits,
// addresses that differ in the last byte alone match. An IPv6 address does not match an IPv4
// entry, whose first twelve bytes are compared in full.
bool inSubnet(const QHostAddress& address, const QNetworkAddressEntry& entry)
{
    if (address.isNull() || entry.ip().isNull() || entry.netmask().isNull())
        return false;
    const Q_IPV6ADDR a = address.toIPv6Address();
    const Q_IPV6ADDR ip = entry.ip().toIPv6Address();
    // An IPv4 mask covers only the last four bytes of the mapped form.
    Q_IPV6ADDR mask = entry.netmask().toIPv6Address();
    if (entry.netmask().protocol() == QAbstractSocket::IPv4Protocol)
        std::fill(mask.c, mask.c + 12, quint8(0xff));
    for (int i = 0; i < 16; ++i) {
        if ((a[i] & mask[i]) != (ip[i] & mask[i]))
            return false;
    }
    return true;
}

// The id is a property of the socket object, so it can be read through a plain QTcpSocket pointer.
// A null socket gives an empty string.
QString socketId(const QSharedPointer<QTcpSocket>& socket)
{
    return socket ? socket->property("socketID").toString() : QString();
}

// A flush writes what the system takes now and leaves the rest in the socket's buffer, so a
// failure is logged and not treated as a loss. Pass a null text to keep it out of the log.
void sendMessage(QTcpSocket* socket, const DirectoryServerMessage& message, const char* failure)
{
    writeDirectoryServerMessage(socket, message);
    if (!socket->flush() && failure)
        qCWarning(lcNetworkDirectory) << failure << socket->state();
}

} // namespace

// One matching address is enough, as a host can be heard on several. The port is not compared.
bool isFromHost(const QTcpSocket& socket, const Host& host)
{
    const QHostAddress peer = socket.peerAddress();
    const QList<QHostAddress> addresses = host.addresses();
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const QHostAddress& address) { return addressesEqual(address, peer); });
}

DirectoryServer::DirectoryServer(const QUuid& localUuid, int pingIntervalMs, int handshakeTimeoutMs)
    : m_localUuid(localUuid), m_handshakeTimeoutMs(handshakeTimeoutMs)
{
    qCInfo(lcNetworkConnection) << "Local Uuid:" << m_localUuid;
    m_pingTimer.setInterval(pingIntervalMs);
    m_pingTimer.start();
    // The one clock behind ping time stamps, handshake ages and the log window; they can be
    // compared because it is not restarted.
    m_clock.start();
    connect(&m_pingTimer, &QTimer::timeout, this, &DirectoryServer::onPingTimerTimeout);
    // Looks four times within each timeout, but not more often than every 10 ms nor less often
    // than every second: 2000 ms gives 500, 20 ms gives 10 and 10000 ms gives 1000.
    m_handshakeTimer.setInterval(qBound(10, handshakeTimeoutMs / 4, 1000));
    connect(&m_handshakeTimer, &QTimer::timeout, this, &DirectoryServer::onHandshakeTimerTimeout);
    m_handshakeTimer.start();
    connect(this, &QTcpServer::newConnection, this, &DirectoryServer::onNewConnection);
}

// The registry is not part of the server, so the sockets the server entered there, whatever stage
// they had reached, are taken out by id.
DirectoryServer::~DirectoryServer()
{
    for (const QString& id : qAsConst(m_directorySocketIds))
        SocketRegistry::remove(id);
    for (const QSharedPointer<DirectorySocket>& socket : qAsConst(m_unassignedServiceSockets))
        SocketRegistry::remove(socket->socketId());
    for (const ConnectingSocket& connecting : qAsConst(m_connecting))
        SocketRegistry::remove(socketId(connecting.socket));
    for (const QString& id : qAsConst(m_outgoingServiceSocketIds))
        SocketRegistry::remove(id);
}

QList<vey::refptr<Host>> DirectoryServer::hosts() const
{
    // The copy lets callers walk the list without the lock while hosts come and go.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hosts;
}

// Takes no lock itself: the caller must hold m_mutex, which cannot be locked twice by one thread.
vey::refptr<Host> DirectoryServer::findHost(const QUuid& uuid) const
{
    for (const vey::refptr<Host>& host : m_hosts) {
        if (host->peerIdentifier() == uuid)
            return host;
    }
    return {};
}

// Turns the bare sender of a signal into a shared pointer, which keeps the socket alive while its
// slot runs. Sockets still being dialled are looked up first, and the flag tells the caller that
// it was one of those.
QSharedPointer<QTcpSocket> DirectoryServer::socketForSender(QObject* sender, bool* connecting) const
{
    if (connecting)
        *connecting = false;
    if (!sender)
        return {};
    const auto found = m_connecting.constFind(sender->property("socketID").toString());
    if (found != m_connecting.constEnd() && found->socket) {
        if (connecting)
            *connecting = true;
        return found->socket;
    }
    return SocketRegistry::find(sender);
}

void DirectoryServer::removeSocket(const QSharedPointer<QTcpSocket>& socket)
{
    if (!socket)
        return;
    const QString id = socketId(socket);
    // Disconnected before anything is dropped, so that closing the socket does not call back into
    // the server halfway through.
    disconnect(socket.data(), nullptr, this, nullptr);
    forgetPendingWhois(id);
    endHandshake(id);
    if (m_directorySocketIds.remove(id))
        directorySocketsChanged();
    SocketRegistry::remove(id);
}

void DirectoryServer::directorySocketsChanged()
{
    // Stored before the signal, so a slot that reads the count sees the new value.
    m_directorySocketCount.store(m_directorySocketIds.size());
    emit numberOfDirectorySocketsChanged(m_directorySocketIds.size());
}

void DirectoryServer::incomingConnection(qintptr socketDescriptor)
{
    if (!acceptConnection(socketDescriptor, QStringLiteral("DirectoryServer")))
        return;
    auto* socket = new DirectorySocket(nullptr, true);
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    // Registered before it is queued as pending, because onNewConnection looks the socket up in
    // the registry and passes over one it cannot find.
    SocketRegistry::add(socket, QStringLiteral("Incoming DirectoryServer connection from ") +
                                    socket->peerAddress().toString());
    addPendingConnection(socket);
}

void DirectoryServer::onNewConnection()
{
    while (QTcpSocket* pending = nextPendingConnection()) {
        const QSharedPointer<QTcpSocket> socket = SocketRegistry::find(pending);
        if (!socket)
            continue;
        qCInfo(lcNetworkConnection) << "New Connection:" << socket->peerAddress();
        // Admission comes before onNewSocket, so a refused connection is sent nothing and is not
        // counted as a directory socket. The empty service name marks it as a directory
        // connection.
        if (!beginHandshake(socket, QString())) {
            SocketRegistry::remove(socketId(socket));
            continue;
        }
        onNewSocket(socket);
    }
}

// The common path of accepted and dialled connections. Dialled ones arrive from onSocketConnected
// without a handshake entry, since this side chose whom to call. A socket already listed is left
// as it is, so its signals are not connected twice.
void DirectoryServer::onNewSocket(const QSharedPointer<QTcpSocket>& socket)
{
    const QString id = socketId(socket);
    if (!socket || m_directorySocketIds.contains(id))
        return;
    m_directorySocketIds.insert(id);
    directorySocketsChanged();
    // Turns off the delay TCP uses to gather small writes; the messages are short and the pings
    // measure time.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, QVariant(true));
    connect(socket.data(), &QIODevice::readyRead, this, &DirectoryServer::onReadyRead);
    // By id: the socket may have left the registry (a stale one is dropped there directly) or
    // be gone by the time this runs.
    connect(
        socket.data(), &QAbstractSocket::disconnected, this, [this, id] { onSocketDisconnected(id); },
        Qt::QueuedConnection);
    // The first message in each direction. It names its sender, and the peer's own kWhois is what
    // lets handleMessage attach the connection to a host.
    DirectoryServerMessage whois;
    whois.type = DirectoryServerMessage::kWhois;
    whois.uuid = m_localUuid;
    sendMessage(socket.data(), whois, "onNewSocket: Unable to flush socket. Socket state is:");
    // Bytes that came with the connection.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(socket.data(), "readyRead", Qt::QueuedConnection);
}

// Pairs each peer address with each local address in the same subnet, unless a socket already
// links the two. With two networks shared by both machines there are two pairs, and one remains
// once the first is connected.
QList<DirectoryServer::AddressPair>
DirectoryServer::connectionCandidates(const QList<QHostAddress>& peerAddresses,
                                      const QList<QSharedPointer<QTcpSocket>>& sockets, quint16 port,
                                      const QList<QNetworkAddressEntry>& entries)
{
    QList<AddressPair> pairs;
    for (const QHostAddress& peer : peerAddresses) {
        for (const QNetworkAddressEntry& entry : entries) {
            if (!inSubnet(peer, entry))
                continue;
            const QHostAddress local = entry.ip();
            const bool linked =
                std::any_of(sockets.begin(), sockets.end(), [&](const QSharedPointer<QTcpSocket>& s) {
                    // The peer port must match as well, so a connection the peer opened from a
                    // port of its own choosing does not count as this link.
                    return s && addressesEqual(s->peerAddress(), peer) &&
                           addressesEqual(s->localAddress(), local) && s->peerPort() == port;
                });
            if (!linked)
                pairs.append({local, peer});
        }
    }
    return pairs;
}

// A socket is stale when its local address is no longer among the entries. With onlyWhenSeveral
// set, a single remaining connection is spared even then.
void DirectoryServer::dropStaleSockets(const QList<QSharedPointer<QTcpSocket>>& sockets,
                                       const QList<QNetworkAddressEntry>& entries, bool onlyWhenSeveral)
{
    if (onlyWhenSeveral && sockets.size() < 2)
        return;
    for (const QSharedPointer<QTcpSocket>& socket : sockets) {
        if (!socket)
            continue;
        const bool local = std::any_of(entries.begin(), entries.end(), [&](const QNetworkAddressEntry& e) {
            return addressesEqual(e.ip(), socket->localAddress());
        });
        if (!local) {
            // Only the registry entry goes here. The server's own records are cleared by
            // onSocketDisconnected, which works by id because the socket can no longer be found by
            // then.
            socket->disconnectFromHost();
            SocketRegistry::remove(socketId(socket));
        }
    }
}

// Dials whatever links to the host are still missing. It runs when a host is added, at its beacons
// and after broken sockets were found, so repeated calls must not open a link twice. A null host,
// or one whose directory port is still 0, is not dialled.
void DirectoryServer::checkConnections(const vey::refptr<Host>& host)
{
    const QList<QNetworkAddressEntry> entries = veyDiscoverer::localAddressEntries();
    QList<QSharedPointer<QTcpSocket>> existing;
    for (const QString& id : qAsConst(m_directorySocketIds)) {
        if (QSharedPointer<QTcpSocket> socket = SocketRegistry::findById(id))
            existing << socket;
    }
    if (host && host->directoryPort() != 0) {
        const QList<AddressPair> pairs =
            connectionCandidates(host->addresses(), existing, host->directoryPort(), entries);
        for (const AddressPair& pair : pairs) {
            const quint16 port = host->directoryPort();
            if (port == 0)
                continue;
            // Both players hear of each other, and if both dialled, each pair of addresses would
            // get two connections. Only the lower uuid dials; the other side waits to be called.
            if (!(m_localUuid < host->peerIdentifier()))
                continue;
            qCDebug(lcNetworkDirectory) << "Connecting to host:" << pair.second;
            // An attempt may still be open when the next call comes, and it is not yet among the
            // existing sockets, so it is looked for here by peer address, port and local address.
            const bool already =
                std::any_of(m_connecting.cbegin(), m_connecting.cend(), [&](const ConnectingSocket& c) {
                    return addressesEqual(c.address, pair.second) && c.port == port && c.socket &&
                           addressesEqual(c.socket->localAddress(), pair.first);
                });
            if (already) {
                qCDebug(lcNetworkDirectory)
                    << "Stopped connection attempt. Host already has connecting socket";
                continue;
            }
            auto* raw = new DirectorySocket;
            const QSharedPointer<QTcpSocket> socket = SocketRegistry::add(
                raw, QStringLiteral("Outgoing DirectoryServer connection to ") + pair.second.toString());
            // Binding to the local half of the pair ties the connection to that network; otherwise
            // the system would choose the source address and two pairs could end up on the same
            // path.
            if (!socket->bind(pair.first, 0, QAbstractSocket::DefaultForPlatform)) {
                qCWarning(lcNetworkDirectory) << "Unable to bind local address:" << pair.first;
                SocketRegistry::remove(raw->socketId());
                continue;
            }
            // Entered before connectToHost, since the slots for success and failure recognise the
            // socket by its entry here.
            m_connecting.insert(raw->socketId(), ConnectingSocket{port, pair.second, socket});
            connect(raw, &QAbstractSocket::connected, this, &DirectoryServer::onSocketConnected);
            connect(raw, &QAbstractSocket::errorOccurred, this, &DirectoryServer::onSocketError);
            raw->connectToHost(pair.second, port, QIODevice::ReadWrite);
        }
    }
    // Works on the sockets collected at the start, so the attempts just begun are not judged.
    dropStaleSockets(existing, entries, true);
}

void DirectoryServer::onSocketConnected()
{
    bool connecting = false;
    const QSharedPointer<QTcpSocket> socket = socketForSender(sender(), &connecting);
    if (!socket)
        return;
    if (!connecting) {
        qCWarning(lcNetworkConnection) << "onSocketConnected called but socket is not in the connecting heap";
        return;
    }
    qCInfo(lcNetworkConnection) << "Connected to host:" << socket->peerAddress() << "via"
                                << socket->localAddress();
    // Failed attempts are the concern of onSocketError; from here on the loss of the connection is
    // handled through the disconnected signal that onNewSocket connects.
    disconnect(socket.data(), &QAbstractSocket::errorOccurred, this, &DirectoryServer::onSocketError);
    onNewSocket(socket);
    m_connecting.remove(socketId(socket));
}

void DirectoryServer::onSocketError(QAbstractSocket::SocketError error)
{
    bool connecting = false;
    const QSharedPointer<QTcpSocket> socket = socketForSender(sender(), &connecting);
    if (!socket)
        return;
    // The local pointer still holds the socket, so its addresses can be logged after the registry
    // has let go of it.
    SocketRegistry::remove(socketId(socket));
    if (connecting) {
        qCWarning(lcNetworkConnection) << "Connecting socket error:" << socket->peerAddress()
                                       << "(local address:" << socket->localAddress() << ") Error:" << error;
        // Without the entry the next checkConnections is free to dial this pair again.
        m_connecting.remove(socketId(socket));
    }
}

// Runs from the event queue, possibly after the socket was dropped elsewhere, so each step accepts
// an id that is already unknown.
void DirectoryServer::onSocketDisconnected(const QString& id)
{
    forgetPendingWhois(id);
    endHandshake(id);
    const QSharedPointer<QTcpSocket> socket = SocketRegistry::findById(id);
    qCInfo(lcNetworkConnection) << "Socket Disconnected:"
                                << (socket ? socket->peerAddress() : QHostAddress());
    vey::refptr<Host> owner;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const vey::refptr<Host>& host : qAsConst(m_hosts)) {
            if (host->hasDirectorySocket(id)) {
                owner = host;
                break;
            }
        }
    }
    // The host announces its changes without the server's lock held.
    if (owner)
        owner->removeDirectorySocket(id);
    if (socket) {
        // Found in the registry, so the full removal applies. The other branch serves a socket
        // that left it earlier, as in dropStaleSockets, and reports a new count only if the id was
        // still listed.
        removeSocket(socket);
    } else if (m_directorySocketIds.remove(id)) {
        directorySocketsChanged();
    }
}

// One signal can stand for several messages, so reading goes on until the buffer is empty or holds
// just part of a message; that part waits for the next readyRead.
void DirectoryServer::onReadyRead()
{
    const QSharedPointer<QTcpSocket> socket = socketForSender(sender(), nullptr);
    if (!socket)
        return;
    while (socket->bytesAvailable() > 0) {
        DirectoryServerMessage message;
        const MessageRead read = readDirectoryServerMessage(socket.data(), message);
        if (read == MessageRead::Incomplete)
            return;
        // Nothing behind an invalid message is read: the connection is closed instead.
        if (read == MessageRead::Invalid) {
            qCWarning(lcNetworkDirectory)
                << "Invalid directory message from" << socket->peerAddress() << "; closing the connection";
            removeSocket(socket);
            return;
        }
        qCDebug(lcNetworkDirectory).noquote() << "Message received:" << message;
        handleMessage(socket, message);
        // Handling a message may have ended the connection, in which case whatever is left in the
        // buffer is not acted on.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

// Binds a connection to the player it claims to be, provided it comes from an address where
// discovery heard that player. The caller must not hold m_mutex, because forgetPendingWhois takes
// it.
void DirectoryServer::attachDirectorySocket(const vey::refptr<Host>& host,
                                            const QSharedPointer<QTcpSocket>& socket)
{
    if (!socket)
        return;
    if (!isFromHost(*socket, *host)) {
        qCWarning(lcNetworkDirectory)
            << "Directory connection from" << socket->peerAddress() << "claims player"
            << host->peerIdentifier() << "heard elsewhere; closing it";
        removeSocket(socket);
        return;
    }
    // From here the connection is identified; left in the table, it would be closed by
    // onHandshakeTimerTimeout.
    endHandshake(socketId(socket));
    forgetPendingWhois(socketId(socket));
    host->addDirectorySocket(socket.objectCast<DirectorySocket>());
    sendServiceInfo(host, socket);
}

// kWhois attaches the connection to a player or lets it wait, kPing is answered or measured, and
// kServiceInfo makes this side dial the announced service. Other types are ignored.
void DirectoryServer::handleMessage(const QSharedPointer<QTcpSocket>& socket,
                                    const DirectoryServerMessage& message)
{
    switch (message.type) {
    // A greeting can arrive before discovery has reported its player. The connection is then put
    // aside under the uuid it named, and onHostAdded attaches it; an accepted one remains in its
    // handshake meanwhile, so the wait is limited.
    case DirectoryServerMessage::kWhois: {
        vey::refptr<Host> host;
        bool refused = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            host = findHost(message.uuid);
        }
        if (!host) {
            // A connection waits for one player only, and one player has few connections.
            forgetPendingWhois(socketId(socket));
            // Locked only now because forgetPendingWhois above takes the same mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            QList<QSharedPointer<QTcpSocket>>& waiting = m_pendingWhoisSockets[message.uuid];
            refused = waiting.size() >= MaxPendingWhoisPerPlayer;
            if (refused) {
                if (waiting.isEmpty())
                    m_pendingWhoisSockets.remove(message.uuid);
            } else {
                waiting.append(socket);
                // The reverse entry, by which forgetPendingWhois finds the waiting list from a
                // socket id alone.
                m_pendingWhoisOf.insert(socketId(socket), message.uuid);
            }
        }
        // Acted on after the lock is released, since both removeSocket and attachDirectorySocket
        // lock it again.
        if (refused) {
            if (logAllowed())
                qCWarning(lcNetworkDirectory) << "Too many connections wait for player" << message.uuid
                                              << "; closing" << socket->peerAddress();
            removeSocket(socket);
        } else if (host) {
            attachDirectorySocket(host, socket);
        }
        break;
    }
    case DirectoryServerMessage::kPing: {
        // A ping carries the uuid of the player that asked. Our own uuid means that this is the
        // answer to one of ours; any other is a question to be answered.
        if (message.uuid == m_localUuid) {
            const qint64 now = m_clock.nsecsElapsed();
            vey::refptr<Host> host;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                host = findHost(message.responderUuid);
            }
            // The time stamp should be one of ours coming back; any other would overflow the
            // difference or give a ping no connection can have.
            if (!host || message.timestamp < 0 || message.timestamp > now)
                return;
            // The round trip in nanoseconds: sent at 5000000 and back at 7000000 gives 2000000, or
            // 2 ms.
            host->setDirectorySocketPing(socketId(socket), now - message.timestamp);
            host->updatePings();
        } else {
            // A peer that asks and never reads the answers would have them pile up here.
            if (socket->bytesToWrite() > MaxUnsentBytes) {
                if (logAllowed())
                    qCWarning(lcNetworkDirectory) << "Connection from" << socket->peerAddress()
                                                  << "reads none of its answers; closing it";
                removeSocket(socket);
                return;
            }
            // The copy returns the time stamp unchanged, so the asker measures with its own clock
            // and the clocks of two machines are not compared.
            DirectoryServerMessage answer = message;
            answer.responderUuid = m_localUuid;
            // Not logged: a full socket is what the check above is for.
            sendMessage(socket.data(), answer, nullptr);
        }
        break;
    }
    case DirectoryServerMessage::kServiceInfo: {
        const vey::refptr<NetworkExchange> exchange = m_exchange.lock();
        if (!exchange)
            return;
        const QList<vey::refptr<ServiceServer>> servers = exchange->serviceServers();
        // An announcement counts only for a service that this player runs too.
        if (std::none_of(servers.begin(), servers.end(),
                         [&](const vey::refptr<ServiceServer>& s) { return s->name() == message.serviceId; }))
            return;
        vey::refptr<Host> host;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            host = findHost(message.uuid);
        }
        // The mirror of the test in sendServiceInfo: the higher uuid announces and the lower one
        // dials, so an announcement from a lower uuid is not acted on.
        if (!host || host->peerIdentifier() < m_localUuid)
            return;
        // Only the player's own attached connection may announce its services.
        if (!host->hasDirectorySocket(socketId(socket)))
            return;
        bool created = false;
        const vey::refptr<Service> service =
            host->getOrCreateService(message.serviceId, message.port, &created);
        const QList<QNetworkAddressEntry> entries = veyDiscoverer::localAddressEntries();
        const QList<QSharedPointer<QTcpSocket>> sockets = service->streamSockets();
        // Streams that already exist are left out, so an announcement sent again fills in the
        // missing links and does not double the others.
        const QList<AddressPair> pairs =
            connectionCandidates(host->addresses(), sockets, service->remotePort(), entries);
        for (const AddressPair& pair : pairs) {
            auto* raw = new DirectorySocket;
            const QSharedPointer<QTcpSocket> outgoing =
                SocketRegistry::add(raw, QStringLiteral("Outgoing ") + service->name() +
                                             QStringLiteral(" connection to ") + pair.second.toString());
            if (!outgoing->bind(pair.first, 0, QAbstractSocket::DefaultForPlatform)) {
                qCWarning(lcNetworkDirectory) << "Unable to bind local address:" << pair.first;
                SocketRegistry::remove(raw->socketId());
                continue;
            }
            m_outgoingServiceSocketIds.insert(raw->socketId());
            // The id is copied into the lambda because the socket can no longer be asked for it
            // when destroyed fires. Without this the set would keep ids of sockets that are gone.
            connect(raw, &QObject::destroyed, this,
                    [this, id = raw->socketId()] { m_outgoingServiceSocketIds.remove(id); });
            // The service takes over from here: success and failure of the attempt go to it, not
            // to the server. Both are connected before dialling so that no result is missed.
            connect(raw, &QAbstractSocket::connected, service.get(), &Service::onSocketConnected);
            connect(raw, &QAbstractSocket::errorOccurred, service.get(), &Service::onSocketError);
            raw->connectToHost(pair.second, service->remotePort(), QIODevice::ReadWrite);
        }
        // Here even a single stream is dropped if its local address is gone, unlike the directory
        // links in checkConnections.
        dropStaleSockets(sockets, entries, false);
        // Announced last, when the new service already has its connection attempts under way.
        if (created)
            emit host->servicesChanged(host);
        break;
    }
    default:
        break;
    }
}

// Sends one message per local service, with its name and listening port, and only to a player with
// a lower uuid, which is the side that dials. Without an exchange there is nothing to announce.
void DirectoryServer::sendServiceInfo(const vey::refptr<Host>& host, const QSharedPointer<QTcpSocket>& socket)
{
    if (!host || !socket || !(host->peerIdentifier() < m_localUuid))
        return;
    const vey::refptr<NetworkExchange> exchange = m_exchange.lock();
    if (!exchange)
        return;
    for (const vey::refptr<ServiceServer>& server : exchange->serviceServers()) {
        DirectoryServerMessage info;
        info.type = DirectoryServerMessage::kServiceInfo;
        info.uuid = m_localUuid;
        info.serviceId = server->name();
        info.port = server->serverPort();
        sendMessage(socket.data(), info, "onNewConnection: Unable to flush socket. Socket state is:");
    }
}

void DirectoryServer::onHostServiceBecameUnready(vey::refptr<Host> host)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The signal may come from a host that has been removed in the meantime; it gets no
        // further announcements.
        if (!host || !m_hosts.contains(host))
            return;
    }
    qCInfo(lcNetworkDirectory) << "Service of host" << host->peerIdentifier()
                               << "became unready, resending service info.";
    for (const Host::DirectoryConnection& connection : host->directorySockets())
        sendServiceInfo(host, connection.socket);
}

// Takes in a connection accepted for a service before its player is known. It stays in
// m_unassignedServiceSockets until its first message names the player, it disconnects or its time
// runs out.
void DirectoryServer::onServiceRequest(QString serviceId, QSharedPointer<DirectorySocket> socket)
{
    if (!socket)
        return;
    // The service name is stored with the handshake, to be compared with the one in the greeting.
    if (!beginHandshake(socket, serviceId)) {
        SocketRegistry::remove(socket->socketId());
        return;
    }
    connect(socket.data(), &QIODevice::readyRead, this, &DirectoryServer::onUnassignedServiceSocketReadyRead);
    const QString id = socket->socketId();
    connect(
        socket.data(), &QAbstractSocket::disconnected, this,
        [this, id] { onUnassignedServiceSocketDisconnected(id); }, Qt::QueuedConnection);
    m_unassignedServiceSockets.insert(QUuid(socket->socketId()), socket);
    // Bytes that arrived before the slot was connected raise no new signal, so one is queued for
    // them.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(socket.data(), "readyRead", Qt::QueuedConnection);
}

// Reads a single message, the greeting, and then hands the socket to the service of the player it
// names. Anything behind the greeting belongs to the service and is left in the buffer.
void DirectoryServer::onUnassignedServiceSocketReadyRead()
{
    const QSharedPointer<QTcpSocket> socket = socketForSender(sender(), nullptr);
    if (!socket)
        return;
    DirectoryServerMessage message;
    const MessageRead read = readDirectoryServerMessage(socket.data(), message);
    if (read == MessageRead::Incomplete)
        return;
    const QUuid key(socketId(socket));
    // Fetched before endHandshake below erases the entry that holds it.
    const QString expected = m_handshakes.value(socketId(socket)).service;
    // The greeting names this player's service on the port it came in on, nothing else.
    if (read == MessageRead::Invalid || message.type != DirectoryServerMessage::kServiceInfo ||
        message.serviceId != expected) {
        if (logAllowed())
            qCWarning(lcNetworkDirectory) << "Service connection from" << socket->peerAddress()
                                          << "did not greet for" << expected << "; closing it";
        dropUnassignedServiceSocket(socket);
        return;
    }
    endHandshake(socketId(socket));
    // The service reads the stream from now on; if this slot stayed connected, it would take the
    // service's data for another greeting.
    disconnect(socket.data(), nullptr, this, nullptr);
    vey::refptr<Host> host;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        host = findHost(message.uuid);
    }
    m_unassignedServiceSockets.remove(key);
    if (!host) {
        if (logAllowed())
            qCWarning(lcNetworkDirectory) << "Couldn't find host:" << message.uuid;
        // The peer connects again at its next announcement.
        SocketRegistry::remove(key.toString());
        return;
    }
    if (!isFromHost(*socket, *host)) {
        qCWarning(lcNetworkDirectory) << "Service connection from" << socket->peerAddress() << "claims player"
                                      << message.uuid << "heard elsewhere; closing it";
        SocketRegistry::remove(key.toString());
        return;
    }
    bool created = false;
    // The port is 0 because the peer has dialled in and this side needs no port to call.
    const vey::refptr<Service> service = host->getOrCreateService(message.serviceId, 0, &created);
    service->addStream(socket);
    if (created)
        emit host->servicesChanged(host);
}

// Wraps the discovered player in an exchange host, lists it, attaches the connections that were
// waiting for it and dials the links still missing. hostAdded comes last, so its receivers see the
// host with those connections in place.
void DirectoryServer::onHostAdded(const vey::refptr<veyDiscoverer::Host>& discovered)
{
    // Made on the discovery thread and relayed here through the main thread's queue.
    vey::handOverTaken(discovered.get());
    if (!discovered)
        return;
    vey::refptr<Host> host = vey::makeRefcounted<Host>(discovered, m_localUuid);
    QList<QSharedPointer<QTcpSocket>> waiting;
    {
        // Listing the host and emptying both waiting tables is one locked step, so
        // pendingWhoisCount sees them agree.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hosts.append(host);
        waiting = m_pendingWhoisSockets.take(discovered->uuid());
        for (const QSharedPointer<QTcpSocket>& socket : qAsConst(waiting))
            m_pendingWhoisOf.remove(socketId(socket));
    }
    connect(host.get(), &Host::beacon, this, &DirectoryServer::onCheckConnections);
    connect(host.get(), &Host::serviceBecameUnready, this, &DirectoryServer::onHostServiceBecameUnready);
    // Done outside the lock, which attachDirectorySocket takes again. A connection that was closed
    // while it waited is passed over.
    for (const QSharedPointer<QTcpSocket>& socket : qAsConst(waiting)) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            attachDirectorySocket(host, socket);
    }
    checkConnections(host);
    qCDebug(lcNetworkDirectory) << "Host added:" << discovered->uuid() << discovered->name();
    emit hostAdded(host);
}

void DirectoryServer::onHostRemoved(const vey::refptr<veyDiscoverer::Host>& discovered)
{
    // Made on the discovery thread and relayed here through the main thread's queue.
    vey::handOverTaken(discovered.get());
    if (!discovered)
        return;
    qCDebug(lcNetworkDirectory) << "Host removed:" << discovered->uuid() << discovered->name();
    vey::refptr<Host> host;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        host = findHost(discovered->uuid());
        if (!host)
            return;
        // Unlisted before the signal and before its sockets close, so hosts() no longer returns it
        // and messages naming this player find no host.
        m_hosts.removeAll(host);
    }
    host->setConnected(false);
    emit hostRemoved(host);
    host->setConnected(false);
    // The sockets are taken out of the host first, so closing them does not change a list that is
    // being walked. abort() closes at once and discards unsent data.
    for (const Host::DirectoryConnection& connection : host->takeDirectorySockets()) {
        if (connection.socket)
            connection.socket->abort();
    }
    for (const vey::refptr<Service>& service : host->takeServices())
        service->dropStreams();
}

void DirectoryServer::onCheckConnections()
{
    // The beacon carries no host, so the sender is used; the new counted reference keeps it alive
    // during the call.
    if (Host* host = qobject_cast<Host*>(sender()))
        checkConnections(vey::refptr<Host>(host));
}

// Pings each working directory socket and sorts out the rest. Broken ids are collected first and
// dropped after the loop, and then all hosts are checked so that lost links are dialled again.
void DirectoryServer::onPingTimerTimeout()
{
    const QList<QString> ids = m_directorySocketIds.values();
    QStringList broken;
    for (const QString& id : ids) {
        const QSharedPointer<QTcpSocket> socket = SocketRegistry::findById(id);
        if (socket && socket->isOpen() && socket->state() == QAbstractSocket::ConnectedState &&
            socket->isWritable()) {
            DirectoryServerMessage ping;
            ping.type = DirectoryServerMessage::kPing;
            ping.uuid = m_localUuid;
            // Taken just before writing, so that time spent on the other sockets does not count
            // towards this ping.
            ping.timestamp = m_clock.nsecsElapsed();
            writeDirectoryServerMessage(socket.data(), ping);
            if (!socket->flush()) {
                qCWarning(lcNetworkDirectory) << "onPingTimerTimeout: Unable to flush socket.";
                // This is QObject::disconnect, which cuts the socket's signals and does not close
                // the connection. The registry entry and the id are therefore removed below, not
                // by a slot.
                socket->disconnect();
                broken << id;
            }
            continue;
        }
        if (socket)
            socket->disconnect();
        broken << id;
        qCWarning(lcNetworkDirectory) << "Found broken socket.";
    }
    for (const QString& id : qAsConst(broken)) {
        SocketRegistry::remove(id);
        m_directorySocketIds.remove(id);
    }
    m_directorySocketCount.store(m_directorySocketIds.size());
    if (broken.isEmpty())
        return;
    // hosts() returns a copy, so no lock is held while connections are opened.
    for (const vey::refptr<Host>& host : hosts())
        checkConnections(host);
}

void DirectoryServer::setHandshakeTimeout(int milliseconds)
{
    // Applies to handshakes already running as well, because they store their start and not their
    // deadline.
    m_handshakeTimeoutMs = milliseconds;
    m_handshakeTimer.setInterval(qBound(10, milliseconds / 4, 1000));
}

// Each call counts as a line, so call it only when about to log. A window opens with the first
// call at least 1000 ms after the last one opened; within it, calls beyond the maximum return
// false.
bool DirectoryServer::logAllowed()
{
    const qint64 now = m_clock.elapsed();
    if (now - m_logWindowStart >= 1000) {
        m_logWindowStart = now;
        m_loggedInWindow = 0;
    }
    return ++m_loggedInWindow <= MaxPeerLogLinesPerSecond;
}

int DirectoryServer::handshakeCount() const
{
    // Read from a separate counter because m_handshakes has no lock of its own.
    return m_handshakeCount.load();
}

int DirectoryServer::pendingWhoisCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts waiting connections, not the players they wait for.
    return m_pendingWhoisOf.size();
}

// Admits a connection that has yet to identify itself, within a limit for all and one per address.
// On false nothing was stored, and the caller must drop the socket; those already admitted keep
// their places.
bool DirectoryServer::beginHandshake(const QSharedPointer<QTcpSocket>& socket, const QString& service)
{
    const QHostAddress address = socket->peerAddress();
    int fromAddress = 0;
    for (const Handshake& handshake : qAsConst(m_handshakes)) {
        if (addressesEqual(handshake.address, address))
            ++fromAddress;
    }
    if (m_handshakes.size() >= MaxHandshakes || fromAddress >= MaxHandshakesPerAddress) {
        ++m_refusedHandshakes;
        if (logAllowed())
            qCWarning(lcNetworkConnection)
                << "Too many connections still to say who they are (" << m_handshakes.size() << "in all,"
                << fromAddress << "from" << address
                << "); closing the newest. Refused so far:" << m_refusedHandshakes;
        return false;
    }
    m_handshakes.insert(socketId(socket), Handshake{address, service, m_clock.elapsed()});
    m_handshakeCount.store(m_handshakes.size());
    return true;
}

void DirectoryServer::endHandshake(const QString& id)
{
    // An unknown id is fine: several paths may end the same handshake, and the counter is updated
    // only when an entry really went.
    if (m_handshakes.remove(id) > 0)
        m_handshakeCount.store(m_handshakes.size());
}

// Takes m_mutex, so it must not be called with the lock held. An id that waits for no player
// changes nothing.
void DirectoryServer::forgetPendingWhois(const QString& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pendingWhoisOf.find(id);
    if (found == m_pendingWhoisOf.end())
        return;
    const auto waiting = m_pendingWhoisSockets.find(found.value());
    if (waiting != m_pendingWhoisSockets.end()) {
        waiting->erase(std::remove_if(waiting->begin(), waiting->end(),
                                      [&](const QSharedPointer<QTcpSocket>& s) { return socketId(s) == id; }),
                       waiting->end());
        // An emptied list is removed, or the table would gather a key for each uuid ever named and
        // not heard.
        if (waiting->isEmpty())
            m_pendingWhoisSockets.erase(waiting);
    }
    m_pendingWhoisOf.erase(found);
}

// For a service connection that did not get as far as its service. Its signals are cut first, so
// the drop does not come back as a disconnect to handle.
void DirectoryServer::dropUnassignedServiceSocket(const QSharedPointer<QTcpSocket>& socket)
{
    const QString id = socketId(socket);
    disconnect(socket.data(), nullptr, this, nullptr);
    m_unassignedServiceSockets.remove(QUuid(id));
    endHandshake(id);
    SocketRegistry::remove(id);
}

void DirectoryServer::onUnassignedServiceSocketDisconnected(const QString& id)
{
    const QSharedPointer<DirectorySocket> socket = m_unassignedServiceSockets.take(QUuid(id));
    // Queued before its greeting was read: the socket is a service's stream now, not ours.
    if (!socket && !m_handshakes.contains(id))
        return;
    if (socket)
        disconnect(socket.data(), nullptr, this, nullptr);
    endHandshake(id);
    SocketRegistry::remove(id);
}

// An entry that has reached the timeout is closed at the next tick. With 2000 ms and a tick every
// 500, one begun at 100 goes at the first tick from 2100 on.
void DirectoryServer::onHandshakeTimerTimeout()
{
    const qint64 now = m_clock.elapsed();
    QStringList late;
    // Collected first, because closing a connection removes its entry and would disturb this walk.
    for (auto it = m_handshakes.cbegin(); it != m_handshakes.cend(); ++it) {
        if (now - it->started >= m_handshakeTimeoutMs)
            late << it.key();
    }
    for (const QString& id : qAsConst(late)) {
        // A copy, so the address can be logged whatever happens to the entry.
        const Handshake handshake = m_handshakes.value(id);
        if (logAllowed())
            qCInfo(lcNetworkConnection)
                << "Closing a connection from" << handshake.address << "that did not say who it is in time";
        // The table it is found in tells the kind: service connections are dropped here, directory
        // connections below. If the socket is already gone from the registry, just its records are
        // cleared.
        const QSharedPointer<DirectorySocket> unassigned = m_unassignedServiceSockets.value(QUuid(id));
        if (unassigned) {
            dropUnassignedServiceSocket(unassigned);
        } else if (const QSharedPointer<QTcpSocket> socket = SocketRegistry::findById(id)) {
            removeSocket(socket);
        } else {
            endHandshake(id);
            forgetPendingWhois(id);
        }
    }
}

} // namespace veyNetworkExchange
