/*
 * Narrows the network's hosts down to those that are reachable and have all required services
 * ready, and signals when one joins or leaves that set. The signals of a watched host lead to
 * checkHost, which compares its present state with m_reportedHosts and so reports only changes.
 * The connections are direct and the lists have no lock, so once started the handlers must run on
 * the network's thread.
 */
#include "network/exchange/HostEnumerator.h"

#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/exchange/Service.h"

#include <QThread>

namespace veyNetworkExchange {

HostEnumerator::HostEnumerator(const vey::refptr<AbstractNetwork>& network,
                               const QStringList& requiredServices, bool sticky)
    : m_network(network), m_requiredServices(requiredServices), m_sticky(sticky)
{
    registerHostMetaType();
}

HostEnumerator::~HostEnumerator()
{
    vey::handOverTaken(this);
    // The connections are direct, and QObject's own destructor would cut them only after the host
    // lists are already gone.
    if (m_network)
        disconnect(m_network.get(), nullptr, this, nullptr);
    for (const vey::refptr<Host>& host : qAsConst(m_watchedHosts))
        disconnect(host.get(), nullptr, this, nullptr);
    for (const vey::refptr<Host>& host : qAsConst(m_reportedHosts))
        disconnect(host.get(), nullptr, this, nullptr);
    m_watchedHosts.clear();
    m_reportedHosts.clear();
}

void HostEnumerator::release(HostEnumerator* enumerator)
{
    if (!enumerator)
        return;
    QThread* own = enumerator->thread();
    // deleteLater needs a running event loop in the owning thread; without one the object would be
    // left waiting, hence the direct delete.
    if (!own || own == QThread::currentThread() || !own->isRunning()) {
        delete enumerator;
    } else {
        // Qt's deferred delete hands it over to its thread out of the thread checker's sight.
        vey::handOverGiven(enumerator);
        enumerator->deleteLater();
    }
}

void HostEnumerator::start()
{
    if (!m_network)
        return;
    // Has to be called on the enumerator's current thread and only changes where later events run;
    // the rest of start still executes on the caller's thread.
    moveToThread(m_network->thread());
    connect(m_network.get(), &AbstractNetwork::hostAdded, this, &HostEnumerator::onHostAdded,
            Qt::DirectConnection);
    connect(m_network.get(), &AbstractNetwork::hostRemoved, this, &HostEnumerator::onHostRemoved,
            Qt::DirectConnection);
    // Queued so that they run on the network's thread. The signals were connected first, so a host
    // added meanwhile is not missed; should it come both ways, checkHost still reports it once.
    for (const vey::refptr<Host>& host : m_network->hosts())
        QMetaObject::invokeMethod(this, vey::handedOver([this, host] { onHostAdded(host); }),
                                  Qt::QueuedConnection);
}

void HostEnumerator::onHostAdded(vey::refptr<Host> host)
{
    if (!host)
        return;
    m_watchedHosts.append(host);
    connect(host.get(), &Host::servicesChanged, this, &HostEnumerator::onServiceChanged,
            Qt::DirectConnection);
    connect(host.get(), &Host::serviceIsReadyChanged, this, &HostEnumerator::onServiceIsReadyChanged,
            Qt::DirectConnection);
    connect(host.get(), &Host::isConnectedChanged, this, &HostEnumerator::onConnectedChanged,
            Qt::DirectConnection);
    checkHost(host);
}

// Applies to sticky enumerators too: the network's removal overrides m_sticky.
void HostEnumerator::onHostRemoved(vey::refptr<Host> host)
{
    if (m_reportedHosts.contains(host))
        removeReported(host);
    m_watchedHosts.removeAll(host);
}

void HostEnumerator::onServiceChanged(vey::refptr<Host> host)
{
    checkHost(host);
}

void HostEnumerator::onServiceIsReadyChanged(vey::refptr<Host> host)
{
    checkHost(host);
}

void HostEnumerator::onConnectedChanged(vey::refptr<Host> host)
{
    checkHost(host);
}

void HostEnumerator::broadcastServices()
{
    // A copy, because a receiver may cause removeReported to change the list during the loop.
    const QList<vey::refptr<Host>> hosts = m_reportedHosts;
    for (const vey::refptr<Host>& host : hosts)
        emit host->serviceBroadcast(host);
}

void HostEnumerator::checkHost(const vey::refptr<Host>& host)
{
    if (!host)
        return;
    const bool listed = m_reportedHosts.contains(host);
    // Stays true for an empty list of required services, so any reachable host then qualifies. One
    // absent or unready name is enough to clear it.
    bool allReady = true;
    bool anyPresent = false;
    bool lastPresentReady = false;
    for (const QString& name : qAsConst(m_requiredServices)) {
        vey::refptr<Service> service = host->service(name).lock();
        if (!service) {
            allReady = false;
            continue;
        }
        anyPresent = true;
        lastPresentReady = service->isReady();
        if (!lastPresentReady)
            allReady = false;
    }

    if (!host->isReachable()) {
        if (listed && !m_sticky)
            removeReported(host);
        return;
    }
    if (allReady) {
        if (!listed) {
            m_reportedHosts.append(host);
            emit hostAdded(host);
        }
        return;
    }
    if (!listed || m_sticky)
        return;
    if (!anyPresent || !lastPresentReady)
        qCWarning(lcNetworkHost) << "Host:" << host->peerIdentifier()
                                 << "service has disappeared, but Host is still connected!";
    removeReported(host);
}

// The argument must not refer to an element of m_reportedHosts, which is erased before the
// signals. When the last host went, hostEnumeratorEmpty follows hostRemoved.
void HostEnumerator::removeReported(const vey::refptr<Host>& host)
{
    m_reportedHosts.removeAll(host);
    emit hostRemoved(host);
    if (m_reportedHosts.isEmpty())
        emit hostEnumeratorEmpty();
}

} // namespace veyNetworkExchange
