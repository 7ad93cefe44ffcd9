/*
 * Carries packets between this player and one peer over a list of streams guarded by m_lock. A
 * connected socket enters through addStream, for outgoing connections after onSocketConnected has
 * sent the greeting, and from then on the stream's signals drive readyRead, bytesWritten and
 * socketDisconnected. readPacket and write first move to the service's thread, then take the lock
 * and pick a stream. Readiness follows whether the list is empty, and its signal goes out only
 * after the lock is released.
 */
#include "network/exchange/Service.h"

#include "core/thread/ThreadHop.h"

#include "network/exchange/Addresses.h"
#include "network/exchange/DirectoryServerMessage.h"
#include "network/exchange/Host.h"
#include "network/exchange/PacketStream.h"
#include "network/exchange/SocketRegistry.h"
#include "core/util/LoggingCategories.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace veyNetworkExchange {

namespace {

const char* const WriteFunction = "bool veyNetworkExchange::Service::write(const QByteArray&, bool)";

} // namespace

Service::Service(const vey::refptr<Host>& host, const QString& name, quint16 remotePort,
                 const QUuid& localIdentifier)
    : m_host(host), m_name(name), m_remotePort(remotePort), m_localIdentifier(localIdentifier)
{
    // The function-local static registers the types once per process, even when several threads
    // construct services. The second spelling is needed because queued connections look argument
    // types up by their text.
    static const bool registered = [] {
        qRegisterMetaType<vey::refptr<Service>>();
        qRegisterMetaType<vey::refptr<Service>>("vey::refptr<Service>");
        return true;
    }();
    Q_UNUSED(registered);
    // Set last here and cleared first in the destructor. write() ends the program through qFatal
    // when it finds any other value.
    m_canary.store(ExchangeCanary);
}

Service::~Service()
{
    m_canary.store(0);
    QMutexLocker locker(&m_lock);
    // A QPointer turns null when its stream is deleted elsewhere, so the list can hold null
    // entries and they have to be tested before use.
    for (const QPointer<PacketStream>& stream : qAsConst(m_streams)) {
        if (!stream)
            continue;
        // A stream whose thread has ended would never see a deferred deletion.
        QThread* own = stream->thread();
        if (own && own->isRunning())
            stream->deleteLater();
        else
            delete stream.data();
    }
    m_streams.clear();
}

bool Service::isReady() const
{
    QMutexLocker locker(&m_lock);
    return !m_streams.isEmpty();
}

// Also true when there is no thread or it is not running: nobody would execute a call carried over
// to it, so the work is done in place.
bool Service::onServiceThread() const
{
    QThread* own = QObject::thread();
    return !own || own == QThread::currentThread() || !own->isRunning();
}

void Service::addStream(const QSharedPointer<QTcpSocket>& socket)
{
    if (!socket)
        return;
    // From here on the stream speaks for the socket. Without this, onSocketConnected and
    // onSocketError could still be called for a socket that is already a stream.
    disconnect(socket.data(), nullptr, this, nullptr);
    disconnect(this, nullptr, socket.data(), nullptr);
    auto* stream = new PacketStream(socket);
    stream->setObjectName(m_name + QStringLiteral("_stream_") + socket->peerAddress().toString());
    qCInfo(lcNetworkServicePacketStream)
        << "(new Stream)" << stream << socket->localAddress() << "=>" << socket->peerAddress();
    connect(stream, &PacketStream::packetReady, this, &Service::readyRead);
    connect(stream, &PacketStream::disconnected, this, &Service::socketDisconnected);
    connect(stream, &PacketStream::bytesWritten, this, &Service::bytesWritten);
    bool wasEmpty = false;
    bool holdsPackets = false;
    QList<QPointer<PacketStream>> pushedOut;
    {
        QMutexLocker locker(&m_lock);
        wasEmpty = m_streams.isEmpty();
        m_streams.append(QPointer<PacketStream>(stream));
        // With a limit of 4, a fifth stream makes the size 5 and the first, oldest entry is taken
        // out. It is only collected here and closed once the lock is free.
        while (m_streams.size() > MaxStreams)
            pushedOut << m_streams.takeFirst();
        // Packets the stream already holds may have arrived before packetReady was connected, so
        // readyRead is emitted for them below.
        holdsPackets = stream->packetsAvailable() > 0;
    }
    for (const QPointer<PacketStream>& old : qAsConst(pushedOut)) {
        if (!old)
            continue;
        qCInfo(lcNetworkService) << m_name << "has" << MaxStreams << "streams; the oldest goes";
        // Cut off before closing, or its disconnected signal would reach socketDisconnected and
        // announce a readiness change while newer streams remain.
        disconnect(old.data(), nullptr, this, nullptr);
        old->disconnectFromHost();
        old->deleteLater();
    }
    // Only the step from no stream to one changes readiness; a second path to the same peer is not
    // announced.
    if (wasEmpty)
        notifyIsReadyChanged();
    if (holdsPackets)
        emit readyRead();
    qCDebug(lcNetworkService) << m_name << "connected to host:" << socket->peerAddress()
                              << socket->peerPort();
}

