#pragma once

#include "core/refcount/Refcounted.h"

#include <QList>
#include <QObject>
#include <QStringList>

namespace veyNetworkExchange {

class AbstractNetwork;
class Host;

// One client's view of the peers: reports, through hostAdded and hostRemoved, the hosts that
// are connected and whose required services all hold a stream. Built on the client's thread,
// it lives on the network exchange thread once started; clients receive its signals queued.
class HostEnumerator : public QObject
{
    Q_OBJECT

public:
    // A sticky enumerator keeps a host it reported until the network removes it.
    HostEnumerator(const vey::refptr<AbstractNetwork>& network, const QStringList& requiredServices,
                   bool sticky = false);
    ~HostEnumerator() override;

    // Its reports run on the exchange thread, so it may go only there: at once when the caller is
    // on that thread or the thread no longer runs, else once the report under way has ended.
    // The owner cuts its own connections first.
    static void release(HostEnumerator* enumerator);

    QStringList requiredServices() const { return m_requiredServices; }

signals:
    void hostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void hostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    void hostEnumeratorEmpty();

public slots:
    // Moves to the exchange thread, follows the network and reports the hosts it already knows.
    void start();
    void onHostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void onHostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    void onServiceChanged(vey::refptr<veyNetworkExchange::Host> host);
    void onServiceIsReadyChanged(vey::refptr<veyNetworkExchange::Host> host);
    void onConnectedChanged(vey::refptr<veyNetworkExchange::Host> host);
    // Has every reported host emit serviceBroadcast, in list order.
    void broadcastServices();

private:
    void checkHost(const vey::refptr<Host>& host);
    void removeReported(const vey::refptr<Host>& host);

    vey::refptr<AbstractNetwork> m_network;
    QStringList m_requiredServices;
    QList<vey::refptr<Host>> m_watchedHosts;
    QList<vey::refptr<Host>> m_reportedHosts;
    bool m_sticky = false;
};

} // namespace veyNetworkExchange
