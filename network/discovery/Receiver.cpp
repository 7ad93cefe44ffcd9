/*
 * Listens for discovery datagrams and turns them into signals. The socket's readyRead leads to
 * processPendingDatagrams, which passes each datagram to handleDatagram; that one filters by
 * interface and sender, has decode() unpack the payload and picks the signal by its tag. The field
 * order and stream version in decode() must match Sender::datagram.
 */
#include "network/discovery/Receiver.h"

#include "network/discovery/Interfaces.h"
#include "core/util/LoggingCategories.h"

#include <QDataStream>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <mutex>

namespace veyDiscoverer {

namespace {

std::mutex g_lookupMutex;
Receiver::InterfaceTypeLookup g_lookup;

QNetworkInterface::InterfaceType interfaceType(int index)
{
    Receiver::InterfaceTypeLookup lookup;
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        // Copied so that the lookup runs without the lock held.
        lookup = g_lookup;
    }
    if (lookup)
        return lookup(index);
    for (const InterfaceEntry& entry : interfaceEntries()) {
        if (entry.index == index)
            return entry.type;
    }
    return QNetworkInterface::Unknown;
}

} // namespace

// The loopback setting is read once, so a later change does not affect this receiver. Sharing the
// address lets several programs on one machine bind the same port. A failed bind is logged and
// leaves an object that receives nothing.
Receiver::Receiver(quint16 port) : m_socket(new QUdpSocket(this)), m_port(port), m_loopback(loopbackMode())
{
    if (!m_socket->bind(QHostAddress::Any, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        qCWarning(lcDiscoverer) << "Receiver failed to bind port:" << port;
    if (!connect(m_socket, &QUdpSocket::readyRead, this, &Receiver::processPendingDatagrams))
        qCWarning(lcDiscoverer) << "Receiver failed to establish connection with UDP Socket";
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &Receiver::onError);
}

Receiver::~Receiver() = default;

void Receiver::setInterfaceTypeLookup(InterfaceTypeLookup lookup)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}

void Receiver::processPendingDatagrams()
{
    // Reads until nothing is left, because Qt does not signal readyRead again while earlier
    // datagrams are still unread.
    while (m_socket->hasPendingDatagrams())
        handleDatagram(m_socket->receiveDatagram(m_socket->pendingDatagramSize()));
}

void Receiver::handleDatagram(const QNetworkDatagram& datagram)
{
    QNetworkInterface::InterfaceType type = interfaceType(int(datagram.interfaceIndex()));
    if (m_loopback && type == QNetworkInterface::Loopback)
        type = QNetworkInterface::Ethernet;
    if (type != QNetworkInterface::Ethernet) {
        qCDebug(lcDiscoverer) << "Ignoring broadcast message received on non Ethernet interface.";
        return;
    }
    if (datagram.senderAddress().isLoopback() && !m_loopback)
        return;
    const Datagram fields = decode(datagram.data());
    // The address reported is the one the datagram came from, not a field of the payload. A
    // payload that decode() rejected has an empty tag and so matches neither branch.
    if (fields.tag == QLatin1String("DISCOVERER_HOWDY_"))
        emit newHost(fields.uuid, datagram.senderAddress(), fields.name, fields.port, fields.appId,
                     fields.appVersion);
    else if (fields.tag == QLatin1String("DISCOVERER_EXIT_"))
        emit removeHost(fields.uuid);
}

Receiver::Datagram Receiver::decode(const QByteArray& payload)
{
    Datagram fields;
    QDataStream in(payload);
    in.setVersion(16);
    qint8 magic[4] = {};
    in >> magic[0] >> magic[1] >> magic[2] >> magic[3];
    // A payload shorter than four bytes leaves zeros here and is turned away too.
    if (magic[0] != 'v' || magic[1] != 'e' || magic[2] != 'y' || magic[3] != 'D')
        return fields;
    // The port travels as a signed 16-bit number and the cast below restores it: 50000 arrives as
    // -15536 and becomes 50000 again.
    qint16 port = 0;
    in >> fields.uuid >> fields.name >> fields.tag >> fields.appId >> fields.appVersion >> port;
    // A datagram cut inside a field is dropped whole.
    if (in.status() != QDataStream::Ok)
        return Datagram();
    fields.port = quint16(port);
    return fields;
}

void Receiver::onError(QAbstractSocket::SocketError socketError)
{
    qCWarning(lcDiscoverer) << "Receiver UDP Socket error:" << socketError << m_socket->errorString();
}

} // namespace veyDiscoverer
