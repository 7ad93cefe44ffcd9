#pragma once

#include "discovery/Host.h"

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
};

} // namespace veyDiscoverer