QList<QSharedPointer<QTcpSocket>> Service::streamSockets() const
{
    // The shared pointers keep the sockets alive for the caller even if their streams go once the
    // lock is released.
    QList<QSharedPointer<QTcpSocket>> sockets;
    QMutexLocker locker(&m_lock);
    for (const QPointer<PacketStream>& stream : m_streams) {
        if (stream && stream->socket())
            sockets << stream->socket();
    }
    return sockets;
}

void Service::onSocketConnected()
{
    // sender() is valid only while the slot runs for a signal. The registry turns that raw pointer
    // into the shared one a stream needs, or gives null if the socket was removed meanwhile.
    const QSharedPointer<QTcpSocket> socket = SocketRegistry::find(sender());
    if (!socket)
        return;
    // The unframed greeting names us and the service; framing starts after it.
    DirectoryServerMessage greeting;
    greeting.type = DirectoryServerMessage::kServiceInfo;
    greeting.uuid = m_localIdentifier;
    greeting.serviceId = m_name;
    greeting.port = socket->localPort();
    writeDirectoryServerMessage(socket.data(), greeting);
    // Hands the greeting to the system now instead of at the next pass of the event loop, before
    // the stream takes over.
    socket->flush();
    addStream(socket);
}

void Service::onSocketError(QAbstractSocket::SocketError socketError)
{
    const QSharedPointer<QTcpSocket> socket = SocketRegistry::find(sender());
    if (!socket) {
        qCWarning(lcNetworkService) << m_name << "socket error" << socketError;
        return;
    }
    qCWarning(lcNetworkService) << m_name << "socket error" << socketError << "(" << socket->errorString()
                                << ")";
    // Closes the socket and drops the registry's reference; the local pointer keeps the object
    // alive until this slot returns.
    SocketRegistry::remove(socket->property("socketID").toString());
}

void Service::dropStreams()
{
    bool hadStreams = false;
    {
        QMutexLocker locker(&m_lock);
        for (const QPointer<PacketStream>& stream : qAsConst(m_streams)) {
            if (!stream)
                continue;
            // Has to come before disconnectFromHost: a disconnected signal delivered directly
            // would run socketDisconnected, which takes m_lock again, and this mutex is not
            // recursive.
            disconnect(stream.data(), nullptr, this, nullptr);
            stream->disconnectFromHost();
            stream->deleteLater();
        }
        hadStreams = !m_streams.isEmpty();
        m_streams.clear();
    }
    if (hadStreams)
        notifyIsReadyChanged();
}

bool Service::packetsAvailable() const
{
    QMutexLocker locker(&m_lock);
    for (const QPointer<PacketStream>& stream : m_streams) {
        if (stream && stream->packetsAvailable() > 0)
            return true;
    }
    return false;
}

QByteArray Service::readPacket()
{
    // The hop comes before the lock. The call repeated on the service's thread takes m_lock
    // itself, so a caller waiting with it held would block both threads for ever.
    if (!onServiceThread()) {
        QByteArray packet;
        runOnThreadOfAndWait(this, [this, &packet] { packet = readPacket(); });
        return packet;
    }
    QMutexLocker locker(&m_lock);
    // Streams are asked in list order, so packets of an older stream come first, whatever order
    // they arrived in across streams.
    for (const QPointer<PacketStream>& stream : qAsConst(m_streams)) {
        if (!stream || stream->packetsAvailable() == 0)
            continue;
        QByteArray packet = stream->nextPacket();
        if (!packet.isEmpty())
            return packet;
    }
    return QByteArray();
}

