#pragma once

#include "core/refcount/Refcounted.h"
#include "network/remotestate/AdapterClock.h"
#include "core/statetree/StateNode.h"

#include <QMap>
#include <QObject>
#include <QUuid>

class AdapterHost;
class StateMap;
namespace veyNetworkExchange {
class AbstractNetwork;
class Host;
class HostEnumerator;
} // namespace veyNetworkExchange

// Mirrors state properties between this player and the peers that offer the "StateMap"
// service: the node "/RemoteState" with one AdapterHost per peer. Lives on the thread that
// creates it (the client's main thread); its host enumerator runs on the exchange thread.
class StateMapNetworkAdapter : public QObject, public StateNode
{
    Q_OBJECT

public:
    static const char* const ServiceName;

    // Starts at once; a null clock is the system clock.
    StateMapNetworkAdapter(const vey::refptr<StateMap>& stateMap,
                           const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
                           const vey::refptr<AdapterClock>& clock = {});
    ~StateMapNetworkAdapter() override;

    // The peer's host, null when it is not known.
    vey::refptr<AdapterHost> host(const QUuid& hostId) const { return m_hosts.value(hostId); }

public slots:
    void onHostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void onHostRemoved(vey::refptr<veyNetworkExchange::Host> host);

private:
    vey::refptr<veyNetworkExchange::AbstractNetwork> m_network;
    vey::refptr<StateMap> m_stateMap;
    veyNetworkExchange::HostEnumerator* m_enumerator = nullptr;
    QMap<QUuid, vey::refptr<AdapterHost>> m_hosts;
    vey::refptr<AdapterClock> m_clock;
};
