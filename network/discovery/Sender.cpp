/*
 * Announces this player to others by UDP. start() sends a greeting at once and then one per timer
 * tick, and stop() ends with a farewell; both go through send(), which builds one datagram and
 * delivers it to the loopback targets or broadcasts it from each IPv4 Ethernet address.
 */
#include "network/discovery/Sender.h"

#include "network/discovery/Interfaces.h"
#include "core/util/LoggingCategories.h"

#include <QDataStream>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace veyDiscoverer {

QByteArray Sender::datagram(const QUuid& uuid, const QString& name, const QString& tag, const QString& appId,
                            const QString& appVersion, qint16 port)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(16);
    // The magic goes out as four single bytes; a string would be written with a length in front.
    // Receiver::decode reads the fields in this same order.
    out << qint8('v') << qint8('e') << qint8('y') << qint8('D') << uuid << name << tag << appId << appVersion
        << port;
    return bytes;
}

Sender::Sender(quint16 destinationPort, const QUuid& uuid, const QString& appId, const QString& appVersion,
               quint16 announcedPort)
    : m_destinationPort(destinationPort), m_uuid(uuid), m_appId(appId), m_appVersion(appVersion),
      m_announcedPort(announcedPort), m_timer(new QTimer(this)), m_loopbackTargets(loopbackTargets())
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &Sender::sendGreeting);
}

void Sender::start()
{
    // Restarted first, so the greeting sent below is not measured against an earlier run and
    // logged as late.
    m_sinceGreeting.restart();
    m_timer->start();
    sendGreeting();
}

void Sender::stop()
{
    sendFarewell();
    m_timer->stop();
}

int Sender::sendGreeting()
{
    // Ticks come every 1000 ms, so more than 2000 means that a whole greeting was missed. The
    // clock is not valid before start(), and a greeting sent by hand then is not judged.
    if (m_sinceGreeting.isValid() && m_sinceGreeting.elapsed() > 2000)
        qCWarning(lcDiscoverer) << "Late Greeting:" << m_sinceGreeting.elapsed();
    m_sinceGreeting.restart();
    return send(QLatin1String(Greeting));
}

int Sender::sendFarewell()
{
    return send(QLatin1String(Farewell));
}

int Sender::send(const QString& tag)
{
    const QByteArray bytes =
        datagram(m_uuid, QHostInfo::localHostName(), tag, m_appId, m_appVersion, qint16(m_announcedPort));
    // Too long a datagram is not sent at all. Magic, uuid, four string lengths and port take 38
    // bytes and the greeting tag 34, which leaves 440 bytes, or 220 UTF-16 units, for host name,
    // appId and appVersion together.
    if (bytes.size() > MaxDatagramSize)
        return 0;
    int sent = 0;
    if (!m_loopbackTargets.isEmpty()) {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
            return 0;
        for (const LoopbackTarget& target : m_loopbackTargets) {
            const qint64 n = socket.writeDatagram(bytes, target.address, target.port);
            if (n > 0)
                sent += int(n);
        }
        return sent;
    }
    for (const InterfaceEntry& entry : interfaceEntries()) {
        if (entry.type != QNetworkInterface::Ethernet)
            continue;
        const QHostAddress& address = entry.address;
        // Broadcast exists in IPv4 only.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QUdpSocket socket;
        // The bound address becomes the sender address, which the receiver reports as this host's
        // address. If one address cannot be bound, the others are still tried.
        if (!socket.bind(address, 0)) {
            qCDebug(lcDiscoverer) << "Sender was unable to bind any port" << socket.error()
                                  << socket.errorString() << address;
            continue;
        }
        const qint64 n = socket.writeDatagram(bytes, QHostAddress::Broadcast, m_destinationPort);
        socket.waitForBytesWritten(30000);
        if (n > 0)
            sent += int(n);
    }
    // The total over all sockets: 100 bytes sent from two addresses count as 200.
    return sent;
}

} // namespace veyDiscoverer
