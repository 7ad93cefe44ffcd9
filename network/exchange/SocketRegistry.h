#pragma once

#include <QSharedPointer>
#include <QString>
#include <QTcpSocket>

#include <atomic>

namespace veyNetworkExchange {

// The socket class of every exchange connection: carries its own identifier as the
// "socketID" property, under which the registry owns it.
class DirectorySocket : public QTcpSocket
{
    Q_OBJECT
public:
    // An accepted socket (one a peer opened) counts against the limit of accepted connections.
    explicit DirectorySocket(QObject* parent = nullptr, bool accepted = false);
    ~DirectorySocket() override;

    QString socketId() const { return m_socketId; }
    // Live exchange sockets, for the log.
    static int activeCount() { return s_active.load(); }
    // Live sockets that peers opened, on every server of the process.
    static int acceptedCount() { return s_accepted.load(); }

private:
    const QString m_socketId;
    const bool m_accepted;
    static std::atomic<int> s_active;
    static std::atomic<int> s_accepted;
};

// Owns every exchange socket under its identifier. Removal closes the socket; it is
// deleted on its own thread once the last holder of its pointer lets go.
class SocketRegistry
{
public:
    // Null, registering nothing, for an object without "socketID".
    static QSharedPointer<QTcpSocket> add(QObject* socket, const QString& description);
    static void remove(const QString& identifier);
    // Null for a null object, one without identifier, or one not registered.
    static QSharedPointer<QTcpSocket> find(QObject* socket);
    // Null when nothing is registered under the identifier.
    static QSharedPointer<QTcpSocket> findById(const QString& identifier);
};

// The name the exchange's host tracking uses for the lookup.
inline QSharedPointer<QTcpSocket> registeredSocket(QObject* socket)
{
    return SocketRegistry::find(socket);
}

} // namespace veyNetworkExchange
