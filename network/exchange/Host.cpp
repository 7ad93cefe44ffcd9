#include "exchange/Host.h"

#include "exchange/Service.h"
#include "util/LoggingCategories.h"

namespace veyNetworkExchange {

void registerHostMetaType()
{
    static const bool registered = [] {
        qRegisterMetaType<vey::refptr<Host>>();
        qRegisterMetaType<vey::refptr<Host>>("vey::refptr<Host>");
        return true;
    }();
    Q_UNUSED(registered);
}

Host::Host(const QUuid& peerIdentifier, const QUuid& localIdentifier)
    : m_peerIdentifier(peerIdentifier), m_localIdentifier(localIdentifier)
{
    registerHostMetaType();
}

Host::~Host()
{
    disconnect();
}

QStringList Host::services() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_services.keys();
}

vey::WeakRef<Service> Host::service(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return vey::WeakRef<Service>(m_services.value(name));
}

vey::refptr<Service> Host::getOrCreateService(const QString& name, quint16 port, bool* created)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (vey::refptr<Service> existing = m_services.value(name)) {
        if (created)
            *created = false;
        return existing;
    }
    vey::refptr<Service> service =
        vey::makeRefcounted<Service>(vey::refptr<Host>(this), name, port, m_localIdentifier);
    connect(service.get(), &Service::isReadyChanged, this, &Host::onServiceIsReadyChanged);
    m_services.insert(name, service);
    if (created)
        *created = true;
    return service;
}

void Host::setConnected(bool connected)
{
    qCInfo(lcNetworkHost) << (connected ? "Connected:" : "Disconnected:") << m_peerIdentifier;
    if (m_connected.exchange(connected) == connected)
        return;
    if (!connected) {
        QMap<QString, vey::refptr<Service>> dropped;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            dropped.swap(m_services);
        }
    }
    emit isConnectedChanged(vey::refptr<Host>(this));
}

void Host::onServiceIsReadyChanged(vey::refptr<Service>)
{
    emit serviceIsReadyChanged(vey::refptr<Host>(this));
}

} // namespace veyNetworkExchange

namespace veyNetworkExchange {

double Host::ping() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ping;
}

void Host::setPing(double milliseconds)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_ping == milliseconds)
            return;
        m_ping = milliseconds;
    }
    emit pingChanged(vey::refptr<Host>(this));
}

int Host::numberOfDirectorySockets() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_directorySockets;
}

void Host::setNumberOfDirectorySockets(int count)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_directorySockets == count)
            return;
        m_directorySockets = count;
    }
    emit numberOfDirectorySocketsChanged(vey::refptr<Host>(this));
}

QPair<QHostAddress, QHostAddress> Host::currentConnection() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_currentConnection;
}

void Host::setCurrentConnection(const QHostAddress& local, const QHostAddress& peer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_currentConnection = {local, peer};
}

} // namespace veyNetworkExchange
