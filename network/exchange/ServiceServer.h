#pragma once

#include "network/exchange/SocketRegistry.h"
#include "core/refcount/Refcounted.h"

#include <QSharedPointer>
#include <QTcpServer>

namespace veyNetworkExchange {

// Base of the exchange's listening servers.
class Server : public QTcpServer, public vey::refcounted
{
    Q_OBJECT
public:
    // Connections peers may hold open on all servers together: the descriptors a player has
    // are few (1 024), and its audio, drives and library need theirs.
    static constexpr int MaxAcceptedConnections = 256;

    using QTcpServer::QTcpServer;

protected:
    // False, with the descriptor closed at once, when the limit is reached.
    bool acceptConnection(qintptr socketDescriptor, const QString& server);

private:
    quint64 m_refused = 0;
};

// Listens for one offered service: registers each accepted socket and hands it on,
// tagged with the service name, to have its greeting read.
class ServiceServer : public Server
{
    Q_OBJECT
public:
    ServiceServer(const QString& name, bool lowDelay);

    QString name() const { return m_name; }
    bool lowDelay() const { return m_lowDelay; }

signals:
    void newServiceRequest(QString serviceId, QSharedPointer<veyNetworkExchange::DirectorySocket> tcpSocket);

protected slots:
    void onNewConnection();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    const QString m_name;
    const bool m_lowDelay;
};

} // namespace veyNetworkExchange

Q_DECLARE_METATYPE(QSharedPointer<veyNetworkExchange::DirectorySocket>)
