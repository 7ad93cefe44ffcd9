#include "network/exchange/SocketRegistry.h"

#include "core/util/LoggingCategories.h"

#include <QMap>
#include <QThread>
#include <QUuid>

#include <mutex>

namespace veyNetworkExchange {

namespace {

struct Entry
{
    QString description;
    QSharedPointer<QTcpSocket> socket;
};

// A socket goes on its own thread, once the signal that dropped it has returned. A socket
// released while that thread ends (the end delivers only the deferred deletions posted before
// it, and a stream deleted there lets go of its socket then) or after it would never be
// deleted later: it goes at once.
void deleteSocket(QTcpSocket* socket)
{
    QThread* own = socket->thread();
    if (own && own->isRunning())
        socket->deleteLater();
    else
        delete socket;
}

std::mutex g_mutex;
QMap<QString, Entry>& registry()
{
    // Never destroyed: an exchange thread still taking or dropping a socket as the program
    // exits must not find it gone, nor race its destruction.
    static auto* map = new QMap<QString, Entry>;
    return *map;
}

} // namespace

std::atomic<int> DirectorySocket::s_active{0};
std::atomic<int> DirectorySocket::s_accepted{0};

DirectorySocket::DirectorySocket(QObject* parent, bool accepted)
    : QTcpSocket(parent), m_socketId(QUuid::createUuid().toString()), m_accepted(accepted)
{
    setProperty("socketID", m_socketId);
    s_active.fetch_add(1);
    if (m_accepted)
        s_accepted.fetch_add(1);
}

DirectorySocket::~DirectorySocket()
{
    s_active.fetch_sub(1);
    if (m_accepted)
        s_accepted.fetch_sub(1);
}

QSharedPointer<QTcpSocket> SocketRegistry::add(QObject* socket, const QString& description)
{
    QTcpSocket* tcp = qobject_cast<QTcpSocket*>(socket);
    const QVariant id = socket ? socket->property("socketID") : QVariant();
    if (!tcp || id.isNull())
        return QSharedPointer<QTcpSocket>();
    qCDebug(lcNetworkDirectory).nospace() << "New socket " << id << " added: " << qPrintable(description)
                                          << ". Active socket count: " << DirectorySocket::activeCount();
    std::lock_guard<std::mutex> lock(g_mutex);
    QSharedPointer<QTcpSocket> owner(tcp, &deleteSocket);
    registry().insert(id.toString(), Entry{description, owner});
    return owner;
}

void SocketRegistry::remove(const QString& identifier)
{
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto found = registry().find(identifier);
        if (found == registry().end())
            return;
        entry = found.value();
        registry().erase(found);
    }
    // Closing emits the socket's signals: never under the registry's lock.
    entry.socket->close();
    qCDebug(lcNetworkDirectory).nospace()
        << "Socket " << qPrintable(identifier) << " deleted: " << qPrintable(entry.description)
        << ". Active socket count: " << DirectorySocket::activeCount();
}

QSharedPointer<QTcpSocket> SocketRegistry::findById(const QString& identifier)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = registry().constFind(identifier);
    return found == registry().constEnd() ? QSharedPointer<QTcpSocket>() : found->socket;
}

QSharedPointer<QTcpSocket> SocketRegistry::find(QObject* socket)
{
    if (!socket)
        return QSharedPointer<QTcpSocket>();
    const QString id = socket->property("socketID").toString();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = registry().constFind(id);
    return found == registry().constEnd() ? QSharedPointer<QTcpSocket>() : found->socket;
}

} // namespace veyNetworkExchange
