#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <atomic>

class QTcpSocket;

// Whole packets over one connected TCP socket between two players.
//
// A frame is a big-endian signed 32-bit payload length and the payload; lengths from 0 to
// 65 534 are accepted, and a longer or negative one ends the connection. The stream and its socket live on
// the network exchange thread; the owning service reads the queue length from other threads.
class PacketStream : public QObject
{
    Q_OBJECT

public:
    // The longest payload either side accepts.
    static constexpr qint32 MaxPayloadSize = 65534;
    // What waits for the service to take it. Beyond this the stream stops reading, the
    // socket's buffer fills and TCP holds the peer back, until packets are taken.
    static constexpr qint64 MaxQueuedBytes = 1024 * 1024;
    static constexpr int MaxQueuedPackets = 1024;
    static constexpr qint64 SocketReadBufferSize = 256 * 1024;
    // Packets waiting to go out: a peer that takes none of them ends the connection here.
    static constexpr qint64 MaxUnsentBytes = 8 * 1024 * 1024;

    // Connects the socket and reads at once what it already holds.
    explicit PacketStream(const QSharedPointer<QTcpSocket>& socket);
    ~PacketStream() override;

signals:
    void packetReady();
    void disconnected(PacketStream* stream);
    void bytesWritten(qint64 bytes);

public slots:
    void onReadyRead();
    int packetsAvailable() const { return m_queued.load(std::memory_order_acquire); }
    // The oldest queued packet; empty when there is none.
    QByteArray nextPacket();
    bool sendPacket(const QByteArray& a);
    QSharedPointer<QTcpSocket> socket() const { return m_socket; }
    void disconnectFromHost();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketStateChanged(QAbstractSocket::SocketState state);
    void onSocketDisconnected();

private:
    void releaseSocket();
    bool connected() const;
    void announceDisconnected();

    QSharedPointer<QTcpSocket> m_socket;
    QSharedPointer<QTcpSocket> m_releasedSocket;
    bool m_sizeKnown = false;
    qint32 m_expectedSize = -1;
    QByteArray m_partialPacket;
    QList<QByteArray> m_packets;
    std::atomic<int> m_queued{0};
    qint64 m_queuedBytes = 0;
    bool m_paused = false;
};
