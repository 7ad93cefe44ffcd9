#pragma once

#include "network/exchange/AbstractNetwork.h"
#include "network/freeze/veyFreezeDetector.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <cstdio>
#include <memory>
#include <mutex>

class QTimer;

namespace veyDiscoverer {
class AbstractDiscoverer;
}

namespace veyNetworkExchange {

class DirectoryServer;
class ServiceServer;

// One service the player offers, with whether its sockets ask for low delay.
struct ServiceEntry
{
    QString name;
    bool lowDelay = false;
};

// The working part of the exchange, made on the exchange thread: one service server
// per offered service and the directory server.
class NetworkExchange : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    NetworkExchange(const vey::refptr<veyDiscoverer::AbstractDiscoverer>& discoverer,
                    const QList<ServiceEntry>& services,
                    const QHostAddress& listenAddress = QHostAddress(QHostAddress::Any));
    ~NetworkExchange() override;

    // Makes the directory server listen; its port, 0 when it cannot.
    quint16 listen();
    vey::WeakRef<veyDiscoverer::AbstractDiscoverer> discoverer() const { return m_discoverer; }
    QList<vey::refptr<ServiceServer>> serviceServers() const { return m_serviceServers; }
    const vey::refptr<DirectoryServer>& directoryServer() const { return m_directoryServer; }

signals:
    void hostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void hostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(int numberOfDirectorySockets);

private:
    vey::WeakRef<veyDiscoverer::AbstractDiscoverer> m_discoverer;
    vey::refptr<DirectoryServer> m_directoryServer;
    QList<vey::refptr<ServiceServer>> m_serviceServers;
    const QHostAddress m_listenAddress;
};

// Lives on the "Network Exchange Thread" and brings the exchange up there, with the
// "Network" freeze probe.
class NetworkThreadHelper : public QObject
{
    Q_OBJECT
public:
    NetworkThreadHelper(const vey::refptr<veyDiscoverer::AbstractDiscoverer>& discoverer,
                        const QList<ServiceEntry>& services, const QHostAddress& listenAddress);
    ~NetworkThreadHelper() override;

    const QList<ServiceEntry>& services() const { return m_services; }
    // Null before init and after deinit.
    vey::refptr<NetworkExchange> exchange() const;
    quint16 listenedPort() const;

signals:
    void hostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void hostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(int numberOfDirectorySockets);

public slots:
    // The directory server's port, 0 when it cannot listen (also kept for listenedPort).
    quint16 init();
    void deinit();

private:
    mutable std::mutex m_exchangeMutex;
    vey::refptr<NetworkExchange> m_exchange;
    quint16 m_listenedPort = 0;
    vey::refptr<veyDiscoverer::AbstractDiscoverer> m_discoverer;
    QList<ServiceEntry> m_services;
    const QHostAddress m_listenAddress;
    std::shared_ptr<QTimer> m_indicatorTimer;
    veyFreezeDetector::ProbePtr m_probe;
};

// The exchange as the program sees it: owns the exchange thread, keeps the list of peer
// hosts the exchange reports and passes their arrival and departure on.
class Network : public AbstractNetwork
{
    Q_OBJECT
public:
    // The servers listen on every address; another listen address is for tests.
    Network(const vey::refptr<veyDiscoverer::AbstractDiscoverer>& discoverer,
            const QList<ServiceEntry>& services,
            const QHostAddress& listenAddress = QHostAddress(QHostAddress::Any));
    ~Network() override;

    // Blocks until the exchange runs, then has the discoverer announce its port. Never
    // on the exchange thread.
    void start() override;
    quint16 port() const override { return m_port; }
    QList<vey::refptr<Host>> hosts() const override;
    QThread* thread() const override { return m_exchangeThread; }
    vey::WeakRef<veyDiscoverer::AbstractDiscoverer> discoverer() const override;

    NetworkThreadHelper* threadHelper() const { return m_threadHelper; }

protected slots:
    // The same peer (both identifiers equal) is listed once.
    void onHostAdded(vey::refptr<veyNetworkExchange::Host> host);
    // Always announced, listed or not.
    void onHostRemoved(vey::refptr<veyNetworkExchange::Host> host);

private:
    NetworkThreadHelper* m_threadHelper;
    QThread* m_exchangeThread;
    vey::refptr<veyDiscoverer::AbstractDiscoverer> m_discoverer;
    quint16 m_port = 0;
    QList<vey::refptr<Host>> m_hosts;
    mutable std::mutex m_hostsMutex;
};

// One step of the console spinner that turns while the exchange thread runs (with debug
// output of "vey.network.threadindicator" on): the next of '-', '\\', '|', '/' and a backspace.
void threadIndicatorTick(std::FILE* out);

vey::refptr<Network> makeNetwork(const vey::refptr<veyDiscoverer::AbstractDiscoverer>& discoverer,
                                 const QList<ServiceEntry>& services,
                                 const QHostAddress& listenAddress = QHostAddress(QHostAddress::Any));

} // namespace veyNetworkExchange
