#include "network/remotestate/StateMapNetworkAdapter.h"

#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/HostEnumerator.h"
#include "network/remotestate/AdapterHost.h"
#include "core/statetree/StateMap.h"
#include "core/util/LoggingCategories.h"

#include <QThread>

using veyNetworkExchange::Host;
using veyNetworkExchange::HostEnumerator;

const char* const StateMapNetworkAdapter::ServiceName = "StateMap";

StateMapNetworkAdapter::StateMapNetworkAdapter(
    const vey::refptr<StateMap>& stateMap, const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
    const vey::refptr<AdapterClock>& clock)
    : StateNode(nullptr, "RemoteState", stateMap), m_network(network), m_stateMap(stateMap),
      m_clock(clock ? clock : AdapterClock::system())
{
    m_enumerator = new HostEnumerator(m_network, QStringList{QString::fromLatin1(ServiceName)});
    qCInfo(lcNetworkAdapter) << "StateMap Network Adapter starting up...";
    connect(m_enumerator, &HostEnumerator::hostAdded, this, &StateMapNetworkAdapter::onHostAdded,
            Qt::QueuedConnection);
    connect(m_enumerator, &HostEnumerator::hostRemoved, this, &StateMapNetworkAdapter::onHostRemoved,
            Qt::QueuedConnection);
    m_enumerator->start();
}

StateMapNetworkAdapter::~StateMapNetworkAdapter()
{
    for (const vey::refptr<AdapterHost>& host : qAsConst(m_hosts)) {
        removeChildNode(host.get());
        host->shutDown();
    }
    m_hosts.clear();
    disconnect(m_enumerator, nullptr, this, nullptr);
    QThread* thread = m_enumerator->thread();
    if (!thread || thread == QThread::currentThread() || !thread->isRunning())
        delete m_enumerator;
    else
        m_enumerator->deleteLater();
}

void StateMapNetworkAdapter::onHostAdded(vey::refptr<Host> host)
{
    if (!host)
        return;
    const QUuid id = host->peerIdentifier();
    if (vey::refptr<AdapterHost> previous = m_hosts.value(id)) {
        removeChildNode(previous.get());
        // Released below; until it is gone it must neither send nor rebind.
        previous->shutDown();
    }
    m_hosts.insert(id, vey::makeRefcounted<AdapterHost>(this, host, m_clock));
    QMetaObject::invokeMethod(m_enumerator, "broadcastServices", Qt::QueuedConnection);
}

void StateMapNetworkAdapter::onHostRemoved(vey::refptr<Host> host)
{
    qCDebug(lcNetworkAdapter) << "Host removed";
    if (!host)
        return;
    auto it = m_hosts.find(host->peerIdentifier());
    if (it == m_hosts.end())
        return;
    const vey::refptr<AdapterHost> adapterHost = it.value();
    removeChildNode(adapterHost.get());
    adapterHost->shutDown();
    m_hosts.erase(it);
}
