#include "exchange/ServiceServer.h"

#include "exchange/SocketRegistry.h"
#include "util/LoggingCategories.h"

namespace veyNetworkExchange {

ServiceServer::ServiceServer(const QString& name, bool lowDelay) : m_name(name), m_lowDelay(lowDelay)
{
    connect(this, &QTcpServer::newConnection, this, &ServiceServer::onNewConnection);
}

void ServiceServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new DirectorySocket;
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
