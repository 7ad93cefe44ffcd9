#pragma once

#include "core/refcount/Refcounted.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

#include <atomic>

class PacketStream;
class QTcpSocket;

namespace veyNetworkExchange {

class Host;

// One named channel to one peer player, over one packet stream per network path. Belongs to
// the network exchange thread; reads and writes from other threads are carried over to it.
class Service : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    // Streams of one service to its peer: one per network path is normal. A peer connecting
    // again beyond this pushes out its own oldest stream.
    static constexpr int MaxStreams = 4;

    Service(const vey::refptr<Host>& host, const QString& name, quint16 remotePort,
            const QUuid& localIdentifier);
    ~Service() override;

    QString name() const { return m_name; }
    quint16 remotePort() const { return m_remotePort; }
    QUuid localIdentifier() const { return m_localIdentifier; }
    // Ready while it holds at least one stream.
    bool isReady() const;

    // Takes over a connected socket as a new stream.
    void addStream(const QSharedPointer<QTcpSocket>& socket);
    // The sockets of the live streams.
    QList<QSharedPointer<QTcpSocket>> streamSockets() const;
    // Closes and drops every stream (the peer is gone).
    void dropStreams();

signals:
    void readyRead();
    void isReadyChanged(vey::refptr<veyNetworkExchange::Service> service);
    void bytesWritten(qint64 bytes);

public slots:
    // True when any live stream holds a complete packet; any thread.
    bool packetsAvailable() const;
    // The next complete packet, or an empty one.
    QByteArray readPacket();
    bool writePacket(const QByteArray& data) { return write(data, true); }
    void writePacketNonBlocking(const QByteArray& data) { write(data, false); }
    void socketDisconnected(PacketStream* stream);
    // Closes the first stream to a peer address that discovery no longer lists.
    void ipRemoved(QHostAddress address);
    // Sends one packet to the peer. From another thread, blocking waits for the send on the
    // service's thread and reports it; non-blocking queues it there and answers false at once.
    bool write(const QByteArray& data, bool blocking);

    // An outgoing service connection is up: greet, then take it as a stream.
    void onSocketConnected();
    void onSocketError(QAbstractSocket::SocketError socketError);

private:
    bool onServiceThread() const;
    void notifyIsReadyChanged();

    std::atomic<quint64> m_canary{0};
    mutable QMutex m_lock;
    const vey::WeakRef<Host> m_host;
    const QString m_name;
    const quint16 m_remotePort;
    QList<QPointer<PacketStream>> m_streams;
    const QUuid m_localIdentifier;
};

} // namespace veyNetworkExchange

Q_DECLARE_METATYPE(vey::refptr<veyNetworkExchange::Service>)