bool Service::write(const QByteArray& data, bool blocking)
{
    if (m_canary.load() != ExchangeCanary)
        qFatal("SERVICE::WRITE - MAGIC NUMBER CHECK FAILED");
    if (!onServiceThread()) {
        if (!blocking) {
            // The queued call finds write by name, which works because it is a slot. The event
            // holds its own copy of the data, so the caller's array may go.
            QMetaObject::invokeMethod(this, "write", Qt::QueuedConnection, Q_ARG(QByteArray, data),
                                      Q_ARG(bool, false));
            return false;
        }
        bool sent = false;
        // Locals can be captured by reference because the caller waits until the lambda has run.
        runOnThreadOfAndWait(this, [this, &sent, &data] { sent = write(data, true); });
        return sent;
    }
    QMutexLocker locker(&m_lock);
    if (!m_host.lock()) {
        qCWarning(lcNetworkDirectory) << WriteFunction << "failed because host no longer available";
        return false;
    }
    if (m_streams.isEmpty()) {
        qCWarning(lcNetworkDirectory) << WriteFunction << "failed to write, no streams available";
        return false;
    }
    // The stream of the host's current (lowest-ping) connection; the first one when none
    // matches.
    PacketStream* stream = nullptr;
    if (vey::refptr<Host> host = m_host.lock()) {
        // The pair is the local address, then the peer's. Both must match, since one peer can be
        // reached over several paths.
        const QPair<QHostAddress, QHostAddress> connection = host->lowestPingConnection();
        for (const QPointer<PacketStream>& candidate : qAsConst(m_streams)) {
            const QSharedPointer<QTcpSocket> socket =
                candidate ? candidate->socket() : QSharedPointer<QTcpSocket>();
            if (socket && addressesEqual(socket->localAddress(), connection.first) &&
                addressesEqual(socket->peerAddress(), connection.second)) {
                stream = candidate.data();
                break;
            }
        }
    }
    // The first entry may be null if its stream was deleted elsewhere; the packet is then reported
    // as not sent.
    if (!stream)
        stream = m_streams.first().data();
    return stream ? stream->sendPacket(data) : false;
}

void Service::socketDisconnected(PacketStream* stream)
{
    {
        QMutexLocker locker(&m_lock);
        // Nothing is removed if another path already took the stream out; that path has scheduled
        // the deletion itself.
        if (m_streams.removeAll(QPointer<PacketStream>(stream)) > 0)
            stream->deleteLater();
    }
    // Emitted without the lock: the host enumerator asks isReady() from its direct receiver.
    notifyIsReadyChanged();
}

void Service::ipRemoved(QHostAddress address)
{
    QPointer<PacketStream> found;
    {
        QMutexLocker locker(&m_lock);
        for (int i = 0; i < m_streams.size(); ++i) {
            PacketStream* stream = m_streams.at(i).data();
            const QSharedPointer<QTcpSocket> socket =
                stream ? stream->socket() : QSharedPointer<QTcpSocket>();
            if (socket && addressesEqual(socket->peerAddress(), address)) {
                // Only the first match goes. Leaving the loop at once also avoids going on with an
                // index that the removal has shifted.
                found = m_streams.takeAt(i);
                break;
            }
        }
    }
    if (!found)
        return;
    qCInfo(lcNetworkService) << "Disconnecting stream to:" << address;
    // Called without the lock and with the stream's connections intact: its disconnected signal
    // leads to socketDisconnected, which locks m_lock and announces the change in readiness.
    found->disconnectFromHost();
    found->deleteLater();
}

void Service::notifyIsReadyChanged()
{
    // The signal carries a strong reference. Once none can be had, the service is on its way out
    // and nothing is emitted.
    vey::refptr<Service> self = vey::WeakRef<Service>(this).lock();
    if (self)
        emit isReadyChanged(self);
}

} // namespace veyNetworkExchange
