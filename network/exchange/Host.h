#pragma once

#include "refcount/Refcounted.h"

#include <QHostAddress>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <mutex>

namespace veyNetworkExchange {

class Service;

// The exchange's record of one peer player: its services by name and whether it can be
// reached. Lives on the network exchange thread; the accessors may be called from any thread.
class Host : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    Host(const QUuid& peerIdentifier, const QUuid& localIdentifier);
    ~Host() override;

    QUuid peerIdentifier() const { return m_peerIdentifier; }
    QUuid localIdentifier() const { return m_localIdentifier; }
    bool isConnected() const { return m_connected.load(); }
    bool isReachable() const { return isConnected(); }

    // Service names in key order.
    QStringList services() const;
    // Null when the peer offers no service of that name.
    vey::WeakRef<Service> service(const QString& name) const;
    vey::refptr<Service> getOrCreateService(const QString& name, quint16 port, bool* created);

    // Losing the connection drops every service; the peer announces them again.
    void setConnected(bool connected);

    // The lowest ping of the directory connections, in milliseconds (-1 unknown).
    double ping() const;
    void setPing(double milliseconds);
    int numberOfDirectorySockets() const;
    void setNumberOfDirectorySockets(int count);
    // Local and peer address of the connection with the lowest ping.
    QPair<QHostAddress, QHostAddress> currentConnection() const;
    void setCurrentConnection(const QHostAddress& local, const QHostAddress& peer);

signals:
    void isConnectedChanged(vey::refptr<veyNetworkExchange::Host> host);
    void servicesChanged(vey::refptr<veyNetworkExchange::Host> host);
    void serviceIsReadyChanged(vey::refptr<veyNetworkExchange::Host> host);
    void serviceBroadcast(vey::refptr<veyNetworkExchange::Host> host);
    void pingChanged(vey::refptr<veyNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(vey::refptr<veyNetworkExchange::Host> host);

private slots:
    void onServiceIsReadyChanged(vey::refptr<veyNetworkExchange::Service> service);

private:
    std::atomic<bool> m_connected{false};
    const QUuid m_peerIdentifier;
    const QUuid m_localIdentifier;
    mutable std::mutex m_lock;
    QMap<QString, vey::refptr<Service>> m_services;
    double m_ping = -1;
    int m_directorySockets = 0;
    QPair<QHostAddress, QHostAddress> m_currentConnection;
};

// Lets hosts travel through queued connections, under the long and the short type name.
void registerHostMetaType();

} // namespace veyNetworkExchange

Q_DECLARE_METATYPE(vey::refptr<veyNetworkExchange::Host>)
