#pragma once

#include "network/discovery/Host.h"
#include "core/refcount/Refcounted.h"

#include <QHostAddress>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <mutex>

namespace veyNetworkExchange {

class DirectorySocket;
class Service;

// The bit pattern a live Host or Service carries; a destroyed one reads zero. The network
// sync clients check peers' hosts against the same value.
constexpr quint64 ExchangeCanary = 0x5345525649434521ull;

// The exchange's record of one peer player: its services by name, its directory
// connections with their pings, and whether it can be reached. Lives on the network
// exchange thread; the accessors may be called from any thread.
class Host : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    struct DirectoryConnection
    {
        QSharedPointer<DirectorySocket> socket;
        qint64 ping = -1; // nanoseconds, -1 until measured
    };

    Host(const vey::refptr<veyDiscoverer::Host>& discoveryHost, const QUuid& localIdentifier);
    // A peer without a discovery record (stand-ins): reachable while connected.
    Host(const QUuid& peerIdentifier, const QUuid& localIdentifier);
    ~Host() override;

    bool canaryIntact() const { return m_canary.load() == ExchangeCanary; }
    QUuid peerIdentifier() const { return m_peerIdentifier; }
    QUuid localIdentifier() const { return m_localIdentifier; }
    vey::WeakRef<veyDiscoverer::Host> discoveryHost() const { return m_discoveryHost; }
    bool isConnected() const { return m_connected.load(); }
    bool isReachable() const;
    // Empty when discovery no longer knows the player.
    QString nameOf() const;
    QList<QHostAddress> addresses() const;
    // The peer's directory server port, 0 when discovery no longer knows the player.
    quint16 directoryPort() const;

    // Service names in key order.
    QStringList services() const;
    // Null when the peer offers no service of that name.
    vey::WeakRef<Service> service(const QString& name) const;
    vey::refptr<Service> getOrCreateService(const QString& name, quint16 port, bool* created);
    // The library clients' name for getOrCreateService; the port is 16-bit on the wire.
    vey::refptr<Service> serviceForName(const QString& name, quint16 port, bool* created);
    // Drops every service at once (the directory server, when discovery loses the player).
    QList<vey::refptr<Service>> takeServices();

    // Losing the connection drops every service; the peer announces them again.
    void setConnected(bool connected);

    bool hasDirectorySocket(const QString& identifier) const;
    int numberOfDirectorySockets() const;
    QList<DirectoryConnection> directorySockets() const;
    // A newer connection over the same local and peer addresses replaces the older one.
    void addDirectorySocket(const QSharedPointer<DirectorySocket>& socket);
    void removeDirectorySocket(const QString& identifier);
    // Takes every directory connection out at once, without closing them.
    QList<DirectoryConnection> takeDirectorySockets();
    void setDirectorySocketPing(const QString& identifier, qint64 ping);
    // Copies the best ping per address into discovery's address records.
    void updatePings();
    // Local and peer address of the connection with the lowest ping (an unmeasured one
    // first); both null without connections.
    QPair<QHostAddress, QHostAddress> lowestPingConnection() const;
    // The smallest measured ping of discovery's address records, in milliseconds; -1e-6
    // when none is known.
    double ping() const;

signals:
    void isConnectedChanged(vey::refptr<veyNetworkExchange::Host> host);
    void pingChanged(vey::refptr<veyNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(vey::refptr<veyNetworkExchange::Host> host);
    void addressChanged();
    void beacon();
    void servicesChanged(vey::refptr<veyNetworkExchange::Host> host);
    void serviceIsReadyChanged(vey::refptr<veyNetworkExchange::Host> host);
    void serviceBroadcast(vey::refptr<veyNetworkExchange::Host> host);
    void serviceBecameUnready(vey::refptr<veyNetworkExchange::Host> host);

private slots:
    void onPingChanged();
    void onServiceIsReadyChanged(vey::refptr<veyNetworkExchange::Service> service);
    void onAddressesChanged();

private:
    std::atomic<quint64> m_canary{ExchangeCanary};
    std::atomic<bool> m_connected{false};
    const QUuid m_peerIdentifier;
    const QUuid m_localIdentifier;
    const vey::WeakRef<veyDiscoverer::Host> m_discoveryHost;
    const bool m_hasDiscoveryHost;
    mutable std::mutex m_lock;
    QMap<QString, vey::refptr<Service>> m_services;
    QMap<QString, DirectoryConnection> m_directorySockets;
};

// Lets hosts travel through queued connections, under the long and the short type name.
void registerHostMetaType();

} // namespace veyNetworkExchange

Q_DECLARE_METATYPE(vey::refptr<veyNetworkExchange::Host>)
