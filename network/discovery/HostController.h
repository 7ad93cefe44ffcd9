#pragma once

#include "network/discovery/Host.h"

#include <QMap>
#include <QObject>

#include <mutex>

namespace veyDiscoverer {

// The table of players heard on the network, fed by the receiver on the discovery
// thread; other threads read it through hosts().
class HostController : public QObject
{
    Q_OBJECT
public:
    // Players heard at once, in all and per address. Greetings cost nothing to send, so a
    // flood of made-up players would otherwise be held, connected to and answered without
    // end; the newest beyond the limit are not taken, the players that were there first stay.
    // A player heard again renews its entry whatever the count.
    static constexpr int MaxHosts = 32;
    static constexpr int MaxHostsPerAddress = 8;

    explicit HostController(const QUuid& ownUuid);
    ~HostController() override;

    QUuid ownUuid() const { return m_ownUuid; }
    QList<vey::refptr<Host>> hosts() const;

signals:
    void hostAdded(vey::refptr<veyDiscoverer::Host> host);
    void hostRemoved(vey::refptr<veyDiscoverer::Host> host);

public slots:
    bool addHost(QUuid uuid, QHostAddress address, QString name, ushort port, QString appId,
                 QString appVersion = QString());
    bool removeHost(QUuid uuid);

private:
    const QUuid m_ownUuid;
    QMap<QUuid, vey::refptr<Host>> m_hosts;
    mutable std::mutex m_mutex;
    quint64 m_refused = 0;
};

} // namespace veyDiscoverer
