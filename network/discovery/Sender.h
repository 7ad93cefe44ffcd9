#pragma once

#include "network/discovery/Interfaces.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUuid>

class QTimer;

namespace veyDiscoverer {

// The sending half of discovery: a greeting once a second and a farewell at the end,
// broadcast from every Ethernet address of the machine.
class Sender : public QObject
{
    Q_OBJECT
public:
    static constexpr char Greeting[] = "DISCOVERER_HOWDY_";
    static constexpr char Farewell[] = "DISCOVERER_EXIT_";
    static constexpr int MaxDatagramSize = 512;

    // The datagram: "veyD", uuid, host name, tag, appId, appVersion, announced port
    // (QDataStream version 16, big-endian).
    static QByteArray datagram(const QUuid& uuid, const QString& name, const QString& tag,
                               const QString& appId, const QString& appVersion, qint16 port);

    Sender(quint16 destinationPort, const QUuid& uuid, const QString& appId, const QString& appVersion,
           quint16 announcedPort);

    void start();
    void stop();

public slots:
    int sendGreeting();
    int sendFarewell();

private:
    int send(const QString& tag);

    const quint16 m_destinationPort;
    const QUuid m_uuid;
    const QString m_appId;
    const QString m_appVersion;
    const quint16 m_announcedPort;
    QTimer* m_timer;
    QElapsedTimer m_sinceGreeting;
    const QList<LoopbackTarget> m_loopbackTargets;
};

} // namespace veyDiscoverer
