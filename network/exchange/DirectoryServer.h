#pragma once

#include "network/exchange/Host.h"
#include "network/exchange/ServiceServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QNetworkAddressEntry>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace veyNetworkExchange {

class NetworkExchange;

// The meeting point of the exchange: one peer host per discovered player, directory
// connections to each (opened only by the player with the smaller uuid), pings on them,
// service announcements (sent only by the player with the greater uuid) and the hand-over
// of accepted service connections to the right peer's service once their greeting is read.
// Lives on the network exchange thread.
class DirectoryServer : public Server
{
    Q_OBJECT
public:
    struct ConnectingSocket
    {
        quint16 port = 0;
        QHostAddress address;
        QSharedPointer<QTcpSocket> socket;
    };
    using AddressPair = QPair<QHostAddress, QHostAddress>; // local, peer

    // What connections that have not yet said who they are may hold: a connection must name
    // a discovered player (a directory whois, a service greeting) within the handshake time,
    // and only so many may wait at once, in all and from one address. The newest beyond is
    // closed; connections that were there first stay.
    static constexpr int MaxHandshakes = 64;
    static constexpr int MaxHandshakesPerAddress = 16;
    static constexpr int DefaultHandshakeTimeoutMs = 10000;
    // Sockets waiting in a whois for one player that discovery has not reported yet.
    static constexpr int MaxPendingWhoisPerPlayer = 4;
    // Answers waiting to go out on one directory connection; beyond, its peer reads nothing.
    static constexpr qint64 MaxUnsentBytes = 1024 * 1024;

    explicit DirectoryServer(const QUuid& localUuid, int pingIntervalMs = 5000,
                             int handshakeTimeoutMs = DefaultHandshakeTimeoutMs);
    ~DirectoryServer() override;

    QUuid localUuid() const { return m_localUuid; }
    void setExchange(const vey::WeakRef<NetworkExchange>& exchange) { m_exchange = exchange; }
    QList<vey::refptr<Host>> hosts() const;
    // Any thread.
    int numberOfDirectorySockets() const { return m_directorySocketCount.load(); }
    // For tests: a shorter handshake time.
    void setHandshakeTimeout(int milliseconds);
    // Connections still to say who they are, and the sockets waiting in a whois.
    int handshakeCount() const;
    int pendingWhoisCount() const;

    // The (local, peer) pairs still to connect: one per local address in the subnet of a
    // peer address, unless a socket already links them on that port.
    static QList<AddressPair> connectionCandidates(const QList<QHostAddress>& peerAddresses,
                                                   const QList<QSharedPointer<QTcpSocket>>& sockets,
                                                   quint16 port, const QList<QNetworkAddressEntry>& entries);

signals:
    void hostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void hostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(int numberOfDirectorySockets);

public slots:
    void onHostAdded(const vey::refptr<veyDiscoverer::Host>& host);
    void onHostRemoved(const vey::refptr<veyDiscoverer::Host>& host);
    void onServiceRequest(QString serviceId, QSharedPointer<veyNetworkExchange::DirectorySocket> socket);
    void onHostServiceBecameUnready(vey::refptr<veyNetworkExchange::Host> host);

protected slots:
    void onReadyRead();
    void onNewConnection();
    void onPingTimerTimeout();
    void onSocketConnected();
    void onSocketDisconnected(const QString& socketId);
    void onSocketError(QAbstractSocket::SocketError error);
    void onCheckConnections();
    void onUnassignedServiceSocketReadyRead();
    void onUnassignedServiceSocketDisconnected(const QString& socketId);
    void onHandshakeTimerTimeout();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    vey::refptr<Host> findHost(const QUuid& uuid) const;
    QSharedPointer<QTcpSocket> socketForSender(QObject* sender, bool* connecting) const;
    void onNewSocket(const QSharedPointer<QTcpSocket>& socket);
    void checkConnections(const vey::refptr<Host>& host);
    static void dropStaleSockets(const QList<QSharedPointer<QTcpSocket>>& sockets,
                                 const QList<QNetworkAddressEntry>& entries, bool onlyWhenSeveral);
    void sendServiceInfo(const vey::refptr<Host>& host, const QSharedPointer<QTcpSocket>& socket);
    // Attaches a directory connection to the player its whois named, when the connection
    // comes from one of that player's discovered addresses; closes it otherwise.
    void attachDirectorySocket(const vey::refptr<Host>& host, const QSharedPointer<QTcpSocket>& socket);
    void handleMessage(const QSharedPointer<QTcpSocket>& socket,
                       const struct DirectoryServerMessage& message);
    void removeSocket(const QSharedPointer<QTcpSocket>& socket);
    void directorySocketsChanged();
    // Starts the handshake time of an accepted connection; false (and the socket closed)
    // when too many wait already.
    bool beginHandshake(const QSharedPointer<QTcpSocket>& socket, const QString& service);
    void endHandshake(const QString& socketId);
    // Takes the socket out of every whois list.
    void forgetPendingWhois(const QString& socketId);
    void dropUnassignedServiceSocket(const QSharedPointer<QTcpSocket>& socket);
    // Whether a line about what a peer did may go to the log: a flood must not fill it too.
    bool logAllowed();
    static constexpr int MaxPeerLogLinesPerSecond = 10;

    const QUuid m_localUuid;
    vey::WeakRef<NetworkExchange> m_exchange;
    QSet<QString> m_directorySocketIds;
    std::atomic<int> m_directorySocketCount{0};
    QMap<QUuid, QSharedPointer<DirectorySocket>> m_unassignedServiceSockets;
    QMap<QUuid, QList<QSharedPointer<QTcpSocket>>> m_pendingWhoisSockets;
    // Socket id to the player it waits for.
    QHash<QString, QUuid> m_pendingWhoisOf;
    struct Handshake
    {
        QHostAddress address;
        QString service; // empty for a directory connection
        qint64 started = 0;
    };
    // Accepted connections by socket id, until they say who they are.
    QHash<QString, Handshake> m_handshakes;
    std::atomic<int> m_handshakeCount{0};
    quint64 m_refusedHandshakes = 0;
    qint64 m_logWindowStart = 0;
    int m_loggedInWindow = 0;
    int m_handshakeTimeoutMs;
    QTimer m_handshakeTimer;
    QList<vey::refptr<Host>> m_hosts;
    QMap<QString, ConnectingSocket> m_connecting;
    // Service connections this player opened; the registry lets them go with the server.
    QSet<QString> m_outgoingServiceSocketIds;
    QTimer m_pingTimer;
    QElapsedTimer m_clock;
    mutable std::mutex m_mutex;
};

// Whether a socket's peer is at one of a player's discovered addresses.
bool isFromHost(const QTcpSocket& socket, const Host& host);

} // namespace veyNetworkExchange
