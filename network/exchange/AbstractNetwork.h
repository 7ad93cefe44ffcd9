#pragma once

#include "core/refcount/Refcounted.h"

#include <QList>
#include <QObject>

class QThread;

namespace veyDiscoverer {
class AbstractDiscoverer;
}

namespace veyNetworkExchange {

class Host;

// What clients see of the network exchange: the peer hosts it knows, their arrival and
// departure, and the thread on which exchange-side objects live.
class AbstractNetwork : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    ~AbstractNetwork() override;

signals:
    void hostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void hostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(int numberOfDirectorySockets);

public slots:
    virtual void start() = 0;
    // The directory server's TCP port; 0 before start.
    virtual quint16 port() const = 0;
    // A copy of the current host list.
    virtual QList<vey::refptr<veyNetworkExchange::Host>> hosts() const = 0;
    // The "Network Exchange Thread".
    virtual QThread* thread() const = 0;

public:
    // The discoverer the exchange was built with; empty while there is no exchange.
    virtual vey::WeakRef<veyDiscoverer::AbstractDiscoverer> discoverer() const;
};

} // namespace veyNetworkExchange
