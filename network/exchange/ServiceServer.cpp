/*
 * Takes in peers' connections up to a limit shared by all servers of the process. An accepted
 * descriptor becomes a registered socket in incomingConnection, and onNewConnection then announces
 * it with the service's name.
 */
#include "network/exchange/ServiceServer.h"

#include "network/exchange/SocketRegistry.h"
#include "core/util/LoggingCategories.h"

#include <unistd.h>

namespace veyNetworkExchange {

bool Server::acceptConnection(qintptr socketDescriptor, const QString& server)
{
    if (DirectorySocket::acceptedCount() < MaxAcceptedConnections)
        return true;
    ::close(int(socketDescriptor));
    // Logs refusals 1, 1001, 2001 and so on, so a flood of connections does not flood the log. The
    // increment comes first, so the logged total includes this one.
    if (m_refused++ % 1000 == 0)
        qCWarning(lcNetworkServer) << server << "refused a connection:" << MaxAcceptedConnections
                                   << "are open. Refused so far:" << m_refused;
    return false;
}

ServiceServer::ServiceServer(const QString& name, bool lowDelay) : m_name(name), m_lowDelay(lowDelay)
{
    connect(this, &QTcpServer::newConnection, this, &ServiceServer::onNewConnection);
}

void ServiceServer::incomingConnection(qintptr socketDescriptor)
{
    if (!acceptConnection(socketDescriptor, m_name))
        return;
    // No parent, because the registry's shared pointer owns the socket; true makes it count
    // against the limit until it is destroyed.
    auto* socket = new DirectorySocket(nullptr, true);
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    SocketRegistry::add(socket, QStringLiteral("Incoming ") + m_name + QStringLiteral(" connection from ") +
                                    socket->peerAddress().toString());
    addPendingConnection(socket);
}

void ServiceServer::onNewConnection()
{
    const QSharedPointer<QTcpSocket> socket = registeredSocket(nextPendingConnection());
    if (!socket)
        return;
    if (m_lowDelay)
        socket->setSocketOption(QAbstractSocket::LowDelayOption, QVariant(true));
    emit newServiceRequest(m_name, socket.objectCast<DirectorySocket>());
}

} // namespace veyNetworkExchange
