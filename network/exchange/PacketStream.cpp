/*
 * Cuts the bytes of a TCP socket into packets and frames outgoing ones the same way. Incoming data
 * goes from readyRead through PacketReader into a bounded queue, which the owner empties with
 * nextPacket(); a full queue pauses reading, and taking packets resumes it. However the connection
 * ends, the socket is given up through releaseSocket(), after which the stream counts as
 * disconnected but packets already queued can still be taken.
 */
#include "network/exchange/PacketStream.h"

#include "network/exchange/SocketRegistry.h"
#include "core/util/LoggingCategories.h"

#include <QTcpSocket>
#include <QtEndian>

// Expects a socket that is already connected; otherwise the first read only logs a warning.
// Signals emitted in here reach nobody, so the owner must look at packetsAvailable() once after
// connecting to packetReady.
PacketStream::PacketStream(const QSharedPointer<QTcpSocket>& socket) : m_socket(socket)
{
    // Qt can pass these enums through queued connections only when they are registered.
    qRegisterMetaType<QAbstractSocket::SocketState>();
    qRegisterMetaType<QAbstractSocket::SocketError>();
    if (m_socket) {
        QTcpSocket* s = m_socket.data();
        connect(s, &QIODevice::readyRead, this, &PacketStream::onReadyRead);
        connect(s, &QAbstractSocket::disconnected, this, &PacketStream::onSocketDisconnected);
        connect(s, &QAbstractSocket::stateChanged, this, &PacketStream::onSocketStateChanged);
        connect(s, &QAbstractSocket::errorOccurred, this, &PacketStream::onSocketError);
        connect(s, &QIODevice::bytesWritten, this, &PacketStream::bytesWritten);
        // Qt's read buffer has no limit by default, so a pause in onReadyRead() would merely move
        // the backlog into the socket.
        s->setReadBufferSize(SocketReadBufferSize);
    }
    // Bytes that arrived before the stream existed.
    onReadyRead();
}

PacketStream::~PacketStream()
{
    qCInfo(lcNetworkServicePacketStream) << this << "(destructor)";
    releaseSocket();
    // releaseSocket() leaves the last step to a queued call, which is discarded with this object,
    // so the reference is dropped here.
    m_releasedSocket.reset();
}

bool PacketStream::connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void PacketStream::onReadyRead()
{
    if (!connected()) {
        qCWarning(lcNetworkServicePacketStream) << "Got onReadyRead from no longer connected socket!";
        emit disconnected(this);
        return;
    }
    QTcpSocket* s = m_socket.data();
    while (s->bytesAvailable() > 0) {
        // Checked before each packet, so the queue may pass the byte limit by one packet:
        // 1,048,575 queued bytes still admit 65,534 more. The packet limit also stops zero-length
        // packets, which add no bytes.
        if (m_queuedBytes >= MaxQueuedBytes || m_packets.size() >= MaxQueuedPackets) {
            // Taking a packet reads on.
            m_paused = true;
            return;
        }
        QByteArray packet;
        const PacketReader::Step step = m_reader.next(s, packet);
        if (step == PacketReader::NeedMore)
            return;
        if (step == PacketReader::BadLength) {
            // What follows a refused length cannot be framed again: the connection ends
            // instead of handing the payload on as further packets.
            if (m_reader.refusedLength() < 0)
                qCCritical(lcNetworkServicePacketStream) << "Negative packet size received.";
            else
                qCCritical(lcNetworkServicePacketStream) << "Invalidly large packet received.";
            // Released before the signal, so that its receivers already find the stream without a
            // socket.
            releaseSocket();
            emit disconnected(this);
            return;
        }
        m_queuedBytes += packet.size();
        m_packets.append(packet);
        // Counted after the append. Other threads read only this counter, never the list, which
        // has no lock.
        m_queued.fetch_add(1, std::memory_order_release);
        emit packetReady();
        // A slot may have released the socket.
        if (!m_socket)
            return;
    }
}

// A payload of 300 bytes gives 00 00 01 2C.
QByteArray PacketStream::frameHeader(qint32 payloadSize)
{
    uchar header[4];
    qToBigEndian<qint32>(payloadSize, header);
    return QByteArray(reinterpret_cast<const char*>(header), 4);
}

// Keeps its state between calls, so a packet may arrive in pieces. With a length of 5 and only 2
// payload bytes there, it stores the 2 and returns NeedMore; a later call with 3 more completes
// the packet.
PacketReader::Step PacketReader::next(QIODevice* device, QByteArray& packet)
{
    while (device->bytesAvailable() > 0) {
        if (!m_sizeKnown) {
            // An incomplete header stays in the device, so one to three bytes can remain there
            // after NeedMore.
            if (device->bytesAvailable() < 4)
                return NeedMore;
            uchar header[4];
            if (device->read(reinterpret_cast<char*>(header), 4) != 4) {
                qCCritical(lcNetworkServicePacketStream) << "Failed reading packet size. Skipping.";
                continue;
            }
            const qint32 size = qFromBigEndian<qint32>(header);
            // Tested before the reserve, so a huge length never causes an allocation: 65,534
            // passes, 65,535 is refused.
            if (size < 0 || size > PacketStream::MaxPayloadSize) {
                m_refusedLength = size;
                return BadLength;
            }
            m_partial.clear();
            m_partial.reserve(size);
            m_expectedSize = size;
            m_sizeKnown = true;
        } else {
            // Straight into the reserved packet: each chunk is copied once.
            const int have = m_partial.size();
            m_partial.resize(m_expectedSize);
            const qint64 n = device->read(m_partial.data() + have, m_expectedSize - have);
            // Shrinks back to what really arrived; a failed read returns -1 and counts as 0. With
            // 2 of 5 bytes present, 3 are asked for, and after a failure the size is 2 again.
            m_partial.resize(have + int(qMax<qint64>(n, 0)));
        }
        // A zero-length packet is complete as soon as its length is read.
        if (m_partial.size() == m_expectedSize) {
            packet = m_partial;
            // Gives up the shared reference, leaving the packet the only holder of its bytes.
            m_partial = QByteArray();
            m_sizeKnown = false;
            m_expectedSize = -1;
            return Packet;
        }
    }
    return NeedMore;
}

