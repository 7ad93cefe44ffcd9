#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <atomic>

class QTcpSocket;

class QIODevice;

// The framing of a byte stream into packets, over any device (a socket; a buffer where the
// framing is tested on its own). Lengths beyond what either side accepts end the stream.
class PacketReader
{
public:
    enum Step
    {
        Packet,    // one whole packet taken from the device
        NeedMore,  // all bytes there were are taken; the packet goes on in later ones
        BadLength, // a negative or oversized length: nothing that follows can be framed
    };
    Step next(QIODevice* device, QByteArray& packet);
    qint32 refusedLength() const { return m_refusedLength; }

private:
    bool m_sizeKnown = false;
    qint32 m_expectedSize = -1;
    qint32 m_refusedLength = 0;
    QByteArray m_partial;
};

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

    // The big-endian length that goes before a payload.
    static QByteArray frameHeader(qint32 payloadSize);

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
    PacketReader m_reader;
    QList<QByteArray> m_packets;
    std::atomic<int> m_queued{0};
    qint64 m_queuedBytes = 0;
    bool m_paused = false;
};
