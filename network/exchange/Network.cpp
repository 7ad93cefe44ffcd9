/*
 * Runs the exchange's servers on a thread of their own and gives the rest of the program a list of
 * peer hosts. Network makes the thread and moves a NetworkThreadHelper to it; start() has the
 * helper build a NetworkExchange there, waits, then passes the directory server's port to the
 * discoverer. Hosts travel the other way, from directory server through exchange and helper to
 * Network, which updates its list under a mutex before it announces them. Teardown takes the
 * exchange down on its own thread before that thread is told to quit.
 */
#include "network/exchange/Network.h"

#include "core/thread/ThreadHop.h"
#include "core/util/LoggingCategories.h"
#include "network/discovery/Discoverer.h"
#include "network/exchange/DirectoryServer.h"
#include "network/exchange/Host.h"
#include "network/exchange/ServiceServer.h"

#include <QThread>
#include <QTimer>

#include <cstdio>

namespace veyNetworkExchange {

void threadIndicatorTick(std::FILE* out)
{
    // Wrapping from 255 to 0 does not break the cycle: 255 & 3 is 3 and 0 & 3 is 0, so '/' is
    // followed by '-' as usual.
    static quint8 counter = 0;
    static const char spinner[] = {'-', '\\', '|', '/'};
    std::fputc(spinner[counter++ & 3], out);
    // The backspace puts the cursor back on the character, so the next tick overwrites it. Without
    // a newline a buffered stream would hold the output back, hence the flush.
    std::fputc('\b', out);
    std::fflush(out);
}

// Runs on the thread that makes the Network, so it only stores its arguments. Timer, probe and
// servers wait for init(), which runs on the exchange thread.
NetworkThreadHelper::NetworkThreadHelper(const vey::refptr<veyDiscoverer::AbstractDiscoverer>& discoverer,
                                         const QList<ServiceEntry>& services,
                                         const QHostAddress& listenAddress)
    : m_discoverer(discoverer), m_services(services), m_listenAddress(listenAddress)
{
}

NetworkThreadHelper::~NetworkThreadHelper()
{
    m_probe.reset();
    m_indicatorTimer.reset();
}

// Hands out a reference taken under the lock, so a deinit() on the exchange thread cannot destroy
// the exchange while the caller still holds it.
vey::refptr<NetworkExchange> NetworkThreadHelper::exchange() const
{
    std::lock_guard<std::mutex> lock(m_exchangeMutex);
    return m_exchange;
}

quint16 NetworkThreadHelper::init()
{
    auto exchange = vey::makeRefcounted<NetworkExchange>(m_discoverer, m_services, m_listenAddress);
    // The exchange owns the directory server, so the way back is a weak reference; two strong ones
    // would keep both alive for ever.
    exchange->directoryServer()->setExchange(vey::WeakRef<NetworkExchange>(exchange));
    {
        // Held for the assignment alone: the same mutex is locked again further down, and
        // std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(m_exchangeMutex);
        m_exchange = exchange;
    }
    if (lcNetworkThreadIndicator().isDebugEnabled()) {
        qCInfo(lcNetworkThreadIndicator) << "Starting thread indicator";
        m_indicatorTimer = std::make_shared<QTimer>();
        // Four ticks make a full turn, so the spinner goes round in 2 seconds. The timer needs
        // this thread's event loop, so the spinner stands still while the loop is blocked.
        m_indicatorTimer->setInterval(500);
        connect(m_indicatorTimer.get(), &QTimer::timeout, [] { threadIndicatorTick(stdout); });
        m_indicatorTimer->start();
    }
    // Connected before listen(), so that no host the directory server reports is missed.
    connect(exchange.get(), &NetworkExchange::hostAdded, this, &NetworkThreadHelper::hostAdded);
    connect(exchange.get(), &NetworkExchange::hostRemoved, this, &NetworkThreadHelper::hostRemoved);
    connect(exchange.get(), &NetworkExchange::numberOfDirectorySocketsChanged, this,
            &NetworkThreadHelper::numberOfDirectorySocketsChanged);
    m_probe =
        veyFreezeDetector::createProbe(veyFreezeDetector::Controller::instance(), QStringLiteral("Network"));
    const quint16 port = exchange->listen();
    std::lock_guard<std::mutex> lock(m_exchangeMutex);
    m_listenedPort = port;
    return port;
}

quint16 NetworkThreadHelper::listenedPort() const
{
    std::lock_guard<std::mutex> lock(m_exchangeMutex);
    return m_listenedPort;
}

// Harmless when init() never ran, as the members are then null. The port is not cleared:
// listenedPort() goes on returning the last value.
void NetworkThreadHelper::deinit()
{
    // The probe's timer belongs to this thread: it must stop here.
    m_probe.reset();
    m_indicatorTimer.reset();
    std::lock_guard<std::mutex> lock(m_exchangeMutex);
    m_exchange.reset();
}

// The service servers listen as soon as the exchange is constructed, the directory server only
// with listen(). Without a discoverer the directory server gets a null QUuid and hears of no
// discovered hosts.
NetworkExchange::NetworkExchange(const vey::refptr<veyDiscoverer::AbstractDiscoverer>& discoverer,
                                 const QList<ServiceEntry>& services, const QHostAddress& listenAddress)
    : m_discoverer(discoverer),
      m_directoryServer(vey::makeRefcounted<DirectoryServer>(discoverer ? discoverer->uuid() : QUuid())),
      m_listenAddress(listenAddress)
{
    if (discoverer) {
        connect(discoverer.get(), &veyDiscoverer::AbstractDiscoverer::hostAdded, m_directoryServer.get(),
                &DirectoryServer::onHostAdded);
        connect(discoverer.get(), &veyDiscoverer::AbstractDiscoverer::hostRemoved, m_directoryServer.get(),
                &DirectoryServer::onHostRemoved);
    }
    connect(m_directoryServer.get(), &DirectoryServer::hostAdded, this, &NetworkExchange::hostAdded);
    connect(m_directoryServer.get(), &DirectoryServer::hostRemoved, this, &NetworkExchange::hostRemoved);
    connect(m_directoryServer.get(), &DirectoryServer::numberOfDirectorySocketsChanged, this,
            &NetworkExchange::numberOfDirectorySocketsChanged);
    for (const ServiceEntry& entry : services) {
        auto server = vey::makeRefcounted<ServiceServer>(entry.name, entry.lowDelay);
        // Port 0 lets the system choose a free port, which is read back from serverPort().
        if (server->listen(m_listenAddress, 0))
            qCInfo(lcNetworkServer) << "ServiceServer" << entry.name
                                    << "is listening on port:" << server->serverPort();
        else
            qCWarning(lcNetworkServer) << "Unable to start service:" << entry.name;
        connect(server.get(), &ServiceServer::newServiceRequest, m_directoryServer.get(),
                &DirectoryServer::onServiceRequest);
        // Kept even when it could not listen, so the list has one server per entry, in the order
        // of the services.
        m_serviceServers.append(server);
    }
}

NetworkExchange::~NetworkExchange()
{
    // Service requests flow from these servers into the directory server, so the senders are let
    // go before their receiver.
    m_serviceServers.clear();
    m_directoryServer.reset();
}

quint16 NetworkExchange::listen()
{
    if (!m_directoryServer->listen(m_listenAddress, 0)) {
        qCWarning(lcNetworkServer) << "Unable to start DirectoryServer";
        return 0;
    }
    qCInfo(lcNetworkServer) << "DirectoryServer is listening on port:" << m_directoryServer->serverPort()
                            << "address:" << m_directoryServer->serverAddress();
    return m_directoryServer->serverPort();
}

// The thread runs from here on, but there is no exchange and the port is 0 until start().
Network::Network(const vey::refptr<veyDiscoverer::AbstractDiscoverer>& discoverer,
                 const QList<ServiceEntry>& services, const QHostAddress& listenAddress)
    : m_threadHelper(new NetworkThreadHelper(discoverer, services, listenAddress)),
      m_exchangeThread(new QThread), m_discoverer(discoverer)
{
    // The detector is made on the calling (main) thread before the exchange thread
    // creates its probe.
    veyFreezeDetector::Controller::instance();
    registerHostMetaType();
    m_exchangeThread->setObjectName(QStringLiteral("Network Exchange Thread"));
    m_exchangeThread->start(QThread::InheritPriority);
    m_threadHelper->moveToThread(m_exchangeThread);
    // Direct, so the slot runs on the exchange thread and the list is up to date before the signal
    // goes further. This is why m_hosts needs its mutex.
    connect(m_threadHelper, &NetworkThreadHelper::hostAdded, this, &Network::onHostAdded,
            Qt::DirectConnection);
    connect(m_threadHelper, &NetworkThreadHelper::hostRemoved, this, &Network::onHostRemoved,
            Qt::DirectConnection);
    // Left at the default connection type, unlike the two above: the signal is passed on in the
    // thread this object lives on.
    connect(m_threadHelper, &NetworkThreadHelper::numberOfDirectorySocketsChanged, this,
            &AbstractNetwork::numberOfDirectorySocketsChanged);
    // The exchange thread's last touch of the helper comes before the owner's wait for its end.
    NetworkThreadHelper* helper = m_threadHelper;
    // With no context object the lambda runs in the thread that emits finished, the exchange
    // thread itself. The destructor's handOverTaken is the other half.
    connect(m_exchangeThread, &QThread::finished, [helper] { vey::handOverGiven(helper); });
}

Network::~Network()
{
    {
        std::lock_guard<std::mutex> lock(m_hostsMutex);
        m_hosts.clear();
    }
    // The last reference may be dropped on the exchange thread, which cannot wait for its own end.
    // So it cleans up directly and leaves the deleting to Qt: the helper when the thread finishes,
    // the thread object after that.
    if (QThread::currentThread() == m_exchangeThread) {
        m_threadHelper->deinit();
        connect(m_exchangeThread, &QThread::finished, m_exchangeThread, &QObject::deleteLater);
        m_threadHelper->deleteLater();
        m_exchangeThread->quit();
        return;
    }
    NetworkThreadHelper* helper = m_threadHelper;
    // Waits until the exchange is gone, so that quit() does not end the event loop before deinit()
    // has run there.
    runOnThreadOfAndWait(helper, [helper] { helper->deinit(); });
    qCDebug(lcVeyNetwork) << "Waiting for thread to finish ...";
    m_exchangeThread->quit();
    if (!m_exchangeThread->wait(1000)) {
        // Deleting a running thread aborts: it goes, with its helper, once it ends.
        qCCritical(lcVeyNetwork) << "Network thread failed to exit!";
        connect(m_exchangeThread, &QThread::finished, helper, &QObject::deleteLater);
        connect(m_exchangeThread, &QThread::finished, m_exchangeThread, &QObject::deleteLater);
        return;
    }
    qCDebug(lcVeyNetwork) << "Network thread closed";
    vey::handOverTaken(m_threadHelper);
    // Plain delete is possible because the wait has succeeded: no thread is left that could be
    // using the helper.
    delete m_threadHelper;
    delete m_exchangeThread;
}

void Network::start()
{
    // The port is read back under the helper's own lock rather than through Qt's return
    // slot, so that the hand-over is one the thread checker sees.
    NetworkThreadHelper* helper = m_threadHelper;
    // The order matters: the discoverer is given the port, which exists only once init() has
    // returned. If listening failed, the port is 0 and the discoverer is started with that.
    runOnThreadOfAndWait(helper, [helper] { helper->init(); });
    m_port = m_threadHelper->listenedPort();
    if (m_discoverer)
        m_discoverer->start(m_port);
}

QList<vey::refptr<Host>> Network::hosts() const
{
    // A list of its own: a shared one would be detached by the exchange thread's next change
    // after only a relaxed look at its count, unordered with the caller's last read of it.
    std::lock_guard<std::mutex> lock(m_hostsMutex);
    QList<vey::refptr<Host>> copy;
    copy.reserve(m_hosts.size());
    for (const vey::refptr<Host>& host : m_hosts)
        copy.append(host);
    return copy;
}

vey::WeakRef<veyDiscoverer::AbstractDiscoverer> Network::discoverer() const
{
    // Asks the exchange rather than m_discoverer, so the result is null before start() even if a
    // discoverer was given.
    const vey::refptr<NetworkExchange> exchange = m_threadHelper->exchange();
    return exchange ? exchange->discoverer() : vey::WeakRef<veyDiscoverer::AbstractDiscoverer>();
}

// Runs on the exchange thread. Peers are compared by their two identifiers, not by pointer, so a
// second Host object for a listed peer is dropped without a signal.
void Network::onHostAdded(vey::refptr<Host> host)
{
    {
        std::lock_guard<std::mutex> lock(m_hostsMutex);
        if (!host)
            return;
        for (const vey::refptr<Host>& listed : m_hosts) {
            if (listed && listed->peerIdentifier() == host->peerIdentifier() &&
                listed->localIdentifier() == host->localIdentifier())
                return;
        }
        m_hosts.append(host);
    }
    // Emitted after the lock is released: a directly connected slot may call hosts(), which takes
    // the same mutex.
    emit hostAdded(host);
}

// Takes out the given object itself, not entries with equal identifiers: removing a Host that
// onHostAdded turned away as a duplicate leaves the listed one in place.
void Network::onHostRemoved(vey::refptr<Host> host)
{
    {
        std::lock_guard<std::mutex> lock(m_hostsMutex);
        m_hosts.removeAll(host);
    }
    emit hostRemoved(host);
}

// The caller still has to call start() before there is a port or a host.
vey::refptr<Network> makeNetwork(const vey::refptr<veyDiscoverer::AbstractDiscoverer>& discoverer,
                                 const QList<ServiceEntry>& services, const QHostAddress& listenAddress)
{
    return vey::makeRefcounted<Network>(discoverer, services, listenAddress);
}

} // namespace veyNetworkExchange