// An empty result can also be a genuine zero-length packet; packetsAvailable() tells the two
// apart.
QByteArray PacketStream::nextPacket()
{
    if (m_packets.isEmpty())
        return QByteArray();
    m_queued.fetch_sub(1, std::memory_order_release);
    QByteArray packet = m_packets.takeFirst();
    m_queuedBytes -= packet.size();
    // Reading resumes only below half of both limits, so it does not stop and start with each
    // packet. After a pause at 1024 packets, that means 511 or fewer left and under 524,288 bytes.
    if (m_paused && m_queuedBytes < MaxQueuedBytes / 2 && m_packets.size() < MaxQueuedPackets / 2) {
        m_paused = false;
        // No new readyRead need come for bytes already in the socket, so the read is triggered
        // here. Queued, it does not emit packetReady inside the caller's nextPacket().
        QMetaObject::invokeMethod(this, &PacketStream::onReadyRead, Qt::QueuedConnection);
    }
    return packet;
}

// True means the socket has accepted the frame, not that the peer has received it.
bool PacketStream::sendPacket(const QByteArray& a)
{
    if (!connected()) {
        qCWarning(lcNetworkServicePacketStream) << "Tried sending packet via non-connected socket!";
        announceDisconnected();
        return false;
    }
    // The peer refuses longer frames and would drop the connection.
    if (a.size() > MaxPayloadSize) {
        qCCritical(lcNetworkServicePacketStream) << "Invalidly large packet sent.";
        return false;
    }
    // Sent packets wait in the socket while the peer does not read; they may not pile up.
    if (m_socket->bytesToWrite() > MaxUnsentBytes) {
        qCCritical(lcNetworkServicePacketStream) << "The peer takes no packets; ending the connection.";
        releaseSocket();
        // releaseSocket() has cut the socket's signals, so its closing would otherwise go
        // unnoticed.
        announceDisconnected();
        return false;
    }
    if (m_socket->write(frameHeader(a.size())) != 4) {
        qCWarning(lcNetworkServicePacketStream) << "bool PacketStream::sendPacket(const QByteArray&)"
                                                << "Failed to send packet size";
        return false;
    }
    if (m_socket->write(a) != a.size()) {
        qCWarning(lcNetworkServicePacketStream) << "bool PacketStream::sendPacket(const QByteArray&)"
                                                << "Failed to send packet";
        return false;
    }
    // Writing can itself bring an error to light, whose slot releases the socket, so the state is
    // checked again.
    if (connected())
        return true;
    qCWarning(lcNetworkServicePacketStream) << "Tried sending packet via non-connected socket?!?!?!";
    announceDisconnected();
    return false;
}

// Each failed send on a dead connection queues another signal, so receivers must cope with
// repeats.
void PacketStream::announceDisconnected()
{
    // Queued: a sender holds its service's lock, which the service's handler of this takes.
    QMetaObject::invokeMethod(
        this, [this] { emit disconnected(this); }, Qt::QueuedConnection);
}

// Closing changes the socket's state, and onSocketStateChanged() then does the releasing and
// announcing.
void PacketStream::disconnectFromHost()
{
    if (m_socket)
        m_socket->close();
}

void PacketStream::onSocketError(QAbstractSocket::SocketError error)
{
    qCWarning(lcNetworkServicePacketStream) << this << "Socket error:" << error << ", will disconnect.";
    releaseSocket();
    emit disconnected(this);
}

// Any state but connected ends the stream, including ClosingState, where the socket may still be
// writing. The release cuts the connections, so later changes of this socket do not arrive here.
void PacketStream::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    qCInfo(lcNetworkServicePacketStream) << this << "Socket state changed:" << state;
    if (state == QAbstractSocket::ConnectedState)
        return;
    releaseSocket();
    emit disconnected(this);
}

// Emits nothing to the owner; the announcement comes from the change of state.
void PacketStream::onSocketDisconnected()
{
    qCInfo(lcNetworkServicePacketStream) << this << "Socket disconnected";
    releaseSocket();
    disconnect(this, nullptr, this, nullptr);
}

void PacketStream::releaseSocket()
{
    if (!m_socket)
        return;
    QSharedPointer<QTcpSocket> socket;
    // Emptied first: connected() is false from here on, and a nested call returns at once.
    socket.swap(m_socket);
    // Cut before the close, whose signals would otherwise come back into these slots.
    disconnect(socket.data(), nullptr, this, nullptr);
    disconnect(this, nullptr, socket.data(), nullptr);
    // An exchange socket leaves the registry, which closes it; others are closed here.
    const QVariant id = socket->property("socketID");
    if (!id.isNull())
        veyNetworkExchange::SocketRegistry::remove(id.toString());
    socket->close();
    // We may be inside one of the socket's own signals, and ours may be the last reference:
    // the socket goes once control is back in the event loop.
    m_releasedSocket = socket;
    QMetaObject::invokeMethod(
        this, [this] { m_releasedSocket.reset(); }, Qt::QueuedConnection);
}
