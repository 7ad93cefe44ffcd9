#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QUuid>

#include <functional>

class QNetworkDatagram;
class QUdpSocket;

namespace veyDiscoverer {

// The receiving half of discovery: listens on the discovery port, drops datagrams from
// other than Ethernet interfaces and from loopback senders, and turns greetings and
// farewells into newHost and removeHost.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // The type of the interface with a given index; Unknown when there is none.
    using InterfaceTypeLookup = std::function<QNetworkInterface::InterfaceType(int index)>;

    explicit Receiver(quint16 port);
    ~Receiver() override;

    quint16 port() const { return m_port; }
    QUdpSocket* socket() const { return m_socket; }

    // Replaces the interface table's types (see interfaceEntries); an empty function
    // restores it.
    static void setInterfaceTypeLookup(InterfaceTypeLookup lookup);

    // The fields of a discovery datagram; all empty unless the magic is right and every
    // field is complete.
    struct Datagram
    {
        QUuid uuid;
        QString name, tag, appId, appVersion;
        quint16 port = 0;
    };
    static Datagram decode(const QByteArray& payload);

    // One received datagram, as processPendingDatagrams handles each.
    void handleDatagram(const QNetworkDatagram& datagram);

signals:
    void newHost(QUuid uuid, QHostAddress address, QString name, ushort port, QString appId,
                 QString appVersion);
    void removeHost(QUuid uuid);

private slots:
    void processPendingDatagrams();
    void onError(QAbstractSocket::SocketError socketError);

private:
    QUdpSocket* m_socket;
    const quint16 m_port;
    // Loopback operation: loopback senders count as peers on Ethernet.
    const bool m_loopback;
};

} // namespace veyDiscoverer
